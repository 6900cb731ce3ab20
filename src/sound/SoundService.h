// The engine's sound: one music channel and any number of named effect channels (voices are
// effects that are also written into the page record), each on its own sound manager over the
// one audio device. It carries out the sound tags, keeps the restore records that bring looping
// music and effects back after a load, applies the volume variables once a frame, and reports
// the channels to the var tag, the wait tag and automode. Bad input (a missing or unreadable
// file) is logged and the script goes on; tags naming a channel that does not exist do nothing.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineServices.h"
#include "sound/SoundManager.h"

namespace corvane {

class CCorvane;
class CCorvaneVariables;

class CSoundService : public ISoundPlayers {
public:
    // `engine` must outlive the service.
    CSoundService(CCorvane& engine, std::shared_ptr<IAudioDevice> device,
                  std::shared_ptr<CTweenTable> tweens);

    // ISoundPlayers. Reset stops every sound and forgets the channels, their finish handlers and
    // the restore state.
    void Reset() override;
    void AdvanceFades() override;
    void SyncVolumes(CCorvaneVariables& variables) override;
    int FindChannel(const std::string& name) override;
    bool IsChannelStopped(int channel) override;
    void SetFinishHandler(const std::string& id, const CScriptBlock* record) override;
    bool IsPlayingOnce(const std::string& id) override;
    CSoundChannelInfo MusicInfo() override;
    bool FindEffectInfo(const std::string& id, CSoundChannelInfo& info) override;
    std::vector<CSoundChannelInfo> ListEffectInfo() override;

    // The tags, each with its block (parameters expanded) and the restoring flag.
    void StartMusic(const CScriptBlock& block, bool restoring);
    void CrossfadeMusic(const CScriptBlock& block, bool restoring);
    void StopMusic(const CScriptBlock& block, bool restoring);
    void FadeMusic(const CScriptBlock& block, bool restoring);
    void PanMusic(const CScriptBlock& block, bool restoring);
    void StartEffect(const CScriptBlock& block, bool restoring);
    void StopEffect(const CScriptBlock& block, bool restoring);
    void FadeEffect(const CScriptBlock& block, bool restoring);
    void PanEffect(const CScriptBlock& block, bool restoring);
    void Voice(const CScriptBlock& block, bool restoring);
    void EndVoice(const CScriptBlock& block, bool restoring);

    CSoundManager& Music() { return m_music; }
    CSoundManager& Effects() { return m_effects; }
    int CurrentMusic() const { return m_currentMusic; }
    int PreviousMusic() const { return m_previousMusic; }

private:
    CSoundService(CCorvane& engine, std::shared_ptr<IAudioDevice> device,
                  std::shared_ptr<ISoundPlayerFactory> players,
                  std::shared_ptr<CSoundLoaders> loaders, std::shared_ptr<CTweenTable> tweens);

    // The manager id of the effect channel `id`, or 0.
    int EffectOf(const std::string& id) const;
    void ReportLoadFailure(const CScriptBlock& block);
    // Loads and plays the music of a starting tag as the current music, and records it.
    void PlayNewMusic(const CScriptBlock& block, bool restoring);
    // Applies the optional `gain` and `pan` of a starting tag.
    static void ApplyGainAndPan(CSoundManager& manager, int id, const CScriptBlock& block);
    // The music (null: none) and effect tags that a load executes again.
    void RecordMusic(const CScriptBlock* tag, bool restoring);
    void RecordEffect(const std::string& id, const CScriptBlock* tag, bool restoring);
    // Sets `name` = `value` on the channel's recorded tag and records it again.
    void UpdateRecordedMusic(const std::string& name, int value, bool restoring);
    void UpdateRecordedEffect(const std::string& id, const std::string& name, int value,
                              bool restoring);
    CSoundChannelInfo Info(CSoundManager& manager, int id, const std::string& channel) const;

    CCorvane& m_engine;
    std::shared_ptr<IAudioDevice> m_device;
    CSoundManager m_music;
    CSoundManager m_effects;
    int m_currentMusic = 0;
    int m_previousMusic = 0;
    std::map<std::string, int> m_channels;
    // What the restore records hold, also after a load has replayed them.
    bool m_musicRecorded = false;
    CScriptBlock m_musicTag;
    std::map<std::string, CScriptBlock> m_effectTags;
};

// Makes the sound service over `device` the engine's, with fades on `tweens`, and registers the
// sound tags.
std::shared_ptr<CSoundService> InstallSound(CCorvane& engine, std::shared_ptr<IAudioDevice> device,
                                            std::shared_ptr<CTweenTable> tweens);

}  // namespace corvane
