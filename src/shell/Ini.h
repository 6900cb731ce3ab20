// The INI reader for system.ini, tag.ini and the property text of pre-rendered fonts. Sections,
// keys and values are byte strings in the reader's character set, compared byte for byte.
// Parsing never fails: malformed text reads as the state machine gives it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace corvane {

class CIni {
public:
    using Section = std::map<std::string, std::string>;

    virtual ~CIni() = default;

    // Mode of the lead-byte test used while parsing (CHARSET_SJIS by default).
    void SetCharset(int charset) { m_charset = charset; }
    int GetCharset() const { return m_charset; }

    // Replaces the whole table by the content of `text` (read up to its end or its first NUL).
    void Parse(std::string_view text);

    // A missing section or key gives the default. GetInt and GetBool also give it for an empty
    // value, else the value's leading decimal integer clamped to int32 (0 without digits);
    // GetBool is true when that integer is not 0.
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue = "") const;
    std::int32_t GetInt(const std::string& section, const std::string& key,
                        std::int32_t defaultValue = 0) const;
    bool GetBool(const std::string& section, const std::string& key,
                 bool defaultValue = false) const;

    const std::map<std::string, Section>& Table() const { return m_table; }

private:
    int m_charset = 0;
    std::map<std::string, Section> m_table;
};

}  // namespace corvane
