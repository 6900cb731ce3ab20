/*
 * Implements the text routines of the header without engine state. The scans that must respect
 * characters (the date-token search and explode) step with NextChar, so a multibyte character is
 * never split or matched part-way. The URL, Base64 and character-reference routines work on raw
 * bytes. A private streaming SHA-1 class buffers 64-byte blocks and serves both Sha1 and HmacSha1;
 * HMAC runs two such passes over the padded key. Decimal reading saturates instead of overflowing.
 */
#include "variables/TextFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "encoding/Charset.h"

namespace corvane {
namespace {

// The bound ReadDecimal saturates at; 2^61 keeps the sum or difference of two saturated values
// inside int64.
constexpr std::int64_t DECIMAL_LIMIT = std::int64_t{1} << 61;
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Gives the value of one hexadecimal digit in either case, or -1. Callers stop scanning at -1, and
// the decimal scan also stops at any value of 10 or more.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The characters percent-encoding leaves unreserved; UrlEncode copies these bytes unchanged.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Writes a code point of at most 16 bits as one to three UTF-8 bytes; its only caller masks codes
// to 0xFFFF. Example: 0x3042 gives E3 81 82.
void AppendUtf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The byte offsets of the character boundaries of `text` in `charset` where `token` begins.
std::vector<std::size_t> TokenPositions(std::string_view text, std::string_view token,
                                        int charset) {
    std::vector<std::size_t> positions;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // A match skips the whole token, so matches never overlap. Otherwise the scan moves one whole
    // character, so a token only matches where a character begins. Example: "yyyyy" gives a single
    // "yyyy" position, offset 0.
    for (const char* p = begin; p < end;) {
        const std::size_t offset = static_cast<std::size_t>(p - begin);
        if (text.substr(offset, token.size()) == token) {
            positions.push_back(offset);
            p += token.size();
        } else {
            p = NextChar(p, end, charset);
        }
    }
    return positions;
}

// Rebuilds `text` with `value` in place of each token. `positions` must be ascending and
// non-overlapping matches of `token`, as TokenPositions returns them.
std::string ReplaceToken(std::string_view text, std::string_view token, std::string_view value,
                         const std::vector<std::size_t>& positions) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t position : positions) {
        out.append(text.substr(from, position - from));
        out.append(value);
        from = position + token.size();
    }
    out.append(text.substr(from));
    return out;
}

// Streaming SHA-1. Update copies bytes into a 64-byte block and compresses each full one. Finish
// pads the message and returns the digest. One object hashes one message; nothing resets the state
// after Finish.
class CSha1 {
public:
    void Update(std::string_view bytes) {
        for (char c : bytes) {
            // Compress sets m_used back to 0, so the index stays below 64.
            m_block[m_used++] = static_cast<std::uint8_t>(c);
            if (m_used == m_block.size()) Compress();
        }
        // The length is kept in bytes; Finish turns it into the bit count the padding needs.
        m_length += bytes.size();
    }

    CSha1Digest Finish() {
        const std::uint64_t bits = m_length * 8;
        // Padding is a 0x80 byte, then zeros, then the 64-bit big-endian bit length in the last 8
        // bytes. When the 0x80 leaves fewer than 8 bytes free (m_used > 56), zeros fill this block
        // and the length goes into one more block. Example: a 55-byte message ends with m_used 56
        // and needs one block; 56 bytes need two.
        m_block[m_used++] = 0x80;
        if (m_used > 56) {
            std::fill(m_block.begin() + m_used, m_block.end(), 0);
            Compress();
        }
        std::fill(m_block.begin() + m_used, m_block.begin() + 56, 0);
        for (int i = 0; i < 8; ++i)
            m_block[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        Compress();
        CSha1Digest digest;
        // The five state words are written big-endian: byte i comes from word i/4, highest byte
        // first.
        for (int i = 0; i < 20; ++i) {
            digest[i] = static_cast<std::uint8_t>(m_state[i / 4] >> (24 - 8 * (i % 4)));
        }
        return digest;
    }

private:
    // Left rotation. Callers pass 1, 5 or 30, so neither shift reaches 32.
    static std::uint32_t Rotate(std::uint32_t value, int bits) {
        return (value << bits) | (value >> (32 - bits));
    }

    void Compress() {
        std::uint32_t w[80];
        // Message schedule: the block is read as 16 big-endian words and expanded to 80.
        for (int i = 0; i < 16; ++i) {
            w[i] = std::uint32_t{m_block[4 * i]} << 24 | std::uint32_t{m_block[4 * i + 1]} << 16 |
                   std::uint32_t{m_block[4 * i + 2]} << 8 | m_block[4 * i + 3];
        }
        for (int i = 16; i < 80; ++i) w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3],
                      e = m_state[4];
        // Four rounds of 20 steps, each with the mixing function and constant SHA-1 assigns it.
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = Rotate(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rotate(b, 30);
            b = a;
            a = next;
        }
        // Adds the round result into the running state and empties the block buffer for the next
        // bytes.
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
        m_state[4] += e;
        m_used = 0;
    }

    std::array<std::uint32_t, 5> m_state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                            0xC3D2E1F0};
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_used = 0;
    std::uint64_t m_length = 0;
};

}  // namespace

// Skips blanks and \t through \r, reads one optional sign, then digits up to the first non-digit.
// Examples: "  -42x" gives -42 and "abc" gives 0.
std::int64_t ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // The test runs before multiplying, so value*10+digit never exceeds the limit. Once value
        // equals the limit it stays there, because the limit exceeds (limit - digit) / 10.
        value = value > (DECIMAL_LIMIT - digit) / 10 ? DECIMAL_LIMIT : value * 10 + digit;
    }
    return negative ? -value : value;
}

// Walks `source` one character at a time. `pending` marks the start of a run of literal bytes not
// yet copied into the current element. Escapes and delimiters flush that run first, so an escape
// character is never copied.
bool ExplodeText(std::string_view source, std::string_view delimiter, std::string_view escapes,
                 int charset, std::size_t maxElements, std::vector<std::string>& elements) {
    const char* const begin = source.data();
    const char* const end = begin + source.size();
    // True when the character [p, next) equals one whole character of `escapes`, with `escapes`
    // split in the same charset.
    auto isEscape = [&](const char* p, const char* next) {
        const std::string_view character(p, static_cast<std::size_t>(next - p));
        const char* const escapeEnd = escapes.data() + escapes.size();
        for (const char* e = escapes.data(); e < escapeEnd;) {
            const char* const eNext = NextChar(e, escapeEnd, charset);
            if (character == std::string_view(e, static_cast<std::size_t>(eNext - e))) return true;
            e = eNext;
        }
        return false;
    };

    // Starts with one empty element, so an empty source yields one empty element.
    elements.assign(1, std::string());
    const char* pending = nullptr;
    auto flush = [&](const char* upTo) {
        if (pending != nullptr) elements.back().append(pending, upTo);
        pending = nullptr;
    };
    for (const char* p = begin; p < end;) {
        const char* next = NextChar(p, end, charset);
        if (isEscape(p, next)) {
            flush(p);
            if (next >= end) break;
            // Before a line feed only the escape is dropped. The line feed is read on the next
            // pass like any other character, so it can still act as a delimiter.
            if (*next == '\n') {
                p = next;
                continue;
            }
            // The escaped character starts a new pending run and is stepped over, so it can match
            // neither delimiter nor escape. Example: with escape "\\", "a\\,b" gives one element
            // "a,b".
            pending = next;
            p = NextChar(next, end, charset);
        } else if (!delimiter.empty() && source.substr(static_cast<std::size_t>(p - begin),
                                                       delimiter.size()) == delimiter) {
            flush(p);
            // Checked before adding an element. Example: with maxElements 3, the third delimiter
            // returns true with three elements filled.
            if (elements.size() == maxElements) return true;
            elements.emplace_back();
            p += delimiter.size();
        } else {
            if (pending == nullptr) pending = p;
            p = next;
        }
    }
    flush(end);
    return false;
}

// Works byte by byte, so each byte of a multibyte character gets its own %XX. Example: a blank
// gives "%20".
std::string UrlEncode(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    for (char c : source) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += HEX_DIGITS[byte >> 4];
            out += HEX_DIGITS[byte & 0x0F];
        }
    }
    return out;
}

std::string UrlDecode(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && source.size() - i > 2) {
            int value = 0;
            for (std::size_t k = i + 1; k <= i + 2 && HexValue(source[k]) >= 0; ++k) {
                value = value * 16 + HexValue(source[k]);
            }
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Each group of up to three bytes is packed into 24 bits, with missing bytes as zero, and yields
// four characters; every character past count + 1 is "=". Example: the single byte 0x4D gives
// "TQ==".
std::string Base64Encode(std::string_view bytes) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = group << 8 | (k < count ? static_cast<std::uint8_t>(bytes[i + k]) : 0);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= count ? ALPHABET[(group >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

CSha1Digest Sha1(std::string_view bytes) {
    CSha1 hash;
    hash.Update(bytes);
    return hash.Finish();
}

// Standard HMAC. The key, hashed first if longer than 64 bytes, is zero-padded to 64 bytes and
// XORed with the inner and outer pad bytes. The inner hash covers the inner pad and the message;
// the outer hash covers the outer pad and the inner digest.
CSha1Digest HmacSha1(std::string_view key, std::string_view message) {
    constexpr std::size_t BLOCK = 64;
    std::array<std::uint8_t, BLOCK> padded{};
    if (key.size() > BLOCK) {
        const CSha1Digest hashed = Sha1(key);
        std::copy(hashed.begin(), hashed.end(), padded.begin());
    } else {
        std::memcpy(padded.data(), key.data(), key.size());
    }
    std::string inner(BLOCK, '\0'), outer(BLOCK, '\0');
    for (std::size_t i = 0; i < BLOCK; ++i) {
        inner[i] = static_cast<char>(padded[i] ^ 0x36);
        outer[i] = static_cast<char>(padded[i] ^ 0x5C);
    }
    CSha1 innerHash;
    innerHash.Update(inner);
    innerHash.Update(message);
    const CSha1Digest innerDigest = innerHash.Finish();
    CSha1 outerHash;
    outerHash.Update(outer);
    outerHash.Update(
        std::string_view(reinterpret_cast<const char*>(innerDigest.data()), innerDigest.size()));
    return outerHash.Finish();
}

// Looks for "&#", an optional x or X that selects base 16, then digits of that base. Without
// digits only the "&" is copied and the scan resumes at "#". Digits running to the end of the text
// write nothing more. Otherwise the byte after the digits is skipped, whatever it is. Example:
// "&#65;x" gives "Ax".
std::string ReplaceCharacterReferences(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    std::size_t i = 0;
    while (i < source.size()) {
        if (source.substr(i, 2) != "&#") {
            out += source[i++];
            continue;
        }
        std::size_t k = i + 2;
        int base = 10;
        if (k < source.size() && (source[k] == 'x' || source[k] == 'X')) {
            base = 16;
            ++k;
        }
        const std::size_t digits = k;
        std::uint32_t code = 0;
        for (; k < source.size(); ++k) {
            const int digit = HexValue(source[k]);
            if (digit < 0 || digit >= base) break;
            // Masking at each step keeps the code modulo 65536, so AppendUtf8 never gets more than
            // 16 bits. Example: "&#65601;" gives 65601 & 0xFFFF = 65.
            code = (code * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit)) &
                   0xFFFF;
        }
        if (k == digits) {
            out += source[i++];
            continue;
        }
        if (k >= source.size()) break;
        AppendUtf8(code, out);
        i = k + 1;
    }
    return out;
}

std::string FormatLocalTime(std::string_view format, const CLocalTime& time, int charset) {
    // Rows are applied in order to the already filled text. Filled numbers hold only digits, so
    // later tokens cannot match inside them. The brief year is brought into 0..99 even for a
    // negative year.
    const struct {
        const char* full;
        const char* brief;
        int value;
        int fullWidth;
        int briefValue;
    } rows[] = {
        {"yyyy", "yy", time.year, 4, ((time.year % 100) + 100) % 100},
        {"MM", "M", time.month, 2, time.month},
        {"dd", "d", time.day, 2, time.day},
        {"hh", "h", time.hour, 2, time.hour},
        {"mm", "m", time.minute, 2, time.minute},
        {"ss", "s", time.second, 2, time.second},
    };
    std::string text(format);
    char number[16];
    for (const auto& row : rows) {
        // The long form wins only if it occurs somewhere; a single "yyyy" stops any "yy" elsewhere
        // from being filled. Example: hour 7 and minute 5 turn "h:mm" into "7:05".
        std::vector<std::size_t> positions = TokenPositions(text, row.full, charset);
        if (!positions.empty()) {
            std::snprintf(number, sizeof number, "%0*d", row.fullWidth, row.value);
            text = ReplaceToken(text, row.full, number, positions);
            continue;
        }
        // The two-digit year keeps its padding; the other short forms have none.
        const bool year = row.fullWidth == 4;
        std::snprintf(number, sizeof number, year ? "%02d" : "%d", row.briefValue);
        text = ReplaceToken(text, row.brief, number, TokenPositions(text, row.brief, charset));
    }
    return text;
}

// Multiplies in 64 bits, so 100 times any 32-bit value fits. Example: 0x18000 (1.5) gives 150.
std::int32_t ScalePercent(std::int32_t fixed) {
    return static_cast<std::int32_t>(std::int64_t{fixed} * 100 / 65536);
}

}  // namespace corvane
