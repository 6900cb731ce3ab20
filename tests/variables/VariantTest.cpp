/*
 * Pins down how a CVariant cell converts between its string and integer kinds and when a string
 * counts as numeric. It also covers how a CVariables table reads absent names and erases a name
 * together with its dotted children. Each check builds a fresh cell or table, so no state carries
 * from case to case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "variables/Variables.h"
#include "variables/Variant.h"

namespace corvane {
namespace {

// Each row gives the text, what GetInt yields and whether IsNumeric holds. A 0x or 0X prefix reads
// as hex, and a lone "-" or "0x" is numeric zero. A leading plus or space, or trailing text, still
// yields the leading number, but the cell is not numeric. Magnitudes up to 4294967295 keep their
// low 32 bits, so 2147483648 reads as -2147483648 and -4294967295 as 1.
TEST(Variant, StringCellsReadAsNumbers) {
    struct Case {
        std::string text;
        std::int32_t number;
        bool numeric;
    } cases[] = {
        {"0x1F", 31, true},
        {"0XfF", 255, true},
        {"1F", 1, false},
        {"+5", 5, false},
        {" 5", 5, false},
        {"-5", -5, true},
        {"-", 0, true},
        {"0x", 0, true},
        {"-0x10", 0, false},
        {"1.5", 1, false},
        {"", 0, false},
        {"abc", 0, false},
        {"  -12abc", -12, false},
        {"2147483648", -2147483647 - 1, true},
        {"4294967295", -1, true},
        // Beyond 32 bits the conversion saturates, whatever the platform's long is.
        {"4294967296", -1, true},
        {"99999999999999999999", -1, true},
        {"0x100000000", -1, true},
        {"-4294967295", 1, true},
        {"-4294967296", -1, true},
    };
    for (const Case& c : cases) {
        CVariant cell;
        cell.SetString(c.text);
        EXPECT_EQ(cell.GetInt(), c.number) << '"' << c.text << '"';
        EXPECT_EQ(cell.IsNumeric(), c.numeric) << '"' << c.text << '"';
        EXPECT_TRUE(cell.IsString()) << '"' << c.text << '"';
        // The text is kept exactly as set, whether or not it parsed.
        EXPECT_EQ(cell.GetString(), c.text);
    }
}

// A default cell is not a string and reads "0". Each Set replaces the other kind's cached form, so
// "abc" after "12" reads 0, and SetInt(7) after a string reads back "7" and is no longer a string.
TEST(Variant, ConvertsBetweenKindsAndDropsStaleCaches) {
    CVariant cell;
    EXPECT_FALSE(cell.IsString());
    EXPECT_EQ(cell.GetString(), "0");

    cell.SetInt(5);
    EXPECT_EQ(cell.GetString(), "5");
    cell.SetInt(-2147483647 - 1);
    EXPECT_EQ(cell.GetString(), "-2147483648");

    cell.SetString("12");
    EXPECT_EQ(cell.GetInt(), 12);
    cell.SetString("abc");
    EXPECT_EQ(cell.GetInt(), 0);
    cell.SetInt(7);
    EXPECT_FALSE(cell.IsString());
    EXPECT_EQ(cell.GetString(), "7");
}

// EqualsInt holds only when the string is numeric and its value matches, so "5a" fails against 5
// while "05" and "0x5" pass.
TEST(Variant, EqualsIntNeedsANumericCell) {
    struct Case {
        std::string text;
        std::int32_t number;
        bool equal;
    } cases[] = {
        {"5", 5, true}, {"05", 5, true}, {"0x5", 5, true}, {"abc", 0, false}, {"5a", 5, false},
    };
    for (const Case& c : cases) {
        CVariant cell;
        cell.SetString(c.text);
        EXPECT_EQ(cell.EqualsInt(c.number), c.equal) << '"' << c.text << '"';
    }
    CVariant number;
    number.SetInt(3);
    EXPECT_TRUE(number.EqualsInt(3));
    EXPECT_FALSE(number.EqualsInt(4));
}

// An absent name reads as an empty string, unlike a default CVariant, whose string is "0".
TEST(Variables, AbsentNamesReadAsZeroAndEmpty) {
    CVariables table;
    EXPECT_EQ(table.Find("x"), nullptr);
    EXPECT_EQ(table.GetInt("x"), 0);
    EXPECT_EQ(table.GetString("x"), "");
    table.SetInt("x", 5);
    EXPECT_EQ(table.GetString("x"), "5");
    table.SetString("x", "abc");
    EXPECT_EQ(table.GetInt("x"), 0);
}

// The first Erase removes only the entry named exactly "a". Once that is gone, Erase("a") removes
// the names that start with "a." and leaves "ab" and "a-b". Erase("") then removes every remaining
// entry.
TEST(Variables, EraseRemovesTheExactNameBeforeAnyChildren) {
    CVariables table;
    for (const char* name : {"a", "a.size", "a.0", "a.1", "ab", "a-b", "b"}) table.SetInt(name, 1);

    table.Erase("a");
    EXPECT_EQ(table.Find("a"), nullptr);
    EXPECT_NE(table.Find("a.size"), nullptr) << "children stay while the exact name exists";

    table.Erase("a");
    for (const char* name : {"a.size", "a.0", "a.1"}) EXPECT_EQ(table.Find(name), nullptr) << name;
    for (const char* name : {"ab", "a-b", "b"}) EXPECT_NE(table.Find(name), nullptr) << name;

    table.Erase("");
    EXPECT_TRUE(table.Entries().empty());
}

}  // namespace
}  // namespace corvane
