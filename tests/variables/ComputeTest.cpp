#include <gtest/gtest.h>

#include <string>

#include "encoding/Charset.h"
#include "variables/Compute.h"

namespace corvane {
namespace {

class ComputeTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.AddQuoteCharacter('\'');
        store.SetInt("a", 5);
        store.SetInt("i", 2);
        store.SetInt("zero", 0);
        store.SetInt("min", -2147483647 - 1);
        store.SetString("name", "abc");
        store.SetString("v.2", "two");
        store.SetString("v.3.x", "three");
        store.SetString("expr", "a*2");
    }

    CCompute store;
};

TEST_F(ComputeTest, EvaluatesExpressions) {
    struct Case {
        std::string expression;
        std::string result;
    } cases[] = {
        // Precedence and associativity.
        {"10-3-2", "5"},
        {"2+3*4", "14"},
        {"(2+3)*4", "20"},
        {"2*3+4*5", "26"},
        {"1+2<4 == 1", "1"},
        {"1 || 0 && 0", "1"},
        {"8/2/2", "2"},
        {" \t2\r\n+ 3 ", "5"},
        // Division truncates toward zero; the remainder takes the dividend's sign.
        {"7/-2", "-3"},
        {"7%-2", "1"},
        {"-7%2", "-1"},
        {"1/0", ""},
        {"1%0", ""},
        {"1/zero", ""},
        // Wrapping 32-bit arithmetic, also where the result does not fit.
        {"2147483647+1", "-2147483648"},
        {"0-min", "-2147483648"},
        {"min-1", "2147483647"},
        {"min*-1", "-2147483648"},
        {"65536*65536", "0"},
        {"min/-1", "-2147483648"},
        {"min%-1", "0"},
        // Literals: hexadecimal, unary signs, saturation at the int32 maximum.
        {"0x1F", "31"},
        {"0XfF+1", "256"},
        {"-5+a", "0"},
        {"+5", "5"},
        {"3*-2", "-6"},
        {"3- -2", "5"},
        {"-2147483648", "-2147483647"},
        {"0xFFFFFFFF", "2147483647"},
        {"99999999999", "2147483647"},
        {"3*/2", ""},
        // Strings: concatenation unless both sides are numeric, comparisons.
        {"'ab'+1", "ab1"},
        {"'12'+1", "13"},
        {"'0x10'+1", "17"},
        {"name+'d'", "abcd"},
        {"'ab'-1", "-1"},
        {"'1'==1", "1"},
        {"'01'==1", "0"},
        {"'01'<2", "1"},
        {"'abc'!=name", "0"},
        {"'it\\'s'", "it's"},
        {"'a\\\\b'", "a\\b"},
        {"'abc", ""},
        {"1 'abc", "1"},
        {"''", ""},
        // Unary minus only applies to literals.
        {"-a", ""},
        {"-(1)", ""},
        {"0-a", "-5"},
        // Operands must alternate with operators.
        {"a b", ""},
        {"1 2", ""},
        {"2(3)", ""},
        {"12abc", ""},
        {"1 +", ""},
        {"", ""},
        {"()", ""},
        {"1) + 2", "1"},
        {"(1", "1"},
        // Single !, =, & and | belong to names; quotes may not.
        {"a=1", "0"},
        {"a!", "0"},
        {"na'me", ""},
        // Names with parenthesised parts spliced in.
        {"v.(i)", "two"},
        {"v.(i+1).x", "three"},
        {"v.(1/0)", ""},
        {"(a)", "5"},
        {"((a+1)*2)", "12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.Evaluate(c.expression), c.result) << c.expression;
    }
}

TEST_F(ComputeTest, UndefinedNamesBecomeZeroWithoutChangingStoredOnes) {
    EXPECT_EQ(store.Evaluate("x+1"), "1");
    ASSERT_NE(store.Find("x"), nullptr);
    EXPECT_EQ(store.GetString("x"), "0");
    EXPECT_FALSE(store.Find("x")->IsString());

    EXPECT_EQ(store.Evaluate("a*2+name"), "10abc");
    EXPECT_EQ(store.GetInt("a"), 5);
    EXPECT_EQ(store.GetString("name"), "abc");
}

TEST_F(ComputeTest, StringLiteralsStepOverMultibyteCharacters) {
    // 0x95 0x5C is one Shift_JIS character whose second byte is a backslash.
    const std::string literal = "'\x95\x5C'";
    store.SetEncoding(CHARSET_SJIS);
    EXPECT_EQ(store.Evaluate(literal), "\x95\x5C");
    // In UTF-8 the same bytes are a stray byte and an escaped quote: unterminated.
    store.SetEncoding(CHARSET_UTF8);
    EXPECT_EQ(store.Evaluate(literal), "");
    EXPECT_EQ(store.Evaluate("'\xE3\x81\x82'+1"),
              "\xE3\x81\x82"
              "1");
    // A lead byte at the very end never reads past the text.
    EXPECT_EQ(store.Evaluate("'\xE3"), "");
}

TEST_F(ComputeTest, NamesStepOverMultibyteCharacters) {
    // 0x83 0x7C is one Shift_JIS character; its second byte is "|".
    store.SetInt("\x83\x7C", 1);
    const std::string expression = "\x83\x7C||0";
    store.SetEncoding(CHARSET_SJIS);
    EXPECT_EQ(store.Evaluate(expression), "1");
    EXPECT_EQ(store.Evaluate("v.(\x83\x7C+1)"), "two");
    // In UTF-8 the byte 0x83 stands alone, so the name ends before "||".
    store.SetEncoding(CHARSET_UTF8);
    EXPECT_EQ(store.Evaluate(expression), "0");
}

TEST_F(ComputeTest, NestingIsBounded) {
    const int limit = CCompute::MAX_NESTING;
    auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
    EXPECT_EQ(store.Evaluate(nested(limit)), "1");
    EXPECT_EQ(store.Evaluate(nested(limit + 1)), "");
    EXPECT_EQ(store.Evaluate(std::string(100000, '(')), "");
    EXPECT_EQ(store.Evaluate(std::string(100000, '(') + "1"), "");

    std::string spliced = "v";
    for (int i = 0; i <= limit; ++i) spliced += ".(0";
    spliced += std::string(limit + 1, ')');
    EXPECT_EQ(store.Evaluate(spliced), "");

    // Text that a variable holds is bounded the same way when evaluated again.
    store.SetString("typed", std::string(100000, '('));
    EXPECT_EQ(store.ExpandParameter("$$typed"), "");
    EXPECT_EQ(store.Evaluate("2+3"), "5") << "the store recovers after a failed evaluation";
}

TEST_F(ComputeTest, ExpandParameterEvaluatesOncePerDollar) {
    struct Case {
        std::string value;
        std::string result;
    } cases[] = {
        {"a+1", "a+1"},    // no "$": passed as written
        {"$a+1", "6"},     //
        {"$expr", "a*2"},  // the variable's text
        {"$$expr", "10"},  // that text evaluated again
        {"$", ""},         //
        {"$$$", ""},       //
        {"$'x'+name", "xabc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.ExpandParameter(c.value), c.result) << c.value;
    }
}

}  // namespace
}  // namespace corvane
