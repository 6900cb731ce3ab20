/*
 * Golden tests of the script parser. Each case parses a script in one charset and compares a dump
 * of its blocks, labels and messages. A block line shows its index, its line in parentheses, its
 * name and its parameters sorted by key, and a label shows the index of the block it points to.
 * Further tests check line numbers across constructs, and check that a subclass with its own
 * brackets, markers, comments and escape reports through the same hooks in source order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ScriptTestSupport.h"

namespace corvane {
namespace {

using namespace std::string_view_literals;

// The script is a string_view, so a case can hold a NUL inside its text.
struct GoldenCase {
    const char* name;
    int charset;
    std::string_view script;
    const char* dump;
};

// How the tag language reads: each script against the dump of its blocks, labels and messages.
const GoldenCase LEXICAL_CASES[] = {
    {"positional parameters, quotes removed", CHARSET_UTF8, R"([lyc id=bg file="text" 1])",
     "blocks 1\n"
     "0 (1) lyc 0=\"1\" file=\"text\" id=\"bg\"\n"
     "labels 0\nmessages 0\n"},
    {"text between tags and @", CHARSET_UTF8, "[wait time=100]text@more",
     "blocks 4\n"
     "0 (1) wait time=\"100\"\n"
     "1 (1) print data=\"text\"\n"
     "2 (1) @\n"
     "3 (1) print data=\"more\"\n"
     "labels 0\nmessages 0\n"},
    {"indented text keeps escaped brackets", CHARSET_UTF8, R"( Hello\[world\])",
     "blocks 1\n0 (1) print data=\"Hello[world]\"\nlabels 0\nmessages 0\n"},
    {"a word in the first column is a line tag", CHARSET_UTF8, R"(Hello\[world\])",
     "blocks 1\n0 (1) Hello[world]\nlabels 0\nmessages 0\n"},
    {"only spaces before an escaped space go", CHARSET_UTF8, R"(  \  indented)",
     "blocks 1\n0 (1) print data=\"  indented\"\nlabels 0\nmessages 0\n"},
    {"text after a tag keeps trailing spaces", CHARSET_UTF8, "[p]  「a」  ",
     "blocks 2\n0 (1) p\n1 (1) print data=\"「a」  \"\nlabels 0\nmessages 0\n"},
    {"a semicolon ends a value and comments out the line", CHARSET_UTF8,
     "[wait time=1;comment ]\n]", "blocks 1\n0 (2) wait time=\"1\"\nlabels 0\nmessages 0\n"},
    {"comments in text unless escaped", CHARSET_UTF8, "「a」;c\n「b//c」\n「d\\;e」/*x*/「f」\t",
     "blocks 3\n"
     "0 (1) print data=\"「a」\"\n"
     "1 (2) print data=\"「b\"\n"
     "2 (3) print data=\"「d;e」「f」\"\n"
     "labels 0\nmessages 0\n"},
    {"labels only in the first column after tabs", CHARSET_UTF8,
     "[p]\n*start\n[jump]\n  *start\n\t*tab\n*start\n[q]",
     "blocks 4\n"
     "0 (1) p\n"
     "1 (3) jump\n"
     "2 (4) print data=\"*start\"\n"
     "3 (7) q\n"
     "labels 2\n*start 3\n*tab 3\n"
     "messages 0\n"},
    {"a tag over three lines takes the line of its bracket", CHARSET_UTF8, "[lyc\nid=bg\nfile=x]",
     "blocks 1\n0 (3) lyc file=\"x\" id=\"bg\"\nlabels 0\nmessages 0\n"},
    {"lua code kept verbatim", CHARSET_UTF8, "[lua]\nlocal t = {1; 2} -- [x] // y\n[/lua][p]",
     "blocks 2\n"
     "0 (3) lua script=\"\\nlocal t = {1; 2} -- [x] // y\\n\"\n"
     "1 (3) p\n"
     "labels 0\nmessages 0\n"},
    {"Shift_JIS trailing byte 0x5C is no escape", CHARSET_SJIS, "\x95\x5C[r]",
     "blocks 2\n0 (1) print data=\"\x95\x5C\"\n1 (1) r\nlabels 0\nmessages 0\n"},
    {"the same bytes in UTF-8 escape the bracket", CHARSET_UTF8, "\x95\x5C[r]",
     "blocks 1\n0 (1) print data=\"\x95[r]\"\nlabels 0\nmessages 0\n"},
    {"CR is cut out of text", CHARSET_UTF8, "[p]\r\n「a」\r\n[q]",
     "blocks 3\n0 (1) p\n1 (2) print data=\"「a」\"\n2 (3) q\nlabels 0\nmessages 0\n"},
    {"an escaped line break continues the text", CHARSET_UTF8, "「a\\\nb」",
     "blocks 1\n0 (2) print data=\"「a\\nb」\"\nlabels 0\nmessages 0\n"},
    {"quoted value with an escaped quote over two lines", CHARSET_UTF8,
     "[ch text=\"a\\\"b\nc\" x = y]",
     "blocks 1\n0 (2) ch text=\"a\\\"b\\nc\" x=\"y\"\nlabels 0\nmessages 0\n"},
    {"repeated key and positional count", CHARSET_UTF8, "[p a=1 a=2 x y]",
     "blocks 1\n0 (1) p 0=\"x\" 1=\"y\" a=\"2\"\nlabels 0\nmessages 0\n"},
    {"unterminated quote swallows the rest, named by its line", CHARSET_UTF8, "[p]\n[q a=\"1]\n[r]",
     "blocks 1\n0 (1) p\nlabels 0\nmessages 1\n"
     "(2): \\\" に対応する \\\" が見つかりません。ファイルの終わりまでが無視されます。\n"},
    {"unclosed tag at the end, named by its line", CHARSET_UTF8, "[p]\n[q\na=1",
     "blocks 1\n0 (1) p\nlabels 0\nmessages 1\n"
     "(2): [q に対応する ] が見つかりません。ファイルの終わりまでが無視されます。\n"},
    {"a stray Latin-1 byte keeps the quote and bracket after it", CHARSET_UTF8,
     "[p a=\"caf\xE9\"][q]\xE9\n[r]",
     "blocks 4\n0 (1) p a=\"caf\xE9\"\n1 (1) q\n2 (1) print data=\"\xE9\"\n3 (2) r\n"
     "labels 0\nmessages 0\n"},
    {"empty tags produce nothing", CHARSET_UTF8, "[][ ]@",
     "blocks 1\n0 (1) @\nlabels 0\nmessages 0\n"},
    {"block comment over lines", CHARSET_UTF8, "/* a\nb */[p]",
     "blocks 1\n0 (2) p\nlabels 0\nmessages 0\n"},
    {"the text ends at its first NUL", CHARSET_UTF8, "[p]\0[q]"sv,
     "blocks 1\n0 (1) p\nlabels 0\nmessages 0\n"},
    // Nothing at the end of the text makes a scan step past it.
    {"trailing backslash in text", CHARSET_UTF8, "「a\\",
     "blocks 1\n0 (1) print data=\"「a\"\nlabels 0\nmessages 0\n"},
    {"lone backslash", CHARSET_UTF8, "\\",
     "blocks 1\n0 (1) print data=\"\"\nlabels 0\nmessages 0\n"},
    {"trailing backslash in a tag", CHARSET_UTF8, "[p a=\\",
     "blocks 0\nlabels 0\nmessages 1\n"
     "(1): [p に対応する ] が見つかりません。ファイルの終わりまでが無視されます。\n"},
    {"trailing backslash in a quoted value", CHARSET_UTF8, "[p a=\"\\",
     "blocks 0\nlabels 0\nmessages 1\n"
     "(1): \\\" に対応する \\\" が見つかりません。ファイルの終わりまでが無視されます。\n"},
    {"trailing backslash in a line command", CHARSET_UTF8, "p a\\",
     "blocks 0\nlabels 0\nmessages 1\n(1): "
     "スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。"
     "\n"},
    {"cut-off UTF-8 character", CHARSET_UTF8, "「a\xE3\x81",
     "blocks 1\n0 (1) print data=\"「a\xE3\x81\"\nlabels 0\nmessages 0\n"},
    {"UTF-8 bytes 0xF8-0xFF", CHARSET_UTF8, "\xF8\xFF[p]\xFF",
     "blocks 3\n0 (1) print data=\"\xF8\xFF\"\n1 (1) p\n2 (1) print data=\"\xFF\"\n"
     "labels 0\nmessages 0\n"},
    {"cut-off Shift_JIS character", CHARSET_SJIS, "[p]\x81",
     "blocks 2\n0 (1) p\n1 (1) print data=\"\x81\"\nlabels 0\nmessages 0\n"},
    {"unclosed block comment", CHARSET_UTF8, "[p]\n/* \xE3",
     "blocks 1\n0 (1) p\nlabels 0\nmessages 1\n"
     "(2): /* に対応する */ が見つかりません。ファイルの終わりまでが無視されます。\n"},
    {"label on the last line", CHARSET_UTF8, "[p]\n*end",
     "blocks 1\n0 (1) p\nlabels 1\n*end 1\nmessages 0\n"},
};

// Runs every case and names it on failure.
TEST(ScriptParser, ReadsTheTagLanguage) {
    for (const GoldenCase& c : LEXICAL_CASES) {
        EXPECT_EQ(DumpOf(c.script, c.charset), c.dump) << c.name;
    }
}

// Blank lines and text lines are told apart by what precedes the line break.
TEST(ScriptParser, CountsLinesAcrossEveryConstruct) {
    const CParsedScript script = ParseScript(
        "\n"                // 1 blank
        "[a x=\"1\n2\"]\n"  // 2-3 tag with a quoted line break
        "/*\n*/「b」\n"     // 4-5 comment, then text
        "*label ;c\n"       // 6
        "c 1,2\r\n"         // 7 line tag (dropped: no table)
        "\t@\n");           // 8
    ASSERT_EQ(script.blocks.size(), 3u);
    EXPECT_EQ(script.blocks[0]->GetLine(), 3);
    EXPECT_EQ(script.blocks[1]->GetLine(), 5);
    EXPECT_EQ(script.blocks[2]->GetLine(), 8);
    EXPECT_EQ(script.labels.at("label"), 2);
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0].substr(0, 5), "(7): ");
}

// The scanner takes its syntax from its configuration: a parser with other brackets, markers and
// escape reports through the same hooks, in source order.
class CRecordingParser : public CScriptParser {
public:
    // Sets up a syntax unlike the default: ! as a one-character tag, % before line commands, <> as
    // tag brackets, # and (* *) as comments, and ^ as the escape, with bare words at a line head
    // not taken as tags.
    CRecordingParser() {
        m_singleCharTags.Add('!');
        m_linePrefixes.Add('%');
        m_closers['<'] = '>';
        m_lineComments = {"#"};
        m_blockComments = {{"(*", "*)"}};
        m_bareLineTags = false;
        m_escape = '^';
    }
    std::string events;

protected:
    void OnSingleCharTag(char c) override { events += std::string("single ") + c + "|"; }
    // Arguments arrive already split at commas.
    void OnLineCommand(char prefix, std::string name, std::vector<std::string> args) override {
        events += std::string("command ") + prefix + name;
        for (const std::string& arg : args) events += " <" + arg + ">";
        events += "|";
    }
    // Parameters are listed in the order ScriptParams iterates them, which puts 0 before k here.
    void OnTag(char opener, char closer, std::string name, ScriptParams params) override {
        events += std::string("tag ") + opener + name + closer;
        for (const auto& [key, value] : params) events += " " + key + "=" + value;
        events += "|";
    }
    void OnLineHead() override { events += "head|"; }
    void OnText(std::string text) override { events += "text " + text + "|"; }
    void OnLineEnd(std::string_view last) override { events += "end " + std::string(last) + "|"; }
    void OnBlankLine() override { events += "blank|"; }
    void OnEndOfText() override { events += "done"; }
};

TEST(ScriptParser, SyntaxComesFromTheConfiguration) {
    CRecordingParser parser;
    // Traced: %cmd gives a command with arguments a and b, and the empty line is blank. The third
    // line gives head, then its text with ^ removed and the comment cut but the space before it
    // kept, then its end. In the tag, neither the quoted > nor the (* *) comment closes it. ! is a
    // tag, [x] is plain text, and the last line has no break, so done follows its text directly.
    parser.Begin("%cmd a,b\n\nhello ^<x^> # note\n<t k=\"v>\" 1 (* c *)>!tail [x]", CHARSET_UTF8);
    parser.Parse();
    EXPECT_EQ(parser.events,
              "command %cmd <a> <b>|blank|head|text hello <x> |end  |tag <t> 0=1 k=v>|"
              "single !|text tail [x]|done");
}

}  // namespace
}  // namespace corvane
