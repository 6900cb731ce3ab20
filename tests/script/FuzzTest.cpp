/*
 * Fuzzes the script parser with fixture scripts that cover tags, labels, comments, control blocks,
 * line tags, text rules, Lua blocks and mixed byte encodings. Each fixture is either mutated at
 * random or cut at every length, then parsed as Shift_JIS and as UTF-8. CheckConsistent then
 * requires every block line, jump target and label index to lie within the parsed text, and every
 * message to start with its line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "ScriptTestSupport.h"

namespace corvane {
namespace {

// Scripts that use every construct of the language, to be mutated.
const char* const FIXTURES[] = {
    "*start\n[lyc id=bg file=\"bg 01\" 1]\n「こんにちは」[r]\n  \\  indented;comment\n"
    "[wait time=100]text@more\n/* block\ncomment */[jump label=*start]\n",
    "[if estimate=$a]A[elseif estimate=$b]B[else]C[/if]\n[loop estimate=$n]X[/loop]\n"
    "[if][loop][if]x[/if][/loop][else]y[/if]\n",
    "[&linetag allow=1 prefix=#]\n#msg Alice,Hi\nmsg Bob,Yo\n[&linetag allow=1]\ndup a,b,c\n"
    "[&scpsupport mode=add char=。 command=r][&scpsupport mode=add command=@]\n「あ」。\n「い」\n"
    "[&autoinsert target=lineend command=\"[p]\"][&autoinsert target=linehead command=\"[nm]\"]\n"
    "[&autoinsert target=blankline command=\"[cm]\"]\n\n「う」\n[&foo]\n",
    "[lua]\nlocal t = {1; 2} -- [x] // y\n[/lua]\n[lua script=\"x=1\"]\n"
    "[ch text=\"a\\\"b\nc\"]\r\n\x95\x5C[r]\x82\xA0\x81\x42\n\xE3\x80\x82\xF0\x9F\x98\x80\n",
};

// Brackets, markers, quotes, separators and line breaks, plus bytes that begin multibyte
// characters in Shift_JIS or UTF-8, so most edits touch the parser's decisions.
const char SYNTAX_BYTES[] = "[]@*\\\";/\n\r\t =,&#\x81\x95\xE3\xF0\xFF\x0B";

// Applies 1 to 8 random edits: overwrite a byte, insert a syntax byte, erase up to 4 bytes, copy
// up to 16 bytes of the text to another place, or cut the text at the chosen position.
std::string Mutate(std::string text, std::mt19937& random) {
    auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const std::size_t mutations = 1 + pick(8);
    for (std::size_t m = 0; m < mutations; ++m) {
        // An empty text takes its edits at 0; overwrite and erase skip it, and the copy takes an
        // empty substring.
        const std::size_t at = text.empty() ? 0 : pick(text.size());
        // sizeof - 1 leaves out the array's terminating NUL.
        const char syntax = SYNTAX_BYTES[pick(sizeof(SYNTAX_BYTES) - 1)];
        switch (pick(5)) {
            case 0:
                if (!text.empty()) text[at] = syntax;
                break;
            case 1:
                text.insert(at, 1, syntax);
                break;
            case 2:
                if (!text.empty()) text.erase(at, 1 + pick(4));
                break;
            case 3:
                text.insert(at, text.substr(pick(text.size() + 1), 1 + pick(16)));
                break;
            default:
                text.resize(at);
                break;
        }
    }
    return text;
}

// The parser must end on any bytes, never read past them (the test buffers have no
// terminator), and build blocks whose lines and jump targets lie inside the file.
void CheckConsistent(const std::string& text, const CParsedScript& script, int charset) {
    // A text with k line breaks has k + 1 lines, so a block on a last line without a break still
    // counts as inside.
    const auto lines = static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n') + 1);
    const auto blocks = static_cast<std::int32_t>(script.blocks.size());
    // A target is a decimal block index under SCRIPT_INDEX. Fewer than 10 digits keeps stoi within
    // int range, and the index may equal the block count, one past the last block.
    auto targetInside = [&](const CScriptBlock& block) {
        const std::string& index = block.GetParam(SCRIPT_INDEX);
        return !index.empty() && index.size() < 10 &&
               std::all_of(index.begin(), index.end(),
                           [](char c) { return c >= '0' && c <= '9'; }) &&
               std::stoi(index) <= blocks;
    };
    for (const auto& block : script.blocks) {
        const std::string& name = block->GetName();
        if (block->GetLine() == 0) {
            ASSERT_EQ(name, SCRIPT_GOTO) << "charset " << charset << " text: " << text;
            ASSERT_TRUE(targetInside(*block)) << text;
        } else {
            ASSERT_GE(block->GetLine(), 1) << text;
            ASSERT_LE(block->GetLine(), lines) << text;
        }
        if (name == "if" || name == "elseif" || name == "loop") {
            ASSERT_TRUE(targetInside(*block)) << text;
        }
    }
    for (const auto& [label, index] : script.labels) ASSERT_LE(index, blocks) << text;
    // Parser messages begin with their line in parentheses, as in "(2): ".
    for (const std::string& error : script.errors) ASSERT_EQ(error.front(), '(') << text;
}

// The fixed seed makes each run apply the same mutations, so a failure repeats.
TEST(ScriptFuzz, MutatedScriptsParseSafely) {
    const auto table = MakeTagTable("[msg]\n0=name\n1=text\n[dup]\n0=a\n1=a\n");
    std::mt19937 random(20261213);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const std::string text = Mutate(FIXTURES[iteration % std::size(FIXTURES)], random);
        for (int charset : {CHARSET_SJIS, CHARSET_UTF8}) {
            CheckConsistent(text, ParseScript(text, charset, table), charset);
            // An ASSERT inside CheckConsistent returns only from the helper; this check ends the
            // test at the first broken text.
            if (HasFatalFailure()) return;
        }
    }
}

// Cutting at every length ends texts inside tags, quotes, comments and multibyte characters; no
// tag table is given here, so line tags only produce messages.
TEST(ScriptFuzz, EveryPrefixOfTheFixturesParsesSafely) {
    for (const char* fixture : FIXTURES) {
        const std::string whole = fixture;
        for (std::size_t length = 0; length <= whole.size(); ++length) {
            const std::string text = whole.substr(0, length);
            for (int charset : {CHARSET_SJIS, CHARSET_UTF8}) {
                CheckConsistent(text, ParseScript(text, charset), charset);
                if (HasFatalFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace corvane
