// The script character sets and the bounded lead-byte helper that every byte-wise scanner uses
// to step over whole characters. No helper here ever reads at or past `end`.
#pragma once

#include <cstddef>

namespace corvane {

// Character set of a game's scripts; the numbers are the ones configuration and saves use.
enum CHARSET : int {
    CHARSET_SJIS = 0,
    CHARSET_EUCJP = 1,
    CHARSET_UTF8 = 2,
};

// How many bytes follow `byte` when it starts a character: Shift_JIS lead bytes 0x81-0x9F and
// 0xE0-0xFC and EUC-JP lead bytes 0xA1-0xF4 and 0x8E take one; in UTF-8 a byte with the high bit
// set takes its count of leading one bits less one (0xF8-0xFF take none). Other bytes take none.
int TrailingBytes(unsigned char byte, int charset);

// True when `byte` starts a multi-byte character in `charset`.
inline bool IsLeadByte(unsigned char byte, int charset) {
    return TrailingBytes(byte, charset) > 0;
}

// Length of the character at `p`: 1 plus its trailing bytes, cut at `end`. In UTF-8 a lead byte
// whose following bytes are not all continuation bytes (10xxxxxx) is a character by itself.
// Returns 0 only when p >= end.
std::size_t CharLength(const char* p, const char* end, int charset);

// The start of the character after the one at `p`; never beyond `end`.
inline const char* NextChar(const char* p, const char* end, int charset) {
    return p + CharLength(p, end, charset);
}

// The start of the last whole character before `end`, found by walking from `begin` (a trailing
// byte cannot be told from a lead byte going backwards); `begin` when there is none.
inline const char* PreviousChar(const char* begin, const char* end, int charset) {
    const char* last = begin;
    for (const char* p = begin; p < end; p = NextChar(p, end, charset)) last = p;
    return last;
}

}  // namespace corvane
