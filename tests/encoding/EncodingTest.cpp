/*
 * Checks the charset helpers and text conversion against fixed byte cases. TrailingBytes and
 * CharLength are each driven by a table of bytes per charset, and a failing case reports its byte
 * value or length and its charset. ConvertText returns false on success and true on failure, and
 * it empties its output on failure. ConvertTextLossy puts the given replacement text in place of
 * bytes it cannot convert, so the rest of the text survives.
 */
#include <gtest/gtest.h>

#include <string>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"

namespace corvane {
namespace {

// Each lead byte is paired with the number of trailing bytes expected. Bytes on both sides of each
// range edge are listed, for example SJIS 0x80 gives 0, 0x81 gives 1, 0x9F gives 1 and 0xA0 gives
// 0, so an off-by-one edge fails. UTF-8 continuation bytes and bytes from 0xF8 up give 0.
TEST(Charset, TrailingBytesByCharset) {
    struct Case {
        unsigned char byte;
        int charset;
        int trailing;
    } cases[] = {
        {0x41, CHARSET_SJIS, 0},  {0x80, CHARSET_SJIS, 0},  {0x81, CHARSET_SJIS, 1},
        {0x9F, CHARSET_SJIS, 1},  {0xA0, CHARSET_SJIS, 0},  {0xDF, CHARSET_SJIS, 0},
        {0xE0, CHARSET_SJIS, 1},  {0xFC, CHARSET_SJIS, 1},  {0xFD, CHARSET_SJIS, 0},
        {0x8E, CHARSET_EUCJP, 1}, {0xA0, CHARSET_EUCJP, 0}, {0xA1, CHARSET_EUCJP, 1},
        {0xF4, CHARSET_EUCJP, 1}, {0xF5, CHARSET_EUCJP, 0}, {0x7F, CHARSET_UTF8, 0},
        {0x80, CHARSET_UTF8, 0},  {0xBF, CHARSET_UTF8, 0},  {0xC3, CHARSET_UTF8, 1},
        {0xE3, CHARSET_UTF8, 2},  {0xF0, CHARSET_UTF8, 3},  {0xF7, CHARSET_UTF8, 3},
        {0xF8, CHARSET_UTF8, 0},  {0xFF, CHARSET_UTF8, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrailingBytes(c.byte, c.charset), c.trailing)
            << "byte " << int(c.byte) << " charset " << c.charset;
    }
}

// CharLength never reads past the end pointer. A sequence that is only cut off by the end counts
// the bytes that remain, as in 2 for the two-byte case. A sequence broken inside the text counts 1
// byte, so the byte after it is still read as its own character.
TEST(Charset, CharLengthNeverPassesTheEnd) {
    struct Case {
        std::string bytes;
        int charset;
        std::size_t length;
    } cases[] = {
        {"", CHARSET_UTF8, 0},
        {"a", CHARSET_UTF8, 1},
        {"\xE3\x81\x82", CHARSET_UTF8, 3},
        {"\xE3\x81", CHARSET_UTF8, 2},  // cut-off character stops at the end
        {"\xF0", CHARSET_UTF8, 1},
        {"\xFF\x80\x80", CHARSET_UTF8, 1},
        {"\xE9\"]", CHARSET_UTF8, 1},    // a Latin-1 byte keeps the quote after it
        {"\xE3\x81]", CHARSET_UTF8, 1},  // a continuation byte missing
        {"\xC3\xA9", CHARSET_UTF8, 2},
        {"\xF0\x9F\x98\x80", CHARSET_UTF8, 4},
        {"\x95\x5C", CHARSET_SJIS, 2},  // the second byte is not a backslash
        {"\x95", CHARSET_SJIS, 1},
    };
    for (const Case& c : cases) {
        const char* begin = c.bytes.data();
        // The empty case passes begin equal to end and expects 0.
        EXPECT_EQ(CharLength(begin, begin + c.bytes.size(), c.charset), c.length)
            << "case of " << c.bytes.size() << " bytes, charset " << c.charset;
    }
}

TEST(Encoding, ConvertsBetweenJapaneseEncodings) {
    struct Case {
        std::string text;
        ENCODING from, to;
        std::string expected;
    } cases[] = {
        {"\x82\xA0", ENCODING::SJIS, ENCODING::UTF8, "\xE3\x81\x82"},  // a
        {"\x81\x60", ENCODING::SJIS, ENCODING::UTF8, "\xEF\xBD\x9E"},  // wave dash, cp932
        {"\\", ENCODING::SJIS, ENCODING::UTF8, "\\"},                  // backslash stays
        {"\xB1", ENCODING::SJIS, ENCODING::UTF8, "\xEF\xBD\xB1"},      // half-width ka
        {"\xE3\x81\x82", ENCODING::UTF8, ENCODING::EUCJP, "\xA4\xA2"},
        {"\xE3\x81\x82", ENCODING::UTF8, ENCODING::JIS, "\x1B$B$\"\x1B(B"},
        {"A\xE3\x81\x82", ENCODING::UTF8, ENCODING::UTF16LE, std::string("A\0\x42\x30", 4)},
    };
    for (const Case& c : cases) {
        std::string out;
        // Each case expects false because ConvertText reports failure with true, and the expected
        // text is streamed so the failing case can be found.
        EXPECT_FALSE(ConvertText(c.text, c.from, c.to, out)) << c.expected;
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Encoding, BadBytesFailOrAreReplaced) {
    // The output starts non-empty, so the check after the call shows that a failed conversion
    // clears it.
    std::string out = "stale";
    EXPECT_TRUE(
        ConvertText("a\xFF"
                    "b",
                    ENCODING::UTF8, ENCODING::SJIS, out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(ConvertTextLossy("a\xFF"
                               "b",
                               ENCODING::UTF8, ENCODING::SJIS, "?"),
              "a?b");
    // A lead byte cut off at the end of the input is replaced as well, not dropped.
    EXPECT_EQ(ConvertTextLossy("a\x82", ENCODING::SJIS, ENCODING::UTF8, "?"), "a?");
}

}  // namespace
}  // namespace corvane
