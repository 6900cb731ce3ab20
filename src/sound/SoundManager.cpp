/*
 * Keeps numbered sounds, each a player plus its gains and running tweens, and folds all of a
 * sound's gains into one player volume. Load first sweeps out stopped sounds, then opens a new
 * player. Play, Stop, SetGain and SetPan first stop the tween of the same kind, then either set
 * the value at once or register a linear tween whose setter writes it back. Every volume change
 * goes through Volume, so the master volume and the gains always combine the same way. Tween
 * setters hold weak pointers, so they leave a removed sound alone.
 */
#include "sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane {

// Per-sound state; the manager's map holds the strong reference, tween setters only weak ones, and
// Find hands out temporary copies.
class CSoundManager::CSoundObject {
public:
    explicit CSoundObject(std::shared_ptr<ISoundPlayer> player) : player(std::move(player)) {}

    int Gain(int kind) const {
        const auto it = gains.find(kind);
        return it == gains.end() ? 1000 : it->second;
    }

    std::shared_ptr<ISoundPlayer> player;
    // Kind to per mille; a missing kind counts as 1000.
    std::map<int, int> gains;
    // Kind (or PAN_TWEEN) to the tween last started for it.
    std::map<int, CTweenTable::Key> tweens;
};

namespace {

// master x gain x gain ... / 1000 each, in ascending kind order; kept within int range.
int Volume(int master, const std::map<int, int>& gains) {
    double volume = master;
    // Each step divides by 1000: master 800 with FADE 500 and TAG 250 gives 800*500/1000 = 400,
    // then 400*250/1000 = 100. The double keeps fractions until the single rounding at the end.
    for (const auto& [kind, gain] : gains) volume = gain * volume / 1000;
    // Clamping before the cast keeps the product of several large gains from overflowing int;
    // floor(x + 0.5) rounds halves upward, so 99.5 becomes 100 and -0.5 becomes 0.
    return int(std::floor(std::clamp(volume, -1e9, 1e9) + 0.5));
}

}  // namespace

CSoundManager::CSoundManager(std::shared_ptr<ISoundPlayerFactory> players,
                             std::shared_ptr<CSoundLoaders> loaders,
                             std::shared_ptr<CTweenTable> tweens)
    : m_players(std::move(players)), m_loaders(std::move(loaders)), m_tweens(std::move(tweens)) {}

// Closes every player and stops each sound's stored tweens while the tween table is still held.
CSoundManager::~CSoundManager() {
    RemoveAll();
}

// Hands back a shared copy, so the object outlives a Remove that happens during the caller's work;
// unknown ids, 0 included, give nullptr.
std::shared_ptr<CSoundManager::CSoundObject> CSoundManager::Find(int id) const {
    const auto it = m_sounds.find(id);
    return it == m_sounds.end() ? nullptr : it->second;
}

// Every caller runs this before starting a tween of the same kind, so two tweens never write one
// kind at once.
void CSoundManager::StopTween(CSoundObject& sound, int kind) {
    const auto it = sound.tweens.find(kind);
    if (it == sound.tweens.end()) return;
    m_tweens->Stop(it->second);
    sound.tweens.erase(it);
}

void CSoundManager::Remove(int id) {
    const auto it = m_sounds.find(id);
    if (it == m_sounds.end()) return;
    // The copy keeps the object alive after erase; erasing first means anything reached from Stop
    // or Close no longer finds this id.
    const std::shared_ptr<CSoundObject> sound = it->second;
    m_sounds.erase(it);
    for (const auto& [kind, key] : sound->tweens) m_tweens->Stop(key);
    sound->player->Close();
}

void CSoundManager::RemoveAll() {
    while (!m_sounds.empty()) Remove(m_sounds.begin()->first);
}

// This sweep is what finally removes sounds that ended by themselves or were stopped by a
// fade-out's completion. Ids are gathered first because Remove erases from the map being walked.
int CSoundManager::Load(const std::string& name, bool isStatic) {
    std::vector<int> stopped;
    for (const auto& [id, sound] : m_sounds) {
        if (sound->player->GetState() == ISoundPlayer::STOPPED) stopped.push_back(id);
    }
    for (int id : stopped) Remove(id);

    std::shared_ptr<ISound> source;
    // LoadByName and Open both report failure with true; either failure returns 0 without using up
    // an id.
    if (m_loaders->LoadByName(source, name)) return 0;
    std::shared_ptr<ISoundPlayer> player = m_players->Create();
    if (!player || player->Open(std::move(source), isStatic)) return 0;
    // Ids count up from 1 and are not reused, which keeps 0 free as the failure value.
    const int id = m_nextId++;
    m_sounds[id] = std::make_shared<CSoundObject>(std::move(player));
    return id;
}

void CSoundManager::StartTween(const std::shared_ptr<CSoundObject>& sound, int kind, int from,
                               int to, int ms, std::function<void()> completion) {
    // A weak pointer keeps a registered tween from holding a removed sound alive; after removal
    // its steps write nothing.
    std::weak_ptr<CSoundObject> weak = sound;
    CIntTween::Setter setter;
    if (kind == PAN_TWEEN) {
        setter = [weak](int pan) {
            if (auto target = weak.lock()) target->player->SetPan(pan);
        };
    } else {
        // Gain setters capture the manager to read the master volume at each step, and every step
        // recomputes the whole volume from all gains.
        setter = [this, weak, kind](int gain) {
            if (auto target = weak.lock()) {
                target->gains[kind] = gain;
                target->player->SetVolume(Volume(m_masterVolume, target->gains));
            }
        };
    }
    auto tween = std::make_unique<CIntTween>(std::move(setter), from, to, ms);
    if (completion) tween->SetCompletion(std::move(completion));
    // Replaces any key already stored for this kind without stopping that tween here.
    sound->tweens[kind] = m_tweens->Register(std::move(tween));
}

// Returns true for an unknown id as well as for a player failure, matching the player's
// convention.
bool CSoundManager::Play(int id, int fadeInMs, bool loop) {
    std::shared_ptr<CSoundObject> sound = Find(id);
    if (!sound) return true;
    StopTween(*sound, FADE);
    if (fadeInMs > 0) {
        // The fade gain is zeroed before the volume is set below, so playback starts silent and
        // rises linearly to 1000; without a fade-in the previous fade gain stays.
        sound->gains[FADE] = 0;
        StartTween(sound, FADE, 0, 1000, fadeInMs);
    }
    sound->player->SetVolume(Volume(m_masterVolume, sound->gains));
    return sound->player->Play(loop);
}

void CSoundManager::Stop(int id, int fadeOutMs) {
    std::shared_ptr<CSoundObject> sound = Find(id);
    if (!sound) return;
    StopTween(*sound, FADE);
    if (fadeOutMs <= 0) {
        Remove(id);
        return;
    }
    std::weak_ptr<ISoundPlayer> player = sound->player;
    // The fade-out starts from the fade gain reached so far, so stopping a fade-in at 600 fades
    // 600 to 0. The completion only stops the player, leaving the sound in the map for the next
    // Load to sweep.
    StartTween(sound, FADE, sound->Gain(FADE), 0, fadeOutMs, [player] {
        if (auto target = player.lock()) target->Stop();
    });
}

void CSoundManager::SetGain(int id, int kind, int gain, int ms) {
    std::shared_ptr<CSoundObject> sound = Find(id);
    if (!sound) return;
    StopTween(*sound, kind);
    if (ms > 0) {
        // Tweens from the current gain of this kind, which is 1000 when unset.
        StartTween(sound, kind, sound->Gain(kind), gain, ms);
        return;
    }
    sound->gains[kind] = gain;
    sound->player->SetVolume(Volume(m_masterVolume, sound->gains));
}

void CSoundManager::SetPan(int id, int pan, int ms) {
    std::shared_ptr<CSoundObject> sound = Find(id);
    if (!sound) return;
    StopTween(*sound, PAN_TWEEN);
    if (ms > 0) {
        // The pan tween starts from the player's stored pan and writes through SetPan only; pans
        // take no part in Volume.
        StartTween(sound, PAN_TWEEN, sound->player->GetPan(), pan, ms);
    } else {
        sound->player->SetPan(pan);
    }
}

int CSoundManager::GetState(int id) const {
    const std::shared_ptr<CSoundObject> sound = Find(id);
    // Unknown or removed ids read as STOPPED.
    return sound ? sound->player->GetState() : ISoundPlayer::STOPPED;
}

int CSoundManager::GetGain(int id, int kind) const {
    const std::shared_ptr<CSoundObject> sound = Find(id);
    return sound ? sound->Gain(kind) : -1;
}

int CSoundManager::GetPan(int id) const {
    const std::shared_ptr<CSoundObject> sound = Find(id);
    return sound ? sound->player->GetPan() : 0;
}

// Every sound's volume is recomputed at once; running gain tweens use the new master from their
// next step on.
void CSoundManager::SetMasterVolume(int volume) {
    m_masterVolume = volume;
    for (const auto& [id, sound] : m_sounds) {
        sound->player->SetVolume(Volume(m_masterVolume, sound->gains));
    }
}

void CSoundManager::UpdateAll() {
    // Walking m_sounds directly would break when a finish callback erases or inserts entries.
    std::vector<std::shared_ptr<ISoundPlayer>> players;
    players.reserve(m_sounds.size());
    for (const auto& [id, sound] : m_sounds) players.push_back(sound->player);
    for (const auto& player : players) player->Update();
}

void CSoundManager::SetFinishCallback(int id, ISoundPlayer::FinishCallback callback) {
    if (const auto sound = Find(id)) sound->player->SetFinishCallback(std::move(callback));
}

void CSoundManager::ClearFinishCallback(int id) {
    if (const auto sound = Find(id)) sound->player->ClearFinishCallback();
}

}  // namespace corvane
