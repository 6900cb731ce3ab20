// The text algorithms behind the var tag's system functions, free of any engine state so that
// each can be tested on bytes alone. Every scan is bounded by its input: nothing here reads past
// the end of a text, whatever bytes it holds, and nothing fails.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Decimal text as `[var]` reads numbers: leading white space, one sign, then digits up to the
// first non-digit; 0 without digits. Saturates at +-2^61 so that sums of two stay in range.
std::int64_t ReadDecimal(std::string_view text);

// Splits `source` at each occurrence of `delimiter` (an empty delimiter never matches) into
// `elements`. A character of `escapes` makes the next character literal and is dropped; before a
// line feed it is only dropped; at the very end it is dropped. Steps over whole characters of
// `charset`. Always at least one element. Returns true, with the elements incomplete, when the
// source holds more than `maxElements`.
bool ExplodeText(std::string_view source, std::string_view delimiter, std::string_view escapes,
                 int charset, std::size_t maxElements, std::vector<std::string>& elements);

// Percent-encoding: A-Z a-z 0-9 - . _ ~ are kept, every other byte becomes %XX (upper case).
std::string UrlEncode(std::string_view source);
// "+" becomes a blank; "%" and the next two bytes become the byte their leading hexadecimal
// digits give (0 without any); a "%" with fewer than two bytes after it is kept as it stands.
std::string UrlDecode(std::string_view source);

// Base64 with the standard alphabet and "=" padding.
std::string Base64Encode(std::string_view bytes);

using CSha1Digest = std::array<std::uint8_t, 20>;
CSha1Digest Sha1(std::string_view bytes);
// HMAC over SHA-1 with a 64-byte block; a longer key is hashed first.
CSha1Digest HmacSha1(std::string_view key, std::string_view message);

// Replaces each "&#NNN" or "&#xHHH" (the code modulo 65536) by its UTF-8 bytes and skips the
// byte after the digits; a reference that reaches the end of the text ends the scan. "&#"
// without digits is kept as text.
std::string ReplaceCharacterReferences(std::string_view source);

struct CLocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Fills the date tokens of `format` (yyyy or else yy, MM or M, dd or d, hh or h, mm or m, ss or
// s, each longer form taking precedence) with `time`; tokens are matched at character
// boundaries of `charset` only.
std::string FormatLocalTime(std::string_view format, const CLocalTime& time, int charset);

// A 16.16 fixed-point scale in percent: the integer part times 100 plus the fraction times 100
// / 65536, rounded down.
std::int32_t ScalePercent(std::int32_t fixed);

}  // namespace corvane
