// The sound side of the replay records: the music tag with the flag that says it is in force, and
// per effect channel the tag that started its looping effect (an empty tag for one that plays
// once). The sound tags record here; a load runs the music tag, then the effect tags by id.
#pragma once

#include <map>
#include <string>

#include "engine/EngineServices.h"

namespace corvane {

class CSoundRestoreRecords : public ISoundRestoreRecords {
public:
    // `channel` "" is the music: recording sets the flag and the tag, removing clears the flag
    // and keeps the tag. Any other channel is an effect id.
    void Record(const std::string& channel, const CScriptBlock& block) override;
    void Remove(const std::string& channel) override;
    void Clear();

    bool musicFlag = false;
    CScriptBlock musicTag;
    std::map<std::string, CScriptBlock> effects;
};

}  // namespace corvane
