// A table of fixed messages written in UTF-8 and handed out in a script's character set, each
// converted the first time it is asked for in that set.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"

namespace corvane {

template <std::size_t N>
class CCharsetMessages {
public:
    explicit CCharsetMessages(const std::array<const char*, N>& utf8) : m_utf8(utf8) {}

    const std::string& Get(int charset, std::size_t message) {
        const int set =
            charset == CHARSET_SJIS || charset == CHARSET_EUCJP ? charset : CHARSET_UTF8;
        std::string& text = m_texts.at(static_cast<std::size_t>(set)).at(message);
        if (text.empty()) {
            text =
                ConvertTextLossy(m_utf8.at(message), ENCODING::UTF8, EncodingOfCharset(set), "?");
        }
        return text;
    }

private:
    const std::array<const char*, N>& m_utf8;
    std::array<std::array<std::string, N>, 3> m_texts;
};

}  // namespace corvane
