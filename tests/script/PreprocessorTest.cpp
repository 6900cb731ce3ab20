/*
 * Checks the script parser by its dump, which lists the block count, then each block as index,
 * source line in parentheses, name and parameters, then the labels and the reported messages.
 * Structure cases parse without a line-tag table, and directive cases share the one built from
 * TAG_INI. Single tests cover the cap on inserted snippets and Shift_JIS input. RunStructures then
 * executes compiled blocks, so jump targets are checked by the branches they actually take.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ScriptTestSupport.h"
#include "encoding/Encoding.h"

namespace corvane {
namespace {

// msg maps fields 0 and 1 to name and text, while dup maps both to text, so "dup a,b" yields
// text="b". A line with more fields than its section lists, as in "msg A,B,C", is reported and
// dropped; fewer fields, as in "msg  Bob", are accepted.
const char* const TAG_INI = "[msg]\n0=name\n1=text\n[dup]\n0=text\n1=text\n";

// name only labels a failure; dump must match the listing exactly.
struct GoldenCase {
    const char* name;
    const char* script;
    const char* dump;
};

const GoldenCase STRUCTURE_CASES[] = {
    {"if, elseif and else", "[if estimate=$a]A[elseif estimate=$b]B[else]C[/if]",
     "blocks 7\n"
     "0 (1) if \\vindex=\"3\" estimate=\"$a\"\n"
     "1 (1) print data=\"A\"\n"
     "2 (0) \\vgoto \\vindex=\"7\"\n"
     "3 (1) elseif \\vindex=\"6\" estimate=\"$b\"\n"
     "4 (1) print data=\"B\"\n"
     "5 (0) \\vgoto \\vindex=\"7\"\n"
     "6 (1) print data=\"C\"\n"
     "labels 0\nmessages 0\n"},
    {"loop", "[loop estimate=$n]X[/loop]",
     "blocks 3\n"
     "0 (1) loop \\vindex=\"3\" estimate=\"$n\"\n"
     "1 (1) print data=\"X\"\n"
     "2 (0) \\vgoto \\vindex=\"0\"\n"
     "labels 0\nmessages 0\n"},
    {"if nested in a loop", "[loop][if]X[/if][/loop]",
     "blocks 4\n"
     "0 (1) loop \\vindex=\"4\"\n"
     "1 (1) if \\vindex=\"3\"\n"
     "2 (1) print data=\"X\"\n"
     "3 (0) \\vgoto \\vindex=\"0\"\n"
     "labels 0\nmessages 0\n"},
    {"elseif without if", "[elseif]",
     "blocks 0\nlabels 0\nmessages 1\n(1): elseif に対応する if が見つかりません。\n"},
    {"else without if", "\n[else]",
     "blocks 0\nlabels 0\nmessages 1\n(2): else に対応する if が見つかりません。\n"},
    {"/if without if", "[/if]",
     "blocks 0\nlabels 0\nmessages 1\n(1): /if に対応する if が見つかりません。\n"},
    {"/loop without loop", "[/loop]",
     "blocks 0\nlabels 0\nmessages 1\n(1): /loop に対応する loop が見つかりません。\n"},
    {"elseif after else", "[if][else][elseif]X[/if]",
     "blocks 3\n"
     "0 (1) if \\vindex=\"2\"\n"
     "1 (0) \\vgoto \\vindex=\"3\"\n"
     "2 (1) print data=\"X\"\n"
     "labels 0\nmessages 1\n(1): else の次に elseif がきています。\n"},
    {"else after else", "[if][else][else][/if]",
     "blocks 2\n"
     "0 (1) if \\vindex=\"2\"\n"
     "1 (0) \\vgoto \\vindex=\"2\"\n"
     "labels 0\nmessages 1\n(1): else の次に else がきています。\n"},
    // Open structures jump to the end of the file rather than to its first block.
    {"if and loop left open", "[if estimate=0]「A」\n[else]「B」\n[loop]「C」",
     "blocks 6\n"
     "0 (1) if \\vindex=\"3\" estimate=\"0\"\n"
     "1 (1) print data=\"「A」\"\n"
     "2 (0) \\vgoto \\vindex=\"6\"\n"
     "3 (2) print data=\"「B」\"\n"
     "4 (3) loop \\vindex=\"6\"\n"
     "5 (3) print data=\"「C」\"\n"
     "labels 0\nmessages 2\n"
     "(1): if に対応する /if が見つかりません。\n"
     "(3): loop に対応する /loop が見つかりません。\n"},
};

// Directives start with [& and leave no block of their own. With line tags off, stop stays text
// while *label still becomes a label at block index 1. A per-character entry without char covers
// other line endings, a line ending in a tag gets no insertion, and a bare [&scpsupport] clears
// all entries. An autoinsert without a command clears its target. Inserted text takes the line it
// is inserted at and triggers no further insertion, though a directive inside it still runs.
const GoldenCase DIRECTIVE_CASES[] = {
    {"unknown directive", "[&foo x=1]",
     "blocks 0\nlabels 0\nmessages 1\n(1): 未知のプリプロセッサ &foo "
     "が見つかりました。無視されます。\n"},
    {"line tags only with the prefix", "[&linetag allow=1 prefix=#]\n#msg Alice,Hi\nmsg Bob,Yo",
     "blocks 2\n"
     "0 (2) msg name=\"Alice\" text=\"Hi\"\n"
     "1 (3) print data=\"msg Bob,Yo\"\n"
     "labels 0\nmessages 0\n"},
    {"line tags off", "[&linetag allow=0]\nstop\n*label",
     "blocks 1\n0 (2) print data=\"stop\"\nlabels 1\n*label 1\nmessages 0\n"},
    {"allow without prefix goes back to bare words",
     "[&linetag allow=1 prefix=#]\n"
     "[&linetag allow=1]\nstop\n#x",
     "blocks 2\n0 (3) stop\n1 (4) print data=\"#x\"\nlabels 0\nmessages 0\n"},
    {"line tags through the table", "msg Alice,Hello\nmsg A,B,C\nfoo x\nstop\ndup a,b\nmsg  Bob",
     "blocks 4\n"
     "0 (1) msg name=\"Alice\" text=\"Hello\"\n"
     "1 (4) stop\n"
     "2 (5) dup text=\"b\"\n"
     "3 (6) msg name=\"Bob\"\n"
     "labels 0\nmessages 2\n"
     "(2): "
     "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか"
     "、"
     "不足しているため、無視されます。\n"
     "(3): "
     "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか"
     "、"
     "不足しているため、無視されます。\n"},
    {"a line tag may be a structure", "[&linetag allow=1 prefix=#]\n#if\n「a」\n#/if\n",
     "blocks 2\n0 (2) if \\vindex=\"2\"\n1 (3) print data=\"「a」\"\nlabels 0\nmessages 0\n"},
    // The per-character entries match whole characters: 、 and 。 share their first two bytes.
    {"insertion by the last character",
     "[&scpsupport mode=add char=。 command=r]"
     "[&scpsupport mode=add command=@]\n"
     "「あ」。\n「い」、\n「う」[l]\n[&scpsupport]\n「え」。\n",
     "blocks 7\n"
     "0 (2) print data=\"「あ」。\"\n"
     "1 (2) r\n"
     "2 (3) print data=\"「い」、\"\n"
     "3 (3) @\n"
     "4 (4) print data=\"「う」\"\n"
     "5 (4) l\n"
     "6 (6) print data=\"「え」。\"\n"
     "labels 0\nmessages 0\n"},
    {"insertions accumulate; a bad mode is reported",
     "[&scpsupport mode=add char=。 command=r][&scpsupport mode=addsp char=。 command=@x]"
     "[&scpsupport mode=oops]\n「あ」。\n",
     "blocks 3\n0 (2) print data=\"「あ」。\"\n1 (2) r\n2 (2) @\n"
     "labels 0\nmessages 1\n(1): &scpsupport modeパラメータが不正です。\n"},
    {"line end snippet after the per-character entry",
     "[&autoinsert target=lineend command=\"[p]\"][&scpsupport mode=add char=。 command=r]\n"
     "「あ」。\n",
     "blocks 3\n0 (2) print data=\"「あ」。\"\n1 (2) r\n2 (2) p\nlabels 0\nmessages 0\n"},
    {"line head and blank line snippets",
     "[&autoinsert target=linehead command=\"[nm]\"][&autoinsert target=blankline command=@]\n"
     "「a」\n\n[&autoinsert target=linehead][&autoinsert target=other command=x]\n「b」",
     "blocks 4\n0 (2) nm\n1 (2) print data=\"「a」\"\n2 (3) @\n3 (5) print data=\"「b」\"\n"
     "labels 0\nmessages 0\n"},
    {"snippets do not nest and keep the line count",
     "[&autoinsert target=lineend command=\"「x」\n\"]\n「a」\n「b」\n[p]",
     "blocks 5\n"
     "0 (3) print data=\"「a」\"\n"
     "1 (3) print data=\"「x」\"\n"
     "2 (4) print data=\"「b」\"\n"
     "3 (4) print data=\"「x」\"\n"
     "4 (5) p\n"
     "labels 0\nmessages 0\n"},
    {"every block of a snippet carries the line it is inserted at",
     "[&autoinsert target=lineend command=\"[p]\n\n[r]\"]\n「a」\n",
     "blocks 3\n0 (4) print data=\"「a」\"\n1 (4) p\n2 (4) r\nlabels 0\nmessages 0\n"},
    {"a snippet may replace itself",
     "[&autoinsert target=lineend command=\"[&autoinsert target=lineend command=@]\"]\n"
     "「a」\n「b」\n",
     "blocks 3\n0 (2) print data=\"「a」\"\n1 (3) print data=\"「b」\"\n2 (3) @\n"
     "labels 0\nmessages 0\n"},
    {"a per-character snippet may extend itself",
     "[&scpsupport mode=add command=\"&scpsupport mode=add command=long-enough-to-move-the-text\"]"
     "\n「a」\n「b」\n「c」\n",
     "blocks 6\n0 (2) print data=\"「a」\"\n"
     "1 (3) print data=\"「b」\"\n2 (3) long-enough-to-move-the-text\n"
     "3 (4) print data=\"「c」\"\n4 (4) long-enough-to-move-the-text\n"
     "5 (4) long-enough-to-move-the-text\n"
     "labels 0\nmessages 0\n"},
    {"lua with a script parameter captures nothing", "[lua script=\"x=1\"]\n「a」\n[/lua]",
     "blocks 3\n0 (1) lua script=\"x=1\"\n1 (2) print data=\"「a」\"\n2 (3) /lua\n"
     "labels 0\nmessages 0\n"},
    {"lua without its closing tag", "[lua]\n「a」\n[lua]",
     "blocks 3\n0 (1) lua\n1 (2) print data=\"「a」\"\n2 (3) lua\n"
     "labels 0\nmessages 2\n(1): lua に対応する /lua が見つかりません。\n"
     "(3): lua に対応する /lua が見つかりません。\n"},
};

// Structures need no table, so the default UTF-8 parse without one is used.
TEST(ScriptPreprocessor, CompilesStructures) {
    for (const GoldenCase& c : STRUCTURE_CASES) {
        EXPECT_EQ(DumpOf(c.script), c.dump) << c.name;
    }
}

// In the self-extending case each insertion of the first entry adds another entry, so the second
// text line gets one long command and the third gets two.
TEST(ScriptPreprocessor, RunsDirectives) {
    const auto table = MakeTagTable(TAG_INI);
    for (const GoldenCase& c : DIRECTIVE_CASES) {
        EXPECT_EQ(DumpOf(c.script, CHARSET_UTF8, table), c.dump) << c.name;
    }
}

// With no table at all the message differs from the missing-entry one; the line tag is dropped
// while stop still becomes a block.
TEST(ScriptPreprocessor, LineTagsWithoutATable) {
    EXPECT_EQ(DumpOf("msg Alice,Hello\nstop"),
              "blocks 1\n0 (2) stop\nlabels 0\nmessages 1\n(1): "
              "スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、"
              "無視されます。\n");
}

// A huge snippet repeated on every line stops being inserted once the file's budget is spent.
TEST(ScriptPreprocessor, SnippetInsertionIsBounded) {
    const std::string padding(64 << 10, 'x');
    std::string text = "[&autoinsert target=lineend command=\"[p]/*" + padding + "*/\"]\n";
    const int lines = 40;
    for (int i = 0; i < lines; ++i) text += "「a」\n";
    const CParsedScript script = ParseScript(text);
    int inserted = 0, printed = 0;
    for (const auto& block : script.blocks) {
        inserted += block->GetName() == "p";
        printed += block->GetName() == "print";
    }
    // Every text line still prints; only the insertions stop.
    EXPECT_EQ(printed, lines);
    EXPECT_GT(inserted, 0);
    EXPECT_LT(inserted, lines);
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0], "(" + std::to_string(inserted + 2) +
                                    "): 自動挿入されるスクリプトが多すぎるため、"
                                    "これ以降は挿入されません。");
}

// Shift_JIS scripts get their messages and per-character keys in Shift_JIS.
TEST(ScriptPreprocessor, ShiftJisScripts) {
    const CParsedScript script = ParseScript(
        "[&scpsupport mode=add char=\x81\x42 command=r]\n\x82\xA0\x81\x42\n\x82\xA0\x81\x41\n[&x]",
        CHARSET_SJIS);
    ASSERT_EQ(script.blocks.size(), 3u);
    EXPECT_EQ(script.blocks[1]->GetName(), "r");
    EXPECT_EQ(script.blocks[2]->GetParam("data"), "\x82\xA0\x81\x41");
    std::string message;
    // The expected message is written in UTF-8 and converted to Shift_JIS; the test requires a
    // false return before comparing.
    ASSERT_FALSE(ConvertText("(4): 未知のプリプロセッサ &x が見つかりました。無視されます。",
                             ENCODING::UTF8, ENCODING::SJIS, message));
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0], message);
}

// Runs compiled blocks as the engine treats structures: if, elseif and loop go to their target
// when their condition is false, the internal jump always goes. A condition names a counter that
// is true (and counts down) while it is above 0.
std::string RunStructures(const CParsedScript& script, std::map<std::string, int> counters) {
    std::string printed;
    std::size_t index = 0;
    // Past 1000 executed blocks the run counts as endless and is marked "<no end>", so a wrong
    // backward jump fails the case instead of hanging.
    for (int steps = 0; index < script.blocks.size(); ++steps) {
        if (steps > 1000) return printed + "<no end>";
        const CScriptBlock& block = *script.blocks[index];
        const std::string& name = block.GetName();
        bool jump = name == SCRIPT_GOTO;
        if (name == "if" || name == "elseif" || name == "loop") {
            // operator[] creates a missing counter at 0, so a condition with no estimate or an
            // unknown name is false and jumps.
            int& counter = counters[block.GetParam("estimate")];
            jump = counter <= 0;
            if (!jump) --counter;
        }
        if (name == "print") printed += block.GetParam("data");
        // "0" is prepended so a block without \vindex parses as 0 instead of making stoul throw; a
        // target equal to the block count ends the run.
        index = jump ? std::stoul("0" + block.GetParam(SCRIPT_INDEX)) : index + 1;
    }
    return printed;
}

// In the loop case with n=3 and a=1, pass one prints XY (n=2, a=0), passes two and three print X,
// then n is 0 and the loop exits to Z: XYXXZ. A loop left open has no jump back, so with n=2 its
// body runs once.
TEST(ScriptPreprocessor, CompiledStructuresRunTheRightBranches) {
    const struct {
        const char* script;
        std::map<std::string, int> counters;
        const char* printed;
    } cases[] = {
        {"[if estimate=a]A[elseif estimate=b]B[else]C[/if]D", {{"a", 1}}, "AD"},
        {"[if estimate=a]A[elseif estimate=b]B[else]C[/if]D", {{"b", 1}}, "BD"},
        {"[if estimate=a]A[elseif estimate=b]B[else]C[/if]D", {}, "CD"},
        {"[if estimate=a][else]C[/if]D", {{"a", 1}}, "D"},
        {"[if estimate=a][else]C[/if]D", {}, "CD"},
        {"[if estimate=a]A[else][if estimate=b]B[else]C[/if][/if]E", {{"b", 1}}, "BE"},
        {"[if estimate=a]A[else][if estimate=b]B[else]C[/if][/if]E", {}, "CE"},
        {"[loop estimate=n]X[if estimate=a]Y[/if][/loop]Z", {{"n", 3}, {"a", 1}}, "XYXXZ"},
        {"[loop estimate=n]X[loop estimate=m]Y[/loop][/loop]", {{"n", 2}, {"m", 3}}, "XYYYX"},
        {"[if estimate=a]A", {}, ""},
        {"[if estimate=a]A[elseif estimate=b]B", {}, ""},
        {"[loop estimate=n]X", {{"n", 2}}, "X"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunStructures(ParseScript(c.script), c.counters), c.printed) << c.script;
    }
}

}  // namespace
}  // namespace corvane
