// Numbered sounds (ids from 1; 0 means failure) on players of one factory, each with its gains:
// the volume a player gets is the master volume times every gain of the sound, per mille.
// Fades and pans move on the engine's tween table, linearly; removing a sound stops its tweens.
// Finish callbacks may load, stop or remove sounds, this one included: UpdateAll works on a
// snapshot of the players and keeps each alive while it runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "display/TweenTable.h"
#include "sound/SoundPlayer.h"

namespace corvane {

class CSoundManager {
public:
    // Gain kinds, applied in this order; PAN_TWEEN names the pan's tween only.
    enum GAIN_KIND : int { PAN_TWEEN = -2, FADE = -1, TAG = 0, VARIABLE = 1 };

    CSoundManager(std::shared_ptr<ISoundPlayerFactory> players,
                  std::shared_ptr<CSoundLoaders> loaders, std::shared_ptr<CTweenTable> tweens);
    virtual ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Drops every stopped sound, then opens `name` on a new player; the new id, 0 on failure.
    int Load(const std::string& name, bool isStatic);
    // Plays from the start, fading in over `fadeInMs` when above 0; true when there is no such
    // sound or its player fails.
    bool Play(int id, int fadeInMs, bool loop);
    // At once (0 ms or less) the sound is removed; otherwise it fades out and then stops, and
    // the next Load removes it.
    void Stop(int id, int fadeOutMs);
    void SetGain(int id, int kind, int gain, int ms);
    void SetPan(int id, int pan, int ms);
    // The player's state, 0 when there is no such sound.
    int GetState(int id) const;
    // 1000 when the kind is unset, -1 when there is no such sound.
    int GetGain(int id, int kind) const;
    // 0 when there is no such sound.
    int GetPan(int id) const;
    void SetMasterVolume(int volume);
    int GetMasterVolume() const { return m_masterVolume; }
    // Update of every player; once a frame.
    void UpdateAll();
    void SetFinishCallback(int id, ISoundPlayer::FinishCallback callback);
    void ClearFinishCallback(int id);
    // Removes every sound.
    void RemoveAll();

private:
    class CSoundObject;

    std::shared_ptr<CSoundObject> Find(int id) const;
    void Remove(int id);
    // Tweens `kind` of the sound from `from` to `to`; `completion` runs when it ends by itself.
    void StartTween(const std::shared_ptr<CSoundObject>& sound, int kind, int from, int to, int ms,
                    std::function<void()> completion = nullptr);
    void StopTween(CSoundObject& sound, int kind);

    std::shared_ptr<ISoundPlayerFactory> m_players;
    std::shared_ptr<CSoundLoaders> m_loaders;
    std::shared_ptr<CTweenTable> m_tweens;
    int m_nextId = 1;
    int m_masterVolume = 1000;
    std::map<int, std::shared_ptr<CSoundObject>> m_sounds;
};

}  // namespace corvane
