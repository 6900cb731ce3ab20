// The engine's own log and dialog texts. They are kept here in UTF-8 and converted once at boot
// to the script character set, because a log line joins them with script text (file and tag
// names) that stays in that character set until the line is written out as UTF-8. A message is
// a template whose only markers are %s, %d and %%; script text only ever fills a marker.
#pragma once

#include <array>
#include <string>

namespace corvane {

enum class ENGINE_MESSAGE {
    UNKNOWN_TAG,         // file, line, tag
    LOCATION_NOT_FOUND,  // file, line, tag, target file, target label
    BAD_PARAMETERS,      // file, line
    FILE_NOT_FOUND,      // file, line
    FILE_NOT_CREATED,    // file, line
    CALL_TOO_DEEP,       // file, line, tag, bound
    STEP_TOO_LONG,       // file, line, milliseconds
    OUT_OF_MEMORY,       // file, line, tag
    STRING_TOO_LONG,     // file, line, tag, bound in bytes
    ROLE_REQUIRED,
    RELOAD_DONE,
    RELOAD_CAPTION,
    SAVE_NOT_WRITTEN,    // file
    SAVE_REJECTED,       // file
    LOAD_REPAIRED,       // file, old index, new index
    LOAD_REPAIR_FAILED,  // file, index
    TEXT_INPUT_UNAVAILABLE,
    NO_MESSAGE_LAYER,
    COUNT
};

// The messages in one character set.
class CEngineMessages {
public:
    // Converts every message from UTF-8 to `charset` (CHARSET_*).
    void SetCharset(int charset);
    const std::string& Get(ENGINE_MESSAGE message) const {
        return m_texts[static_cast<std::size_t>(message)];
    }
    // The UTF-8 source text.
    static const char* Utf8(ENGINE_MESSAGE message);

private:
    std::array<std::string, static_cast<std::size_t>(ENGINE_MESSAGE::COUNT)> m_texts;
};

}  // namespace corvane
