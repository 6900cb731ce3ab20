/*
 * Checks the INI parser through table-driven cases. Each case sets a charset, parses a text, then
 * looks up section and key pairs in the parsed table and, for keys that must exist, compares what
 * GetString returns. Further tests check that a second Parse replaces the whole table, and how
 * GetInt and GetBool read leading signs and digits, clamp out-of-range numbers and fall back to
 * defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/Charset.h"
#include "shell/Ini.h"

namespace corvane {
namespace {

// One expectation against the parsed table. Section and key are matched byte for byte, so they
// hold the characters exactly as the parser stores them: escapes resolved, multi-byte characters
// whole.
struct Lookup {
    const char* section;
    const char* key;
    const char* expected;  // nullptr: the key must be absent
};

struct ParseCase {
    const char* name;
    std::string text;
    // Passed to SetCharset before parsing. It decides which bytes start a two-byte character, and
    // so whether a following 0x5C or 0x20 counts as a backslash or a blank.
    int charset;
    std::vector<Lookup> lookups;
};

TEST(Ini, ParsesByTheStateMachine) {
    // In Shift_JIS, 0x95 and 0x81 are lead bytes, so the byte after them belongs to the same
    // character. A 0x5C there escapes nothing, a 0x20 is not trimmed, and even a newline is
    // swallowed, so a comment runs on into "x=1". Under UTF-8, 0x81 is not a lead byte, so the
    // same trailing 0x20 is trimmed.
    const ParseCase cases[] = {
        {"key and value are trimmed, a semicolon stays in the value",
         "[W]\r\n  KEY   =  a b ; c  \r\nNEXT=1",
         CHARSET_SJIS,
         {{"W", "KEY", "a b ; c"}, {"W", "NEXT", "1"}}},
        {"a line without equals runs on into the next line",
         "[W]\nA\nB=1\n",
         CHARSET_SJIS,
         {{"W", "A\nB", "1"}, {"W", "A", nullptr}}},
        {"a backslash escapes in a header, not in a value",
         "[WIN\\]DOWS]\nP=a\\b\n",
         CHARSET_SJIS,
         {{"WIN]DOWS", "P", "a\\b"}}},
        {"a backslash escapes the equals sign in a key",
         "K\\=X=1",
         CHARSET_SJIS,
         {{"", "K=X", "1"}}},
        {"a repeated header keeps only its last pairs",
         "[A]\nx=1\n[B]\ny=2\n[A]\nz=3\n",
         CHARSET_SJIS,
         {{"A", "x", nullptr}, {"A", "z", "3"}, {"B", "y", "2"}}},
        {"a repeated key keeps the later value",
         "[A]\nx=1\nx=2\n",
         CHARSET_SJIS,
         {{"A", "x", "2"}}},
        {"pairs before the first header belong to the empty section",
         "top=1\n[S]\n",
         CHARSET_SJIS,
         {{"", "top", "1"}}},
        {"comments only at the start of a line",
         "; x=1\n[S]\n;y=2\nz=3;4\n",
         CHARSET_SJIS,
         {{"", "x", nullptr}, {"S", "y", nullptr}, {"S", "z", "3;4"}}},
        {"a key with no value at the end of the text is stored",
         "[S]\nflag",
         CHARSET_SJIS,
         {{"S", "flag", ""}}},
        {"an unterminated header swallows the rest",
         "[S\nx=1\n",
         CHARSET_SJIS,
         {{"S\nx=1\n", "x", nullptr}}},
        {"parsing stops at the first NUL",
         std::string("[S]\nx=1\0y=2", 11),
         CHARSET_SJIS,
         {{"S", "x", "1"}, {"S", "y", nullptr}}},
        {"a Shift_JIS 0x5C second byte escapes nothing",
         "[\x95\x5C]\n\x95\x5C=\x95\x5C\n",
         CHARSET_SJIS,
         {{"\x95\x5C", "\x95\x5C", "\x95\x5C"}}},
        {"a lead byte in a comment skips its partner, a newline partner included",
         "[S]\n;\x81\nx=1\n",
         CHARSET_SJIS,
         {{"S", "x", nullptr}, {"S", "\x81\nx", nullptr}}},
        {"a trailing byte that looks like a blank is not trimmed",
         "[S]\nx= \x81\x20\n",
         CHARSET_SJIS,
         {{"S", "x", "\x81\x20"}}},
        {"the same byte trims when the charset has no lead byte there",
         "[S]\nx= \x81\x20\n",
         CHARSET_UTF8,
         {{"S", "x", "\x81"}}},
        {"UTF-8 characters are taken whole",
         "[\xE3\x81\x82]\n\xE3\x81\x82=\xE3\x81\x84\n",
         CHARSET_UTF8,
         {{"\xE3\x81\x82", "\xE3\x81\x82", "\xE3\x81\x84"}}},
        {"a lead byte cut off at the end stays in bounds",
         "[S]\nx=\xE3\x81",
         CHARSET_UTF8,
         {{"S", "x", "\xE3\x81"}}},
        {"a backslash at the very end is harmless", "[S\\", CHARSET_SJIS, {{"S", "x", nullptr}}},
    };
    // A new CIni for each case keeps one case's table from leaking into the next.
    for (const ParseCase& c : cases) {
        CIni ini;
        ini.SetCharset(c.charset);
        ini.Parse(c.text);
        for (const Lookup& l : c.lookups) {
            const auto& table = ini.Table();
            auto section = table.find(l.section);
            // Presence is read from Table() directly. This tells an absent key apart from one
            // stored with an empty value, which GetString returns as "" rather than as the
            // default.
            const bool present = section != table.end() && section->second.count(l.key) != 0;
            if (!l.expected) {
                EXPECT_FALSE(present) << c.name << ": [" << l.section << "] " << l.key;
                continue;
            }
            EXPECT_TRUE(present) << c.name << ": [" << l.section << "] " << l.key;
            EXPECT_EQ(ini.GetString(l.section, l.key, "<default>"), l.expected) << c.name;
        }
    }
}

// Parse must clear the earlier table. Section A from the first text is gone after the second text,
// so GetString falls back to its default.
TEST(Ini, ParseReplacesTheWholeTable) {
    CIni ini;
    ini.Parse("[A]\nx=1\n");
    ini.Parse("[B]\ny=2\n");
    EXPECT_EQ(ini.GetString("A", "x", "gone"), "gone");
    EXPECT_EQ(ini.GetString("B", "y"), "2");
}

// Only a leading sign and digits are read. An empty value or absent key gives the default, -7
// here. A value with no digits, such as "abc" or "-", gives 0 and false. Values beyond int32
// clamp, so 2147483648 reads as 2147483647. GetBool is true exactly when the number is non-zero.
TEST(Ini, NumbersAndBooleansUseLeadingDigits) {
    struct Case {
        const char* value;  // nullptr: the key is absent
        std::int32_t asInt;
        bool asBool;
    } cases[] = {
        {"12abc", 12, true},
        {"abc", 0, false},
        {"", -7, true},  // empty reads as the default
        {nullptr, -7, true},
        {"-42", -42, true},
        {"+5", 5, true},
        {"0", 0, false},
        {"-", 0, false},
        {"99999999999", 2147483647, true},
        {"-99999999999", -2147483647 - 1, true},
        {"2147483648", 2147483647, true},
    };
    for (const Case& c : cases) {
        CIni ini;
        ini.Parse(c.value ? std::string("[S]\nv=") + c.value + "\n" : std::string("[S]\n"));
        const std::string label = c.value ? c.value : "(absent)";
        EXPECT_EQ(ini.GetInt("S", "v", -7), c.asInt) << label;
        EXPECT_EQ(ini.GetBool("S", "v", true), c.asBool) << label;
    }
    // A table that was never parsed answers every lookup with the built-in defaults: 0, false and
    // the empty string.
    CIni ini;
    EXPECT_EQ(ini.GetInt("S", "v"), 0);
    EXPECT_FALSE(ini.GetBool("S", "v"));
    EXPECT_EQ(ini.GetString("S", "v"), "");
}

}  // namespace
}  // namespace corvane
