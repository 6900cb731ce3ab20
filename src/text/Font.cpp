/*
 * Maps a Shift_JIS or EUC-JP character code to its Unicode code point through the platform
 * converter, keeping every answer, failures included, in a static table for the rest of the run.
 * Codes in the UTF-8 setting and ASCII codes pass through unchanged.
 */
#include "text/Font.h"

#include <unordered_map>

#include "encoding/Encoding.h"

namespace corvane {

std::uint32_t CodeToUnicode(std::uint32_t code, int encoding) {
    if (encoding == 2 || code < 0x80) return code;
    if (code > 0xFFFF || (encoding != 0 && encoding != 1)) return 0;
    // Conversions go through the platform converter; the table keeps each answer for the run.
    static std::unordered_map<std::uint32_t, std::uint32_t> known;
    // The encoding goes above bit 16, which is free because larger codes were turned away above;
    // EUC-JP (1) code 0xA4A2 becomes key 0x1A4A2.
    const std::uint32_t key = code | static_cast<std::uint32_t>(encoding) << 16;
    if (auto found = known.find(key); found != known.end()) return found->second;
    std::string bytes;
    // A one-byte code such as a Shift_JIS half-width katakana is sent as one byte; a two-byte code
    // is sent lead first.
    if (code > 0xFF) bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    std::string utf16;
    std::uint32_t result = 0;
    // A return of false from ConvertText is success here, and at least one UTF-16LE unit must have
    // come back.
    if (!ConvertText(bytes, encoding == 0 ? ENCODING::SJIS : ENCODING::EUCJP, ENCODING::UTF16LE,
                     utf16) &&
        utf16.size() >= 2) {
        auto unit = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(utf16[i]) |
                                              static_cast<unsigned char>(utf16[i + 1]) << 8);
        };
        result = unit(0);
        // A surrogate pair is joined into one code point: units 0xD840 0xDC00 give 0x10000 + (0x40
        // << 10) + 0 = 0x20000.
        if (result >= 0xD800 && result < 0xDC00 && utf16.size() >= 4)
            result = 0x10000 + ((result - 0xD800) << 10) + (unit(2) - 0xDC00);
    }
    // A failed conversion is stored as 0 too, so the same code is never sent to the converter
    // again.
    known[key] = result;
    return result;
}

}  // namespace corvane
