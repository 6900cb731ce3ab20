// Conversion between the character encodings games use: Shift_JIS (code page 932), EUC-JP,
// JIS (ISO-2022-JP), UTF-8 and UTF-16 (little-endian, no byte-order mark).
#pragma once

#include <string>
#include <string_view>

namespace corvane {

enum class ENCODING { SJIS, EUCJP, JIS, UTF8, UTF16LE };

// The encoding of a script character set (CHARSET_SJIS, CHARSET_EUCJP, CHARSET_UTF8).
ENCODING EncodingOfCharset(int charset);

// Converts `text` from one encoding to another into `out`. Returns true on failure: when some
// bytes do not form a character of `from` or have no equivalent in `to`, `out` is cleared.
bool ConvertText(std::string_view text, ENCODING from, ENCODING to, std::string& out);

// Like ConvertText, but every character that does not convert becomes `replacement` (already in
// the target encoding) and the rest is kept; never fails.
std::string ConvertTextLossy(std::string_view text, ENCODING from, ENCODING to,
                             std::string_view replacement);

}  // namespace corvane
