// The compile messages the script parser reports, as the engine's log shows them. The texts are
// kept here in UTF-8 and handed out converted to a script character set, because messages also
// quote script text (tag names) that stays in that character set.
#pragma once

#include <string>

namespace corvane {

enum class SCRIPT_MESSAGE {
    SCP_MODE_INVALID,
    UNKNOWN_PREPROCESSOR,  // one %s: the directive's name
    LINE_TAG_WITHOUT_TABLE,
    LINE_TAG_NOT_IN_TABLE,
    ELSEIF_WITHOUT_IF,
    ELSEIF_AFTER_ELSE,
    ELSE_WITHOUT_IF,
    ELSE_AFTER_ELSE,
    END_IF_WITHOUT_IF,
    END_LOOP_WITHOUT_LOOP,
    IF_NOT_CLOSED,
    LOOP_NOT_CLOSED,
    LUA_NOT_CLOSED,
    SNIPPETS_EXHAUSTED,
    TAG_NOT_CLOSED,  // one %s: the tag's name
    QUOTE_NOT_CLOSED,
    COMMENT_NOT_CLOSED,
    TOO_MANY_BLOCKS,   // one %s: the bound
    SCRIPT_TOO_LARGE,  // one %s: the bound in bytes
    COUNT
};

// The message in `charset`, its %s replaced by `argument` (which is inserted as it stands, never
// read as a format). Conversions are made once per character set and kept.
std::string ScriptMessage(SCRIPT_MESSAGE message, int charset, const std::string& argument = "");

}  // namespace corvane
