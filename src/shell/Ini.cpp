/*
 * Parses INI text with a byte-driven state machine that takes multi-byte characters whole in the
 * configured character set. Sections are stored as maps of trimmed keys to trimmed values. The Get
 * methods look up the finished table by exact bytes, and the numeric getters read a clamped
 * leading integer from the string value.
 */
#include "shell/Ini.h"

#include <cstring>
#include <limits>

#include "encoding/Charset.h"

namespace corvane {
namespace {

enum STATE { STATE_START, STATE_SECTION, STATE_KEY, STATE_VALUE, STATE_COMMENT };

// These are the four single-byte blanks: they are skipped before a key and cut from both ends of
// keys and values.
bool IsBlank(char c) {
    return c == '\r' || c == '\n' || c == '\t' || c == ' ';
}

// Blanks are single bytes, so the leading run can be skipped byte-wise; the trailing run is found
// by stepping over whole characters so that no trailing byte of a multi-byte character is cut.
std::string Trim(const std::string& s, int charset) {
    // For example, "  a b\r\n" trims to "a b", while a trailing two-byte character is always kept
    // whole.
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end && IsBlank(*p)) ++p;
    const char* begin = p;
    const char* last = p;
    while (p < end) {
        const char* next = NextChar(p, end, charset);
        if (next - p > 1 || !IsBlank(*p)) last = next;
        p = next;
    }
    return std::string(begin, last);
}

// Optional sign, then leading decimal digits; 0 without digits; clamped to int32.
std::int32_t LeadingInteger(const std::string& s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The negative limit is 2147483648, so "-2147483648" is reached exactly and "-99999999999"
    // clamps to it. "12abc" gives 12, and "-" or "abc" gives 0.
    const std::int64_t limit = negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Clamping at every digit keeps the int64 from overflowing however many digits follow.
        if (value > limit) value = limit;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

void CIni::Parse(std::string_view text) {
    const std::size_t nul = text.find('\0');
    // Anything after the first NUL is ignored.
    if (nul != std::string_view::npos) text = text.substr(0, nul);

    // Each Parse starts from an empty table.
    m_table.clear();
    STATE state = STATE_START;
    std::string sectionName, key, value;
    Section pairs;
    auto storePair = [&] {
        // A repeated key within a section keeps its last value.
        pairs[Trim(key, m_charset)] = Trim(value, m_charset);
        key.clear();
        value.clear();
    };
    auto storeSection = [&] {
        // A repeated section header replaces the earlier section's pairs wholly. Keys before any
        // header go under the empty name, and that entry is always present after a Parse.
        m_table[sectionName] = std::move(pairs);
        pairs.clear();
        sectionName.clear();
    };

    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* next = NextChar(p, end, m_charset);
        const char c = *p;
        // Multi-byte characters are never tested as delimiters. In START one begins a key, and in
        // a comment it is dropped.
        if (IsLeadByte(static_cast<unsigned char>(c), m_charset)) {
            switch (state) {
                case STATE_START:
                    state = STATE_KEY;
                    [[fallthrough]];
                case STATE_KEY:
                    key.append(p, next);
                    break;
                case STATE_SECTION:
                    sectionName.append(p, next);
                    break;
                case STATE_VALUE:
                    value.append(p, next);
                    break;
                case STATE_COMMENT:
                    break;
            }
            p = next;
            continue;
        }
        ++p;
        switch (state) {
            case STATE_START:
                // '[' and ';' count only as the first non-blank character of a line; elsewhere
                // they are ordinary bytes.
                if (c == '[') {
                    storeSection();
                    state = STATE_SECTION;
                } else if (c == ';') {
                    state = STATE_COMMENT;
                } else if (!IsBlank(c)) {
                    key.push_back(c);
                    state = STATE_KEY;
                }
                break;
            case STATE_SECTION:
            case STATE_KEY: {
                std::string& target = state == STATE_SECTION ? sectionName : key;
                if (state == STATE_SECTION && c == ']') {
                    // After ']', the state is START again, so text on the rest of that line begins
                    // a key.
                    state = STATE_START;
                } else if (state == STATE_KEY && c == '=') {
                    // Only the first '=' ends the key; any later '=' stays in the value.
                    state = STATE_VALUE;
                } else if (c == '\\') {
                    // The escaped character is taken whole, so a lead byte keeps its partner.
                    const char* escapedEnd = NextChar(p, end, m_charset);
                    // The backslash itself is dropped and the character after it is kept
                    // literally, so "a\]b" inside a header gives the name "a]b".
                    target.append(p, escapedEnd);
                    p = escapedEnd;
                } else if (c != '\r') {
                    target.push_back(c);
                }
                break;
            }
            case STATE_VALUE:
                // A value runs to the end of its line, including any ';', and '\r' bytes are
                // dropped.
                if (c == '\n') {
                    storePair();
                    state = STATE_START;
                } else if (c != '\r') {
                    value.push_back(c);
                }
                break;
            case STATE_COMMENT:
                if (c == '\n') state = STATE_START;
                break;
        }
    }
    // A last line without a newline is still stored; a key with no '=' gets an empty value.
    if (!key.empty()) storePair();
    storeSection();
}

std::string CIni::GetString(const std::string& section, const std::string& key,
                            const std::string& defaultValue) const {
    // The section and key arguments are matched byte for byte, with no trimming or case folding.
    auto s = m_table.find(section);
    if (s == m_table.end()) return defaultValue;
    auto k = s->second.find(key);
    return k == s->second.end() ? defaultValue : k->second;
}

std::int32_t CIni::GetInt(const std::string& section, const std::string& key,
                          std::int32_t defaultValue) const {
    const std::string value = GetString(section, key);
    // Only an empty value falls back to the default: "abc" gives 0.
    return value.empty() ? defaultValue : LeadingInteger(value);
}

bool CIni::GetBool(const std::string& section, const std::string& key, bool defaultValue) const {
    const std::string value = GetString(section, key);
    // "0x1" reads as 0 and so gives false, while "-3" gives true.
    return value.empty() ? defaultValue : LeadingInteger(value) != 0;
}

}  // namespace corvane
