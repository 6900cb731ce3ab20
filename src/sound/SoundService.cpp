/*
 * Binds the script's sound tags to two sound managers, one for music and one for effects, which
 * share the player factory, loaders and tween table. Music is tracked as a current and a previous
 * sound id, so a crossfade can fade the old track out while the new one plays. Effects live on
 * named channels mapped to effect ids. When restoring is false, tags also write looping music and
 * effects to the engine's restore records, and fade and pan tags keep those records' gain and pan
 * current; while restoring, the records are left alone.
 */
#include "sound/SoundService.h"

#include "encoding/Encoding.h"
#include "engine/Corvane.h"
#include "storage/File.h"
#include "variables/CorvaneVariables.h"
#include "variables/SystemVariables.h"

namespace corvane {
namespace {

// A UTF-8 template, converted to the script character set when written.
constexpr const char* FILE_MESSAGE =
    "%s(%d): [%s file=\"%s\"] 指定されたファイルは見つからないか、非対応形式です。";

// The kind under which a sound-finish handler reaches the engine: neither a click nor a
// rollover, so every finish runs its handler.
constexpr int SOUND_FINISH_EVENT = -1;

// The restore-record channel of the music.
const std::string MUSIC_CHANNEL;

int IntParam(const CScriptBlock& block, const char* name) {
    return LeadingInt(block.GetParam(name));
}

// Present and not "0".
bool FlagParam(const CScriptBlock& block, const char* name) {
    return block.HasParam(name) && block.GetParam(name) != "0";
}

}  // namespace

// Builds the standard player factory on the device and the standard loaders over pack files, then
// delegates.
CSoundService::CSoundService(CCorvane& engine, std::shared_ptr<IAudioDevice> device,
                             std::shared_ptr<CTweenTable> tweens)
    : CSoundService(engine, device, std::make_shared<CSoundPlayerFactory>(device),
                    CSoundLoaders::CreateStandard(std::make_shared<CCorvanePackFileFactory>()),
                    std::move(tweens)) {}

// Both managers get the same factory, loaders and tween table; they differ only in their sounds
// and master volumes.
CSoundService::CSoundService(CCorvane& engine, std::shared_ptr<IAudioDevice> device,
                             std::shared_ptr<ISoundPlayerFactory> players,
                             std::shared_ptr<CSoundLoaders> loaders,
                             std::shared_ptr<CTweenTable> tweens)
    : m_engine(engine),
      m_device(std::move(device)),
      m_music(players, loaders, tweens),
      m_effects(players, loaders, tweens) {}

// --- Engine services --------------------------------------------------------------------------

void CSoundService::Reset() {
    // Every sound is removed at once with no fade, and no restore record is touched.
    m_music.RemoveAll();
    m_effects.RemoveAll();
    m_currentMusic = m_previousMusic = 0;
    m_channels.clear();
    m_musicRecorded = false;
    m_musicTag = CScriptBlock{};
    m_effectTags.clear();
}

void CSoundService::AdvanceFades() {
    // The device is advanced to the engine's time before both managers update their players.
    m_device->Advance(m_engine.Now());
    m_music.UpdateAll();
    m_effects.UpdateAll();
}

void CSoundService::SyncVolumes(CCorvaneVariables& variables) {
    // The master volume is set only when the variable differs, since each change recomputes every
    // sound's volume.
    if (const CVariant* volume = variables.Find(sysvar::BGM_VOLUME);
        volume && volume->GetInt() != m_music.GetMasterVolume()) {
        m_music.SetMasterVolume(volume->GetInt());
    }
    if (const CVariant* volume = variables.Find(sysvar::SE_VOLUME);
        volume && volume->GetInt() != m_effects.GetMasterVolume()) {
        m_effects.SetMasterVolume(volume->GetInt());
    }
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        const int id = it->second;
        // Channels whose effect has ended, faded out or been removed are dropped here; this is
        // where finished one-shot effects leave m_channels.
        if (m_effects.GetState(id) == ISoundPlayer::STOPPED) {
            it = m_channels.erase(it);
            continue;
        }
        // The VARIABLE gain follows the variable named by the prefix plus the channel id and is
        // set at once; with no such variable the gain stays as it is.
        const std::string name = std::string(sysvar::SE_GAIN_PREFIX) + it->first;
        const CVariant* gain = variables.Find(name);
        if (gain && gain->GetInt() != m_effects.GetGain(id, CSoundManager::VARIABLE)) {
            m_effects.SetGain(id, CSoundManager::VARIABLE, gain->GetInt(), 0);
        }
        ++it;
    }
}

int CSoundService::EffectOf(const std::string& id) const {
    const auto it = m_channels.find(id);
    // 0 never names a loaded sound, so callers read it as no effect.
    return it == m_channels.end() ? 0 : it->second;
}

int CSoundService::FindChannel(const std::string& name) {
    const auto it = m_channels.find(name);
    // Unlike EffectOf, an unknown name gives -1, and a known channel may still name a sound that
    // has stopped.
    return it == m_channels.end() ? -1 : it->second;
}

bool CSoundService::IsChannelStopped(int channel) {
    // Unknown or removed sound ids also count as stopped.
    return m_effects.GetState(channel) == ISoundPlayer::STOPPED;
}

bool CSoundService::IsPlayingOnce(const std::string& id) {
    const int sound = EffectOf(id);
    return sound != 0 && m_effects.GetState(sound) == ISoundPlayer::PLAYING_ONCE;
}

void CSoundService::SetFinishHandler(const std::string& id, const CScriptBlock* record) {
    // An empty id means the current music; for an effect the channel must exist, or nothing
    // happens.
    const bool music = id.empty();
    if (!music && m_channels.count(id) == 0) return;
    CSoundManager& manager = music ? m_music : m_effects;
    const int sound = music ? m_currentMusic : EffectOf(id);
    if (!record) {
        manager.ClearFinishCallback(sound);
        return;
    }
    // The handler block is copied into the callback, so later changes to the caller's record do
    // not reach it; each finish dispatches it through the engine.
    manager.SetFinishCallback(sound, [&engine = m_engine, handler = *record] {
        engine.DispatchEvent(SOUND_FINISH_EVENT, true, handler);
    });
}

CSoundChannelInfo CSoundService::Info(CSoundManager& manager, int id,
                                      const std::string& channel) const {
    CSoundChannelInfo info;
    info.id = channel;
    info.playing = manager.GetState(id);
    // Only the TAG gain is reported, not the fade or variable gains: 1000 when unset, -1 when the
    // sound is gone.
    info.gain = manager.GetGain(id, CSoundManager::TAG);
    info.pan = manager.GetPan(id);
    return info;
}

CSoundChannelInfo CSoundService::MusicInfo() {
    return Info(m_music, m_currentMusic, "");
}

bool CSoundService::FindEffectInfo(const std::string& id, CSoundChannelInfo& info) {
    const auto it = m_channels.find(id);
    // true when the channel is unknown, leaving info untouched.
    if (it == m_channels.end()) return true;
    info = Info(m_effects, it->second, id);
    return false;
}

std::vector<CSoundChannelInfo> CSoundService::ListEffectInfo() {
    std::vector<CSoundChannelInfo> channels;
    for (const auto& [id, sound] : m_channels) channels.push_back(Info(m_effects, sound, id));
    return channels;
}

// --- Restore records
// ------------------------------------------------------------------------------

void CSoundService::RecordMusic(const CScriptBlock* tag, bool restoring) {
    // The tag is kept even while restoring, so later fade and pan tags can update it.
    m_musicRecorded = tag != nullptr;
    m_musicTag = tag ? *tag : CScriptBlock{};
    if (restoring) return;
    // The restore records are written only outside restoring.
    ISoundRestoreRecords& records = *m_engine.Services().soundRecords;
    if (tag) {
        records.Record(MUSIC_CHANNEL, *tag);
    } else {
        records.Remove(MUSIC_CHANNEL);
    }
}

// A channel without a looping effect has no record: a load brings nothing back for it.
void CSoundService::RecordEffect(const std::string& id, const CScriptBlock* tag, bool restoring) {
    if (tag) {
        m_effectTags[id] = *tag;
    } else {
        m_effectTags.erase(id);
    }
    if (restoring) return;
    ISoundRestoreRecords& records = *m_engine.Services().soundRecords;
    if (tag) {
        records.Record(id, *tag);
    } else {
        records.Remove(id);
    }
}

void CSoundService::UpdateRecordedMusic(const std::string& name, int value, bool restoring) {
    // The local tag is edited even when no music is recorded, but the record is written only for
    // recorded music.
    m_musicTag.SetParam(name, std::to_string(value));
    if (m_musicRecorded && !restoring) {
        m_engine.Services().soundRecords->Record(MUSIC_CHANNEL, m_musicTag);
    }
}

void CSoundService::UpdateRecordedEffect(const std::string& id, const std::string& name, int value,
                                         bool restoring) {
    const auto it = m_effectTags.find(id);
    // Only channels with a recorded looping effect are updated.
    if (it == m_effectTags.end()) return;
    it->second.SetParam(name, std::to_string(value));
    if (!restoring) m_engine.Services().soundRecords->Record(id, it->second);
}

// --- Tags
// -----------------------------------------------------------------------------------------

void CSoundService::ReportLoadFailure(const CScriptBlock& block) {
    // Nothing is built unless level-1 logging is on; characters of the template missing from the
    // script charset become "?".
    if (!m_engine.Log().IsEnabled(1)) return;
    const std::string text =
        ConvertTextLossy(FILE_MESSAGE, ENCODING::UTF8, EncodingOfCharset(m_engine.Charset()), "?");
    m_engine.Log().Format(
        1, text,
        {m_engine.CurrentFile(), block.GetLine(), block.GetName(), block.GetParam("file")});
}

void CSoundService::ApplyGainAndPan(CSoundManager& manager, int id, const CScriptBlock& block) {
    // Only parameters the tag names are applied, both at once; the others keep the new sound's
    // defaults.
    if (block.HasParam("gain")) manager.SetGain(id, CSoundManager::TAG, IntParam(block, "gain"), 0);
    if (block.HasParam("pan")) manager.SetPan(id, IntParam(block, "pan"), 0);
}

void CSoundService::StartMusic(const CScriptBlock& block, bool restoring) {
    // Stop with 0 ms removes a sound at once, and id 0 is ignored, so the first music tag has
    // nothing to stop.
    m_music.Stop(m_currentMusic, 0);
    m_music.Stop(m_previousMusic, 0);
    m_previousMusic = 0;
    PlayNewMusic(block, restoring);
}

void CSoundService::CrossfadeMusic(const CScriptBlock& block, bool restoring) {
    // A track still fading from an earlier crossfade is dropped at once before the current one
    // takes its place.
    m_music.Stop(m_previousMusic, 0);
    m_previousMusic = m_currentMusic;
    // The old music fades out even when the new one does not load.
    m_music.Stop(m_previousMusic, IntParam(block, "time"));
    PlayNewMusic(block, restoring);
}

void CSoundService::PlayNewMusic(const CScriptBlock& block, bool restoring) {
    // Music is always streamed, never loaded into a static buffer.
    m_currentMusic = m_music.Load(block.GetParam("file"), false);
    if (m_currentMusic == 0) {
        ReportLoadFailure(block);
        RecordMusic(nullptr, restoring);
        return;
    }
    ApplyGainAndPan(m_music, m_currentMusic, block);
    // Music loops unless the tag says loop="0"; effects loop only when their flag is set.
    const bool loop = block.GetParam("loop") != "0";
    m_music.Play(m_currentMusic, IntParam(block, "time"), loop);
    // Only looping music is recorded; a one-shot track, like a failed load, clears the record.
    RecordMusic(loop ? &block : nullptr, restoring);
}

void CSoundService::StopMusic(const CScriptBlock& block, bool restoring) {
    m_music.Stop(m_currentMusic, IntParam(block, "time"));
    // The stored tag stays, but without the recorded flag later fades and pans no longer write it.
    m_musicRecorded = false;
    if (!restoring) m_engine.Services().soundRecords->Remove(MUSIC_CHANNEL);
}

void CSoundService::FadeMusic(const CScriptBlock& block, bool restoring) {
    const int gain = IntParam(block, "gain");
    // Tweens the TAG gain over the time parameter, or sets it at once when the time is 0 or less.
    m_music.SetGain(m_currentMusic, CSoundManager::TAG, gain, IntParam(block, "time"));
    UpdateRecordedMusic("gain", gain, restoring);
}

void CSoundService::PanMusic(const CScriptBlock& block, bool restoring) {
    const int pan = IntParam(block, "pan");
    m_music.SetPan(m_currentMusic, pan, IntParam(block, "time"));
    UpdateRecordedMusic("pan", pan, restoring);
}

void CSoundService::StartEffect(const CScriptBlock& block, bool restoring) {
    const std::string& id = block.GetParam("id");
    // Any effect on the channel is removed at once, whether or not the new one loads.
    if (const int playing = EffectOf(id)) m_effects.Stop(playing, 0);
    // The channel entry keeps naming the removed sound, which reads as stopped, so the next
    // SyncVolumes drops it.
    if (FlagParam(block, "skippable") && m_engine.IsSkipping()) {
        // The channel is silent now: a load must not bring its earlier loop back.
        RecordEffect(id, nullptr, restoring);
        return;
    }
    const bool loop = FlagParam(block, "loop");
    // One-shot effects ask for static buffers and looping ones are streamed; a static buffer over
    // the size limit streams anyway.
    const int sound = m_effects.Load(block.GetParam("file"), !loop);
    if (sound == 0) {
        ReportLoadFailure(block);
        RecordEffect(id, nullptr, restoring);
        return;
    }
    // The channel names the new sound before gains and play, so later tags and SyncVolumes reach
    // it.
    m_channels[id] = sound;
    ApplyGainAndPan(m_effects, sound, block);
    const std::string variable = std::string(sysvar::SE_GAIN_PREFIX) + id;
    // The variable gain is applied before Play, so the effect starts at its channel's level
    // without waiting for SyncVolumes.
    if (const CVariant* gain = m_engine.Variables().Find(variable)) {
        m_effects.SetGain(sound, CSoundManager::VARIABLE, gain->GetInt(), 0);
    }
    m_effects.Play(sound, IntParam(block, "time"), loop);
    RecordEffect(id, loop ? &block : nullptr, restoring);
}

void CSoundService::StopEffect(const CScriptBlock& block, bool restoring) {
    const std::string& id = block.GetParam("id");
    // The record is cleared even when the channel has no effect; after a fade-out the channel
    // stays until SyncVolumes reads the sound as stopped.
    if (const int sound = EffectOf(id)) m_effects.Stop(sound, IntParam(block, "time"));
    RecordEffect(id, nullptr, restoring);
}

void CSoundService::FadeEffect(const CScriptBlock& block, bool restoring) {
    const std::string& id = block.GetParam("id");
    const int sound = EffectOf(id);
    // An unknown channel changes nothing, records included.
    if (sound == 0) return;
    const int gain = IntParam(block, "gain");
    m_effects.SetGain(sound, CSoundManager::TAG, gain, IntParam(block, "time"));
    UpdateRecordedEffect(id, "gain", gain, restoring);
}

void CSoundService::PanEffect(const CScriptBlock& block, bool restoring) {
    const std::string& id = block.GetParam("id");
    const int sound = EffectOf(id);
    if (sound == 0) return;
    const int pan = IntParam(block, "pan");
    m_effects.SetPan(sound, pan, IntParam(block, "time"));
    UpdateRecordedEffect(id, "pan", pan, restoring);
}

// A replayed voice plays nothing: the page record that holds it is being rebuilt.
void CSoundService::Voice(const CScriptBlock& block, bool restoring) {
    if (restoring) return;
    // Plays through StartEffect, so the voice takes an effect channel like any other and records
    // it.
    StartEffect(block, false);
    m_engine.Services().messageTagLog->Record(block);
}

void CSoundService::EndVoice(const CScriptBlock& block, bool restoring) {
    // The closing tag plays nothing; outside restoring it only goes to the message tag log.
    if (!restoring) m_engine.Services().messageTagLog->Record(block);
}

// --- Installation
// ---------------------------------------------------------------------------------

namespace {

using SoundTag = void (CSoundService::*)(const CScriptBlock&, bool);

// The parameters each tag reads (engine/TagParameters.h).
const CTagParameterRow SOUND_TAG_PARAMETERS[] = {
    {"splay", "file:sound time loop gain pan"},
    {"sfadein", "file:sound time loop gain pan"},
    {"sxfade", "file:sound time loop gain pan"},
    {"sfadeout", "time"},
    {"sstop", "time"},
    {"sfade", "gain time"},
    {"span", "pan time"},
    {"seplay", "id file:sound time loop gain pan skippable"},
    {"sefadein", "id file:sound time loop gain pan skippable"},
    {"sefadeout", "id time"},
    {"sestop", "id time"},
    {"sefade", "id gain time"},
    {"sepan", "id pan time"},
    {"voice", "id file:sound time loop gain pan skippable"},
    {"/voice", ""},
};

// Pairs each tag name with its handler, in the order of the parameter table; the fade-in tags
// share the play handlers, which fade in by their time parameter.
const struct {
    const char* name;
    SoundTag handler;
} SOUND_TAGS[] = {
    {"splay", &CSoundService::StartMusic},      {"sfadein", &CSoundService::StartMusic},
    {"sxfade", &CSoundService::CrossfadeMusic}, {"sfadeout", &CSoundService::StopMusic},
    {"sstop", &CSoundService::StopMusic},       {"sfade", &CSoundService::FadeMusic},
    {"span", &CSoundService::PanMusic},         {"seplay", &CSoundService::StartEffect},
    {"sefadein", &CSoundService::StartEffect},  {"sefadeout", &CSoundService::StopEffect},
    {"sestop", &CSoundService::StopEffect},     {"sefade", &CSoundService::FadeEffect},
    {"sepan", &CSoundService::PanEffect},       {"voice", &CSoundService::Voice},
    {"/voice", &CSoundService::EndVoice},
};

}  // namespace

std::shared_ptr<CSoundService> InstallSound(CCorvane& engine, std::shared_ptr<IAudioDevice> device,
                                            std::shared_ptr<CTweenTable> tweens) {
    // Registered in the engine's services, where the restore and message-log code reach it.
    auto service = std::make_shared<CSoundService>(engine, std::move(device), std::move(tweens));
    engine.Services().sound = service;
    engine.DescribeTags(SOUND_TAG_PARAMETERS);
    for (const auto& tag : SOUND_TAGS) {
        // Each registered tag holds a shared pointer to the service, so the service stays alive as
        // long as the tag registrations do, and calls the member handler through it.
        engine.RegisterTag(tag.name, [service, handler = tag.handler](
                                         CCorvane&, const CScriptBlock& block, bool restoring) {
            (service.get()->*handler)(block, restoring);
        });
    }
    return service;
}

}  // namespace corvane
