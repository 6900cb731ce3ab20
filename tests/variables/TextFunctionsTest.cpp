/*
 * Checks the engine's text helpers directly, each against a table of inputs with the failing input
 * attached to the message. The helpers cover splitting text at a delimiter with escape characters
 * under a chosen character set, URL encoding and decoding, Base64, SHA-1 and HMAC-SHA1 digests,
 * numeric character references turned into UTF-8, date formatting, decimal reading and 16.16
 * fixed-point percent scaling. ExplodeText follows the engine's convention of returning false on
 * success and true when it refuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/Charset.h"
#include "variables/TextFunctions.h"

namespace corvane {
namespace {

// Lowercase hex, high nibble first, so digests compare with the published strings; a byte 0xA5
// gives digits[10] then digits[5], "a5".
std::string Hex(const CSha1Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

TEST(VarText, ExplodeSplitsAtWholeDelimitersAndHonoursEscapes) {
    using List = std::vector<std::string>;
    // Any character in escapes makes the next character literal and is itself dropped, including a
    // trailing escape with nothing after it. The delimiter matches only as a whole, so ",," leaves
    // single commas inside elements, and an empty delimiter never splits. Escapes and delimiters
    // are looked for only where the charset says a character starts, so a lead byte carries the
    // following byte with it.
    const struct {
        const char* source;
        const char* delimiter;
        const char* escapes;
        int charset;
        List expected;
    } cases[] = {
        {"a,b,,c", ",", "\\", CHARSET_SJIS, {"a", "b", "", "c"}},
        {"", ",", "\\", CHARSET_SJIS, {""}},
        {"a\\,b", ",", "\\", CHARSET_SJIS, {"a,b"}},
        {"a,b", ",,", "\\", CHARSET_SJIS, {"a,b"}},
        {"a,b,", ",,", "\\", CHARSET_SJIS, {"a,b,"}},
        {"a,b,,", ",,", "\\", CHARSET_SJIS, {"a,b", ""}},
        {"ab\\", ",", "\\", CHARSET_SJIS, {"ab"}},
        {"a\\\nb", ",", "\\", CHARSET_SJIS, {"a\nb"}},
        {"a\\\\b", ",", "\\", CHARSET_SJIS, {"a\\b"}},
        {"a|,b;c", ",", "|;", CHARSET_SJIS, {"a,bc"}},
        {"a,b", "", "\\", CHARSET_SJIS, {"a,b"}},
        // 0x95 0x5C is one Shift_JIS character whose second byte is no escape.
        {"\x95\x5C,x", ",", "\\", CHARSET_SJIS, {"\x95\x5C", "x"}},
        // In UTF-8 the second byte of a character can equal a comma's only in Shift_JIS reading.
        {"\xE3\x81\x82,\xE3\x81\x84", ",", "\\", CHARSET_UTF8, {"\xE3\x81\x82", "\xE3\x81\x84"}},
        {"\x81,,x", ",", "\\", CHARSET_SJIS, {"\x81,", "x"}},
        {"\\\xE3\x81\x82,x", ",", "\\", CHARSET_UTF8, {"\xE3\x81\x82", "x"}},
    };
    // The bound of 100 is far above any row's element count, so every row must succeed.
    for (const auto& c : cases) {
        std::vector<std::string> elements;
        EXPECT_FALSE(ExplodeText(c.source, c.delimiter, c.escapes, c.charset, 100, elements));
        EXPECT_EQ(elements, c.expected)
            << "source \"" << c.source << "\" delimiter \"" << c.delimiter << "\"";
    }
    // The element bound: exactly as many elements pass, one more is refused.
    std::vector<std::string> elements;
    EXPECT_FALSE(ExplodeText("a,b,c", ",", "\\", CHARSET_UTF8, 3, elements));
    EXPECT_TRUE(ExplodeText("a,b,c,d", ",", "\\", CHARSET_UTF8, 3, elements));
}

TEST(VarText, UrlEncodingRoundTripsAndDecodingStaysInsideTheText) {
    EXPECT_EQ(UrlEncode(" "), "%20");
    // Letters, digits and -._~ pass unchanged, while / and + and any byte above 0x7F become % with
    // two uppercase hex digits.
    EXPECT_EQ(UrlEncode("aZ09-._~/+\xE3"), "aZ09-._~%2F%2B%E3");
    // When two characters follow %, both are consumed and their leading hex digits form the byte:
    // "4g" yields 4 and "g4" yields 0. With fewer than two characters left, the % is copied as
    // written, so decoding never reads past the end.
    const struct {
        const char* source;
        std::string expected;
    } decodes[] = {
        {"+", " "},
        {"%41%2f", "A/"},
        {"%4g", "\x04"},
        {"%g4", std::string(1, '\0')},
        {"a%4", "a%4"},
        {"%", "%"},
        {"%%41", std::string("\0"
                             "1",
                             2)},
    };
    for (const auto& c : decodes) EXPECT_EQ(UrlDecode(c.source), c.expected) << c.source;
}

TEST(VarText, Base64AndSha1MatchPublishedVectors) {
    const struct {
        const char* in;
        const char* out;
    } base64[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    // Output is padded with = to a multiple of four characters: one input byte gives two
    // characters plus "==".
    for (const auto& c : base64) EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;

    EXPECT_EQ(Hex(Sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Hex(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Hex(Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes spans many 64-byte blocks, so this exercises the block loop rather than only
    // the final padded block.
    EXPECT_EQ(Hex(Sha1(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Hex(HmacSha1(std::string(20, '\x0b'), "Hi There")),
              "b617318655057264e28bc0b6fb378c8ef146be00");
    // The 80-byte key is longer than SHA-1's 64-byte block, so HMAC hashes the key first, as the
    // message itself says.
    EXPECT_EQ(Hex(HmacSha1(std::string(80, '\xaa'),
                           "Test Using Larger Than Block-Size Key - Hash Key First")),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

TEST(VarText, CharacterReferencesBecomeUtf8) {
    // A reference may end with ";" or any other character, and that character is consumed with it,
    // so "!" disappears. A reference with no digits, or with no digits after x, is left as
    // written.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"&#65;&#x3042;&#X3044;", "A\xE3\x81\x82\xE3\x81\x84"},
        {"a&#169!b",
         "a\xC2\xA9"
         "b"},
        {"&#65601;", "A"},  // 65601 mod 65536 = 65
        {"x&#12", "x"},     // reaches the end: the scan ends
        {"&#;&", "&#;&"},
        {"&#x", "&#x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceCharacterReferences(c.source), c.expected) << c.source;
}

TEST(VarText, DateFormatFillsTokensLongestFirst) {
    // Every field is below ten except the year, so each padded and unpadded token shows a visible
    // difference.
    const CLocalTime time{2026, 3, 7, 9, 5, 4};
    const struct {
        const char* format;
        int charset;
        const char* expected;
    } cases[] = {
        {"yyyy/MM/dd hh:mm:ss", CHARSET_SJIS, "2026/03/07 09:05:04"},
        {"yy-M-d h:m:s", CHARSET_SJIS, "26-3-7 9:5:4"},
        {"yyyy yy", CHARSET_SJIS, "2026 yy"},
        {"[yy]", CHARSET_UTF8, "[26]"},
        // 0x83 0x73 is one Shift_JIS character, so its second byte is no "s" token there.
        {"\x83s s", CHARSET_SJIS, "\x83s 4"},
        {"\x83s s", CHARSET_UTF8,
         "\x83"
         "4 4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatLocalTime(c.format, time, c.charset), c.expected) << c.format;
    }
}

TEST(VarText, NumbersAndScales) {
    const struct {
        const char* text;
        std::int64_t value;
    } numbers[] = {
        {"  -12x", -12}, {"+7", 7}, {"abc", 0}, {"", 0}, {"99999999999999999999999", 1LL << 61}};
    // Leading spaces and a sign are accepted and reading stops at the first non-digit, with 0 when
    // no digit is found. A run too long for 64 bits gives 1 << 61 rather than a wrapped value.
    for (const auto& c : numbers) EXPECT_EQ(ReadDecimal(c.text), c.value) << c.text;
    // The percent is the value times 100 divided by 65536 with the fraction dropped; 0x18000 is
    // 98304, giving 150.
    EXPECT_EQ(ScalePercent(0x10000), 100);
    EXPECT_EQ(ScalePercent(0x18000), 150);
    // One percent of 16.16 is 655.36: a fraction of 656 reaches it, 655 does not.
    EXPECT_EQ(ScalePercent(0x10290), 101);
    EXPECT_EQ(ScalePercent(0x1028F), 100);
    EXPECT_EQ(ScalePercent(0), 0);
}

}  // namespace
}  // namespace corvane
