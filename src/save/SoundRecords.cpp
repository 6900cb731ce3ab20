/*
 * Keeps the sound replay records: the empty channel name addresses the music flag and tag, any
 * other name one entry of the effects map; Clear resets all three, unlike Remove.
 */
#include "save/SoundRecords.h"

namespace corvane {

void CSoundRestoreRecords::Record(const std::string& channel, const CScriptBlock& block) {
    if (channel.empty()) {
        musicFlag = true;
        musicTag = block;
    } else {
        effects[channel] = block;
    }
}

void CSoundRestoreRecords::Remove(const std::string& channel) {
    if (channel.empty()) {
        musicFlag = false;
    } else {
        effects.erase(channel);
    }
}

void CSoundRestoreRecords::Clear() {
    musicFlag = false;
    musicTag = CScriptBlock{};
    effects.clear();
}

}  // namespace corvane
