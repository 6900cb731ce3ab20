/*
 * Tests the text layer's layout, drawing and animation on the fixture's fixed-metric font, with a
 * 240-pixel-wide text area by default, so ten full-width characters fill a line and each line,
 * with its ruby row, is 32 high. Print and PrintText return the running character count or a
 * negative refusal, and Print's `stop` gives the bytes taken before the refused unit. DumpLine and
 * DumpLines commit the layout and compare it as "text@x" strings. Animations are queued in the
 * fixture's tween table and advanced by explicit m_tweens.Update times in milliseconds, so the
 * tests can check values midway and at the end.
 */
#include <gtest/gtest.h>

#include "display/DrawList.h"
#include "text/TextLayerFixture.h"

namespace corvane {
namespace {

using testing_text::DumpLine;
using testing_text::DumpLines;
using testing_text::Encode;
using testing_text::LAYOUT_ENCODINGS;
using testing_text::TextLayerTest;
using COneBlock = CTextLayer::COneBlock;

// "あ@x い@x+24 ..." for a run of full-width characters (UTF-8, three bytes each).
std::string Row(const std::string& chars, int x) {
    // Steps 3 bytes and 24 pixels per character, so it suits only three-byte UTF-8 full-width
    // characters: Row("あい", 0) gives "あ@0 い@24".
    std::string dump;
    for (std::size_t i = 0; i < chars.size(); i += 3, x += 24) {
        if (!dump.empty()) dump += ' ';
        dump += chars.substr(i, 3) + "@" + std::to_string(x);
    }
    return dump;
}

TEST_F(TextLayerTest, LayoutTable) {
    struct Case {
        const char* name;
        int height;
        bool hung;
        bool indent;
        std::string text;
        int result;          // the character count, or the refusal
        std::string before;  // the text before the refused unit
        std::vector<std::string> lines;
    };
    // With a 240-pixel area a line holds ten full-width characters; a height of 64 holds two
    // 32-pixel lines, so the third line overflows.
    const Case cases[] = {
        {"hung punctuation stays on the full line",
         480,
         true,
         false,
         "あいうえおかきくけこ、さ",
         12,
         "",
         {Row("あいうえおかきくけこ、", 0), Row("さ", 0)}},
        {"without hanging the comma pulls the last character down",
         480,
         false,
         false,
         "あいうえおかきくけこ、さ",
         12,
         "",
         {Row("あいうえおかきくけ", 0), Row("こ、さ", 0)}},
        {"an opening bracket that would end a line moves down",
         480,
         true,
         false,
         "あいうえおかきくけ「こ",
         11,
         "",
         {Row("あいうえおかきくけ", 0), Row("「こ", 0)}},
        {"wrapped lines start after the open bracket until it closes",
         480,
         true,
         true,
         "「あいうえおかきくけこさしすせそたちつてと」なにぬねのはひ",
         29,
         "",
         {Row("「あいうえおかきくけ", 0), "<indent>@0 " + Row("こさしすせそたちつ", 24),
          "<indent>@0 " + Row("てと」なにぬねのは", 24), Row("ひ", 0)}},
        {"Latin words, the comma and the space are blocks of their own",
         480,
         true,
         false,
         "Hello, world",
         12,
         "",
         {"Hello@0 ,@60  @72 world@84"}},
        {"digits are single blocks", 480, true, false, "ab12", 4, "", {"ab@0 1@24 2@36"}},
        {"an overflow leaves an opening bracket at the end of the last line",
         64,
         true,
         false,
         "あいうえおかきくけこさしすせそたちつて「と",
         CTextLayer::PRINT_OVERFLOW,
         "あいうえおかきくけこさしすせそたちつて「",
         {Row("あいうえおかきくけこ", 0), Row("さしすせそたちつて「", 0)}},
        {"the third line overflows a page two lines high",
         64,
         true,
         false,
         "あいうえおかきくけこさしすせそたちつてとな",
         CTextLayer::PRINT_OVERFLOW,
         "あいうえおかきくけこさしすせそたちつてと",
         {Row("あいうえおかきくけこ", 0), Row("さしすせそたちつてと", 0)}},
    };
    for (const Case& c : cases) {
        for (int encoding : LAYOUT_ENCODINGS) {
            SCOPED_TRACE(std::string(c.name) +
                         (encoding == CHARSET_SJIS ? " (Shift_JIS)" : " (UTF-8)"));
            // Each case runs once in Shift_JIS and once in UTF-8, with the text and the brackets
            // converted by Encode.
            auto layer = MakeLayer(encoding, 240, c.height);
            layer->Property().hung = c.hung;
            if (c.indent)
                layer->SetIndentPairs({{Encode("「", encoding), Encode("」", encoding)}}, false);
            std::size_t stop = 0;
            EXPECT_EQ(layer->Print(Encode(c.text, encoding), stop), c.result);
            // On a refusal, `stop` counts bytes in the layer's encoding, and the count stays at
            // the 20 characters of the two full lines that were kept.
            if (c.result < 0) {
                EXPECT_EQ(stop, Encode(c.before, encoding).size());
                EXPECT_EQ(layer->GetCharCount(), 20);
            }
            EXPECT_EQ(DumpLines(*layer), c.lines);
        }
    }
}

TEST_F(TextLayerTest, HungLineIsWiderThanTheTextArea) {
    for (int encoding : LAYOUT_ENCODINGS) {
        auto layer = MakeLayer(encoding);
        layer->PrintText(Encode("あいうえおかきくけこ、さ", encoding));
        ASSERT_EQ(layer->Lines().size(), 2u);
        EXPECT_EQ(layer->Lines()[0]->Blocks().size(), 11u);
        EXPECT_EQ(layer->Lines()[0]->GetWidth(), 264);
        EXPECT_EQ(layer->GetContentWidth(), 264);
        EXPECT_EQ(layer->GetContentHeight(), 64);
    }
}

// Ruby is 8 pixels per character and sits in the row above its base, so the base characters lie at
// y 8 and the block is 24 + 8 = 32 high.
TEST_F(TextLayerTest, RubyIsSpreadOverItsBase) {
    struct Case {
        const char* text;
        const char* ruby;
        std::vector<int> mainX;
        std::vector<int> rubyX;
        int width;
    };
    const Case cases[] = {
        {"漢字", "かんじ", {0, 24}, {6, 20, 34}, 48},
        // A ruby wider than its base spreads the base instead: (64 - 24) / 2 = 20.
        {"字", "かんじかんじかん", {20}, {0, 8, 16, 24, 32, 40, 48, 56}, 64},
        {"漢字", "かんじかんじ", {0, 24}, {0, 8, 16, 24, 32, 40}, 48},
    };
    for (const Case& c : cases) {
        for (int encoding : LAYOUT_ENCODINGS) {
            SCOPED_TRACE(std::string(c.ruby) + " encoding " + std::to_string(encoding));
            auto layer = MakeLayer(encoding);
            // On an empty layer the running count is the base characters plus the ruby characters.
            EXPECT_EQ(layer->PrintBlock(Encode(c.text, encoding), Encode(c.ruby, encoding)),
                      int(c.mainX.size() + c.rubyX.size()));
            const auto& block = layer->Lines()[0]->Blocks().at(0);
            EXPECT_EQ(block->GetWidth(), c.width);
            std::vector<int> mainX, rubyX;
            for (const auto& ch : block->Chars()) {
                mainX.push_back(ch->GetLayoutX());
                EXPECT_EQ(ch->GetLayoutY(), 8);
            }
            for (const auto& ch : block->RubyChars()) {
                rubyX.push_back(ch->GetLayoutX());
                EXPECT_EQ(ch->GetLayoutY(), 0);
            }
            EXPECT_EQ(mainX, c.mainX);
            EXPECT_EQ(rubyX, c.rubyX);
            EXPECT_EQ(block->GetHeight(), 32);
        }
    }
}

TEST_F(TextLayerTest, RubySizeZeroKeepsTheGroupInOneBlock) {
    auto layer = MakeLayer(CHARSET_UTF8, 60);
    layer->Property().rubysize = 0;
    EXPECT_EQ(layer->PrintText("あ"), 1);
    EXPECT_EQ(layer->PrintBlock("漢字", "かんじ"), 3);
    const auto& block = layer->Lines()[1]->Blocks().at(0);
    EXPECT_TRUE(block->RubyChars().empty());
    EXPECT_EQ(block->Chars().size(), 2u);
    EXPECT_EQ(block->GetHeight(), 24);
}

// A multi-byte sequence cut off, or bytes that start no character, become units of just the bytes
// present.
TEST_F(TextLayerTest, UnitsNeverReachPastTheText) {
    struct Case {
        int encoding;
        std::string text;
        std::vector<std::string> units;
    };
    const Case cases[] = {
        {CHARSET_SJIS, "\x82\xA0\x82", {"\x82\xA0", "\x82"}},
        {CHARSET_UTF8, "a\xE3\x81", {"a", "\xE3\x81"}},
        {CHARSET_UTF8, "\xF8\xFF\xFE", {"\xF8", "\xFF", "\xFE"}},
        {CHARSET_UTF8, "\x80z", {"\x80", "z"}},
        {CHARSET_EUCJP, "\xA4\xA2\xA4", {"\xA4\xA2", "\xA4"}},
    };
    for (const Case& c : cases) {
        auto layer = MakeLayer(c.encoding, 640);
        // Only the bytes of the text are handed over: no terminator follows them.
        const std::vector<char> bytes(c.text.begin(), c.text.end());
        std::size_t stop = 0;
        layer->Print(std::string(bytes.data(), bytes.size()), stop);
        std::vector<std::string> units;
        for (const auto& block : layer->Lines()[0]->Blocks()) units.push_back(block->GetText());
        EXPECT_EQ(units, c.units) << testing::PrintToString(c.text);
    }
}

// Each block keeps the alpha, rotation, style and kerning that were set when it was printed; later
// changes reach only later text.
TEST_F(TextLayerTest, BlocksKeepTheValuesOfTheirTime) {
    auto layer = MakeLayer(CHARSET_UTF8);
    CTextLayer::CProperty& p = layer->Property();
    p.alpha = 128;
    p.entirerotate = 30;
    p.style = TEXT_STYLE_SHADOW | TEXT_STYLE_OUTLINE;
    p.kerning = 2;
    layer->PrintText("あ");
    p.alpha = 255;
    p.entirerotate = 0;
    p.style = 0;
    layer->PrintText("い");
    // Commit lays the blocks out, so the advances and positions below are settled.
    layer->Commit();
    const auto& blocks = layer->Lines()[0]->Blocks();
    const auto& decorated = blocks[0]->Chars()[0];
    EXPECT_EQ(decorated->GetAlpha(), 128);
    EXPECT_EQ(blocks[0]->GetRotate(), 30);
    EXPECT_EQ(blocks[1]->Chars()[0]->GetAlpha(), 255);
    EXPECT_EQ(blocks[1]->GetRotate(), 0);
    // Shadow and outline widen the cell by 3, kerning adds 2; the block is 6 higher and its
    // characters 3 lower.
    EXPECT_EQ(decorated->GetAdvance(), 24 + 3 + 2);
    EXPECT_EQ(blocks[0]->GetHeight(), 32 + 6);
    EXPECT_EQ(decorated->GetLayoutY(), 8 + 1 + 2);
    // Blocks sit on the bottom of their line.
    EXPECT_EQ(blocks[1]->GetLayoutY(), 6);
}

TEST_F(TextLayerTest, LongWordsAreCutAfter1023Letters) {
    // The 100000-pixel width means only the 1023-letter limit can split the word: 1500 = 1023 +
    // 477.
    auto layer = MakeLayer(CHARSET_UTF8, 100000);
    layer->PrintText(std::string(1500, 'a'));
    const auto& blocks = layer->Lines()[0]->Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->GetText().size(), 1023u);
    EXPECT_EQ(blocks[1]->GetText().size(), 477u);
}

TEST_F(TextLayerTest, RefusedBlocksLeaveTheCountUnchanged) {
    // 100 pixels hold four full-width characters, and 64 pixels hold two lines.
    auto layer = MakeLayer(CHARSET_UTF8, 100, 64);
    EXPECT_EQ(layer->PrintText("あい"), 2);
    // Wider than the text area.
    EXPECT_EQ(layer->PrintText("abcdefghi"), CTextLayer::PRINT_TOO_WIDE);
    EXPECT_EQ(layer->GetCharCount(), 2);
    layer->NewLine();
    EXPECT_EQ(layer->PrintText("う"), 3);
    // The page is full.
    layer->NewLine();
    // `stop` starts at 99 to show it is overwritten; 0 means the first unit, 'x', was refused.
    std::size_t stop = 99;
    EXPECT_EQ(layer->Print("xえ", stop), CTextLayer::PRINT_OVERFLOW);
    EXPECT_EQ(stop, 0u);
    EXPECT_EQ(layer->GetCharCount(), 3);
    // A ruby group is refused as a whole and adds nothing to the count.
    EXPECT_EQ(layer->PrintBlock("漢字", "かんじ"), CTextLayer::PRINT_OVERFLOW);
    EXPECT_EQ(layer->GetCharCount(), 3);
}

TEST_F(TextLayerTest, BlockTallerThanAnEmptyPageIsRefusedNotContinued) {
    // Any later page is as empty as this one: an overflow would only turn pages for ever.
    auto layer = MakeLayer(CHARSET_UTF8, 240, 20);
    std::size_t stop = 99;
    EXPECT_EQ(layer->Print("あい", stop), CTextLayer::PRINT_TOO_WIDE);
    EXPECT_EQ(stop, 0u);
    EXPECT_EQ(layer->GetCharCount(), 0);
    EXPECT_TRUE(layer->Lines()[0]->Blocks().empty());
}

TEST_F(TextLayerTest, WrapWithAnOpenIndentEndsWithoutEmptyLines) {
    // The line after the indent holds the spacer and a foot-prohibited 『; the word after it
    // does not fit beside them. Setting 『 aside with the spacer left behind would repeat the
    // same wrap on every new line until the page overflowed.
    auto layer = MakeLayer(CHARSET_UTF8);
    layer->SetIndentPairs({{"「", "」"}}, false);
    // 28 = 「 + nine kana + 『 + 17 letters; the 204-pixel word fits after the 24-pixel spacer (228)
    // but not after 『 as well (252).
    EXPECT_EQ(layer->PrintText("「あいうえおかきくけ『abcdefghijklmnopq"), 28);
    EXPECT_EQ(DumpLines(*layer),
              (std::vector<std::string>{Row("「あいうえおかきくけ", 0), "<indent>@0 『@24",
                                        "<indent>@0 abcdefghijklmnopq@24"}));
}

TEST_F(TextLayerTest, IndentsNestOnlyWhenAllowed) {
    struct Case {
        bool nest;
        std::vector<int> indents;
    };
    // The first 「 at x 0 indents to 24; the second, at x 48, would indent to 72, but only when
    // nesting is allowed.
    for (const Case& c : {Case{false, {24}}, Case{true, {24, 72}}}) {
        auto layer = MakeLayer(CHARSET_UTF8);
        layer->SetIndentPairs({{"「", "」"}}, c.nest);
        layer->PrintText("「あ「い");
        EXPECT_EQ(std::vector<int>(layer->IndentStack().begin(), layer->IndentStack().end()),
                  c.indents)
            << c.nest;
        // The inner closer closes the innermost indent only.
        layer->PrintText("」");
        EXPECT_EQ(layer->IndentStack().size(), c.indents.size() - 1) << c.nest;
    }
}

TEST_F(TextLayerTest, IndentTooDeepForTheBlockIsAbandoned) {
    auto layer = MakeLayer(CHARSET_UTF8);
    layer->SetIndentPairs({{"「", "」"}}, false);
    // The indent is at 120; a 132-pixel word fits no wrapped line beside it.
    layer->PrintText("あいうえ「おかきくけ");
    // 「 at x 96 sets the indent at 120, and 11 letters are 132 pixels wide, 120 + 132 = 252 > 240,
    // so the indent is dropped and the word starts at 0.
    layer->PrintText("abcdefghijk");
    EXPECT_TRUE(layer->IndentStack().empty());
    EXPECT_TRUE(layer->CloserStack().empty());
    EXPECT_EQ(DumpLine(*layer, 1), "abcdefghijk@0");
}

TEST_F(TextLayerTest, ExplicitLineBreaks) {
    auto layer = MakeLayer(CHARSET_UTF8);
    layer->Property().hung = false;
    layer->SetIndentPairs({{"「", "」"}}, false);
    // Two breaks in a row leave an empty line as high as a line of text; a comma right after
    // a break stays where it is, inside an indent too.
    layer->PrintText("「あ\n\n、い");
    EXPECT_EQ(DumpLines(*layer), (std::vector<std::string>{Row("「あ", 0), "<indent>@0",
                                                           "<indent>@0 " + Row("、い", 24)}));
    EXPECT_EQ(layer->Lines()[1]->GetHeight(), 32);
    EXPECT_EQ(layer->Lines()[2]->GetY(), 64);
    EXPECT_EQ(layer->GetContentHeight(), 96);
}

TEST_F(TextLayerTest, Alignments) {
    struct Case {
        int align;
        const char* text;
        std::string line;
    };
    // Three characters are 72 wide: centred at (240 - 72) / 2 = 84, right-aligned at 168, and
    // equalised by spreading the 168 spare pixels into two gaps of 84, giving 0, 108 and 216; a
    // lone character stays left.
    const Case cases[] = {
        {CTextLayer::ALIGN_LEFT, "あいう", Row("あいう", 0)},
        {CTextLayer::ALIGN_CENTER, "あいう", Row("あいう", 84)},
        {CTextLayer::ALIGN_RIGHT, "あいう", Row("あいう", 168)},
        {CTextLayer::ALIGN_EQUALIZE, "あいう", "あ@0 い@108 う@216"},
        {CTextLayer::ALIGN_EQUALIZE, "あ", "あ@0"},
    };
    for (const Case& c : cases) {
        auto layer = MakeLayer(CHARSET_UTF8);
        layer->Property().align = c.align;
        layer->PrintText(c.text);
        EXPECT_EQ(DumpLine(*layer, 0), c.line) << c.align << c.text;
    }
}

TEST_F(TextLayerTest, DefaultProhibitSetsFollowTheEncoding) {
    struct Case {
        int encoding;
        std::size_t head;
        std::size_t foot;
    };
    for (const Case& c :
         {Case{CHARSET_SJIS, 26, 10}, Case{CHARSET_UTF8, 26, 10}, Case{CHARSET_EUCJP, 10, 3}}) {
        auto layer = MakeLayer(c.encoding);
        EXPECT_EQ(layer->HeadProhibit().size(), c.head) << c.encoding;
        EXPECT_EQ(layer->FootProhibit().size(), c.foot) << c.encoding;
        if (c.encoding == CHARSET_EUCJP) continue;
        for (const char* ch : {"、", "。", "」", "】", "？"})
            EXPECT_EQ(layer->HeadProhibit().count(Encode(ch, c.encoding)), 1u) << ch;
        for (const char* ch : {"「", "（", "【"})
            EXPECT_EQ(layer->FootProhibit().count(Encode(ch, c.encoding)), 1u) << ch;
    }
    auto layer = MakeLayer(CHARSET_UTF8);
    // The empty foot set leaves the default foot set of 10 in place, while the head set is
    // replaced.
    layer->SetProhibit({"x"}, {});
    EXPECT_EQ(layer->HeadProhibit(), std::set<std::string>{"x"});
    EXPECT_EQ(layer->FootProhibit().size(), 10u);
}

TEST_F(TextLayerTest, CommitPlacesLinesAndTheEntireAnchor) {
    auto layer = MakeLayer(CHARSET_UTF8);
    CTextLayer::CProperty& p = layer->Property();
    p.left = 10;
    p.top = 20;
    // 13 characters give a full line of 10 and a second line of 3 at y 20 + 32 = 52.
    layer->PrintText("あいうえおかきくけこさしす");
    layer->Commit();
    // Left alignment: half the widest line; half the total height.
    EXPECT_EQ(p.entireanchorx, 120);
    EXPECT_EQ(p.entireanchory, 32);
    const auto& second = layer->Lines()[1];
    EXPECT_EQ(std::make_pair(second->GetX(), second->GetY()), std::make_pair(10, 52));
    EXPECT_EQ(std::make_pair(second->GetAnchorX(), second->GetAnchorY()), std::make_pair(0, -32));
    // Every block turns about the one point (left + 120, top + 32) of the layer.
    const auto& block = second->Blocks()[2];
    // The block at x 48 has its anchor at 120 - 48 = 72, which is the shared centre.
    EXPECT_EQ(block->GetX(), 48);
    EXPECT_EQ(std::make_pair(block->GetAnchorX(), block->GetAnchorY()), std::make_pair(72, 0));

    // The widest line fills the full 240, so right alignment gives the same centre, 240 - 120.
    p.align = CTextLayer::ALIGN_RIGHT;
    layer->Commit();
    EXPECT_EQ(p.entireanchorx, 240 - 120);
    // With anchorcenter off, Commit keeps the value set by hand.
    p.anchorcenter = false;
    p.entireanchorx = 5;
    layer->Commit();
    EXPECT_EQ(p.entireanchorx, 5);
}

TEST_F(TextLayerTest, VerticalLinesTurnAboutTheTextOrigin) {
    auto layer = MakeLayer(CHARSET_UTF8);
    layer->Property().left = 300;
    layer->Property().top = 10;
    layer->Property().vertical = true;
    layer->PrintText("あいうえおかきくけこさ");
    layer->Prepare(CMatrix2D(), 255.0f);
    float x = 0, y = 0;
    // Text runs downwards: the second character of the first line lies below the first.
    const auto& first = layer->Lines()[0];
    // Vertical text turns each line by 90 degrees, so the second block's origin lies 24 below the
    // top at 10, giving 34.
    EXPECT_EQ(first->GetRotate(), 90);
    first->Blocks()[1]->GetWorldMatrix().TransformPoint(0, 0, x, y);
    EXPECT_FLOAT_EQ(x, 300.0f);
    EXPECT_FLOAT_EQ(y, 34.0f);
    // The second line lies one line height to the left of the first.
    layer->Lines()[1]->GetWorldMatrix().TransformPoint(0, 0, x, y);
    // The next line lies one 32-pixel line to the left: 300 - 32 = 268.
    EXPECT_FLOAT_EQ(x, 268.0f);
    EXPECT_FLOAT_EQ(y, 10.0f);
}

// A click-wait glyph 24 pixels wide.
class CTestGlyph : public CDisplayObject {
public:
    int GetWidth() const override { return 24; }
};

TEST_F(TextLayerTest, GlyphGoesAfterTheLastCharacterOrWhereTheNextLineBegins) {
    struct Case {
        const char* name;
        bool hung;
        std::string text;
        int line;   // the line showing the glyph
        int block;  // -1: the line itself
        int x, y;
    };
    // The x and y are relative to the line or block that shows the glyph: 24 past a 24-wide block,
    // or 32 down, under the first block, when the full non-hung line leaves no room.
    const Case cases[] = {
        {"empty line: at its origin", true, "", 0, -1, 0, 0},
        {"room left: after the last block", false, "あいう", 0, 2, 24, 0},
        {"no room: under the first block", false, "あいうえおかきくけこ", 0, 0, 0, 32},
        {"hanging allows the full line", true, "あいうえおかきくけこ", 0, 9, 24, 0},
        {"after a break: the new line's origin", true, "あ\n", 1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        auto layer = MakeLayer(CHARSET_UTF8);
        layer->Property().hung = c.hung;
        layer->PrintText(c.text);
        auto glyph = std::make_shared<CTestGlyph>();
        layer->SetGlyph(glyph);
        const auto& line = layer->Lines().at(std::size_t(c.line));
        const std::shared_ptr<IDisplayObject>& shown =
            c.block < 0 ? line->GetGlyph() : line->Blocks().at(std::size_t(c.block))->GetGlyph();
        EXPECT_EQ(shown, glyph) << c.name;
        EXPECT_EQ(std::make_pair(glyph->GetX(), glyph->GetY()), std::make_pair(c.x, c.y)) << c.name;
        // Only one place shows it, and none after removal.
        int shownCount = 0;
        // SetGlyph(nullptr) must remove it from every line and block.
        layer->SetGlyph(nullptr);
        for (const auto& l : layer->Lines()) {
            shownCount += l->GetGlyph() != nullptr;
            for (const auto& b : l->Blocks()) shownCount += b->GetGlyph() != nullptr;
        }
        EXPECT_EQ(shownCount, 0) << c.name;
    }
}

TEST_F(TextLayerTest, DrawAddsOneGlyphLayerPerCharacter) {
    auto layer = MakeLayer(CHARSET_UTF8);
    layer->Property().left = 4;
    layer->Property().top = 6;
    // The layer mode is passed on to each draw item.
    layer->Property().layermode = 2;
    layer->PrintBlock("漢字", "かんじ");
    layer->PrintText("a b");
    layer->Prepare(CMatrix2D(), 255.0f);
    CDrawList list;
    layer->Draw(CMatrix2D(), 255.0f, list);
    // Ruby first, then the main characters; the space draws an empty cell too.
    ASSERT_EQ(list.Items().size(), 8u);
    const CDrawList::CItem& ruby = list.Items()[0];
    EXPECT_EQ(ruby.mode, 2);
    EXPECT_EQ(ruby.clip.GetWidth(), 8);
    EXPECT_EQ(ruby.clip.GetHeight(), 8);
    // The first ruby character is offset 6 by the spread, as in the ruby layout test.
    EXPECT_FLOAT_EQ(ruby.world.tx, 4.0f + 6.0f);
    EXPECT_FLOAT_EQ(ruby.world.ty, 6.0f);
    const CDrawList::CItem& kanji = list.Items()[3];
    EXPECT_EQ(kanji.clip.GetWidth(), 24);
    EXPECT_FLOAT_EQ(kanji.world.tx, 4.0f);
    EXPECT_FLOAT_EQ(kanji.world.ty, 6.0f + 8.0f);
    // The character's anchor is the centre of its cell.
    const auto& ch = layer->Lines()[0]->Blocks()[0]->Chars()[0];
    EXPECT_EQ(std::make_pair(ch->GetAnchorX(), ch->GetAnchorY()), std::make_pair(12, 12));
}

TEST_F(TextLayerTest, SequencesSpreadRubyOverItsBase) {
    auto layer = MakeLayer(CHARSET_UTF8);
    layer->PrintText("あ");
    layer->PrintBlock("漢字", "かんじ");
    layer->PrintText("い");
    std::deque<int> chars, blocks;
    std::deque<float> ruby;
    // Character steps count ruby too: あ 0, 漢 1, 字 2, the three ruby 3 to 5, い 6. The ruby is
    // spread over its base's steps 1 to 3 at intervals of 2 / 3, and the block sequence lists the
    // first step of each block.
    layer->BuildSequences(0, chars, ruby, blocks);
    EXPECT_EQ(chars, (std::deque<int>{0, 1, 2, 3}));
    ASSERT_EQ(ruby.size(), 3u);
    EXPECT_FLOAT_EQ(ruby[0], 1.0f);
    EXPECT_FLOAT_EQ(ruby[1], 1.0f + 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(ruby[2], 1.0f + 4.0f / 3.0f);
    EXPECT_EQ(blocks, (std::deque<int>{0, 1, 3}));
    // From a later character only its blocks count; the block sequence covers the page.
    chars.clear(), ruby.clear(), blocks.clear();
    // Starting at 6 numbers い from 0, while the blocks still cover the whole page.
    layer->BuildSequences(6, chars, ruby, blocks);
    EXPECT_EQ(chars, (std::deque<int>{0}));
    EXPECT_TRUE(ruby.empty());
    EXPECT_EQ(blocks, (std::deque<int>{0, 1, 3}));
}

TEST_F(TextLayerTest, CloneSharesThePage) {
    auto layer = MakeLayer(CHARSET_UTF8);
    layer->SetIndentPairs({{"「", "」"}}, true);
    layer->PrintText("「あい");
    auto copy = std::dynamic_pointer_cast<CTextLayer>(layer->Clone(true));
    ASSERT_NE(copy, nullptr);
    // The clone holds the same line objects, not copies.
    EXPECT_EQ(copy->Lines()[0], layer->Lines()[0]);
    EXPECT_EQ(copy->GetCharCount(), 3);
    EXPECT_EQ(copy->IndentStack(), layer->IndentStack());
    EXPECT_EQ(copy->GetName(), "message0");
    // Clone(false) starts an empty page, which has one empty line.
    auto empty = std::dynamic_pointer_cast<CTextLayer>(layer->Clone(false));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetCharCount(), 0);
    EXPECT_EQ(empty->Lines().size(), 1u);
}

TEST_F(TextLayerTest, TweenInfoKeepsItsFieldIds) {
    CTextLayer::CTweenInfo info;
    info.param = 2;
    info.entire = true;
    info.ease = 7;
    info.diff = -255;
    info.time = 300;
    info.delay = 20;
    info.randomdelay = true;
    info.yoyo = 1;
    info.out = true;
    CSerializer writer;
    // Writes and reads the whole info under id 0, then reads single fields back by their ids.
    writer.Write(0, info);
    CSerializer reader;
    reader.Open(writer.Finish());
    CTextLayer::CTweenInfo back;
    reader.Read(0, back);
    EXPECT_EQ(back, info);
    // Each field under its own id.
    CSerializer fields;
    info.Serialize(fields);
    CSerializer fieldReader;
    fieldReader.Open(fields.Finish());
    std::int32_t value = 0;
    fieldReader.Read(CTextLayer::CTweenInfo::ID_DIFF, value);
    EXPECT_EQ(value, -255);
    fieldReader.Read(CTextLayer::CTweenInfo::ID_TIME, value);
    EXPECT_EQ(value, 300);
    bool flag = false;
    fieldReader.Read(CTextLayer::CTweenInfo::ID_RANDOMDELAY, flag);
    EXPECT_TRUE(flag);
    // A new entry animates nothing, linearly.
    EXPECT_EQ(CTextLayer::CTweenInfo{}.param, CTextLayer::CTweenInfo::PARAM_NONE);
    EXPECT_EQ(CTextLayer::CTweenInfo{}.ease, 31);
}

// --- Animations ----------------------------------------------------------------------------

// An alpha fade-in of `time` ms, `delay` ms per step.
CTextLayer::CTweenInfo FadeIn(int time, int delay, bool randomdelay = false) {
    // A diff of -255 starts the alpha 255 below its laid-out value and moves it back there over
    // `time`.
    CTextLayer::CTweenInfo info;
    info.param = CTextLayer::CTweenInfo::PARAM_ALPHA;
    info.diff = -255;
    info.time = time;
    info.delay = delay;
    info.randomdelay = randomdelay;
    return info;
}

// Collects the main characters' alphas in line, block and character order; ruby is left out.
std::vector<int> CharAlphas(const CTextLayer& layer) {
    std::vector<int> alphas;
    for (const auto& line : layer.Lines())
        for (const auto& block : line->Blocks())
            for (const auto& ch : block->Chars()) alphas.push_back(ch->GetAlpha());
    return alphas;
}

TEST_F(TextLayerTest, PlayTweensRunInTheTweenTable) {
    auto layer = MakeLayer(CHARSET_UTF8);
    layer->PrintText("あいう");
    // true continues from the characters not yet animated, one tween per character.
    layer->PlayTweens({FadeIn(100, 20)}, true);
    EXPECT_EQ(layer->InTweens().size(), 3u);
    // Moving towards the laid-out value: the start value is set at once.
    EXPECT_EQ(CharAlphas(*layer), (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(layer->IsInTweenDone());
    m_tweens.Update(1000);
    // Staggered by 20 ms, earlier characters are further into their fades.
    m_tweens.Update(1050);
    const std::vector<int> midway = CharAlphas(*layer);
    // Each character starts 20 ms after the one before it.
    EXPECT_GT(midway[0], midway[1]);
    EXPECT_GT(midway[1], midway[2]);
    EXPECT_GT(midway[2], 0);
    EXPECT_LT(midway[0], 255);
    // The last fade ends 2 * 20 + 100 = 140 ms after 1000, before 1200.
    m_tweens.Update(1200);
    EXPECT_EQ(CharAlphas(*layer), (std::vector<int>{255, 255, 255}));
    EXPECT_TRUE(layer->IsInTweenDone());

    // Continuing animates only the characters added since; starting over animates all.
    layer->PrintText("え");
    // Only え is new, so only it restarts from 0, although four tweens are listed.
    layer->PlayTweens({FadeIn(100, 20)}, true);
    EXPECT_EQ(layer->InTweens().size(), 4u);
    EXPECT_EQ(CharAlphas(*layer), (std::vector<int>{255, 255, 255, 0}));
    layer->FinishInTweens();
    EXPECT_TRUE(layer->InTweens().empty());
    EXPECT_EQ(CharAlphas(*layer), (std::vector<int>{255, 255, 255, 255}));
    // false starts over from the first character.
    layer->PlayTweens({FadeIn(100, 20)}, false);
    EXPECT_EQ(CharAlphas(*layer), (std::vector<int>{0, 0, 0, 0}));
    // Stopping drops the layout commit and restores the laid-out alphas.
    layer->StopInTweens();
    EXPECT_FALSE(layer->IsCommitted());
    EXPECT_EQ(CharAlphas(*layer), (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(TextLayerTest, EntireTweensMoveBlocks) {
    auto layer = MakeLayer(CHARSET_UTF8);
    // "ab c" makes three blocks: "ab", the space and "c".
    layer->PrintText("ab c");
    CTextLayer::CTweenInfo info;
    info.param = CTextLayer::CTweenInfo::PARAM_TOP;
    info.entire = true;
    info.diff = 10;
    info.time = 100;
    layer->PlayTweens({info, CTextLayer::CTweenInfo{}}, true);
    // One tween per block; the info without a property makes none.
    ASSERT_EQ(layer->InTweens().size(), 3u);
    for (const auto& block : layer->Lines()[0]->Blocks()) EXPECT_EQ(block->GetY(), 10);
    layer->FinishInTweens();
    for (const auto& block : layer->Lines()[0]->Blocks()) EXPECT_EQ(block->GetY(), 0);
}

TEST_F(TextLayerTest, RandomDelaysShuffleTheSequence) {
    auto layer = MakeLayer(CHARSET_UTF8);
    // Always drawing 0 turns 0 1 2 into 1 2 0.
    layer->SetRandomSource([](std::uint32_t) { return 0u; });
    layer->PrintText("あいう");
    // With a 100 ms delay per step, at 1050 only the character drawn into step 0 has started,
    // which is the third one.
    layer->PlayTweens({FadeIn(100, 100, true)}, true);
    m_tweens.Update(1000);
    m_tweens.Update(1050);
    const std::vector<int> alphas = CharAlphas(*layer);
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas[1], 0);
    EXPECT_GT(alphas[2], 0);
}

TEST_F(TextLayerTest, EmptySequenceGivesNoDelay) {
    auto layer = MakeLayer(CHARSET_UTF8);
    layer->PrintText("あ");
    layer->Commit();
    std::deque<int> none;
    std::deque<float> noRuby;
    CTextLayer::TweenKeys keys;
    // Empty sequences give the block no step, so it starts at once despite the 1000 ms delay.
    layer->Lines()[0]->Blocks()[0]->PlayTweens(FadeIn(100, 1000), none, noRuby, m_tweens, keys);
    ASSERT_EQ(keys.size(), 1u);
    m_tweens.Update(1000);
    m_tweens.Update(1050);
    EXPECT_GT(CharAlphas(*layer)[0], 0);
}

TEST_F(TextLayerTest, ClearPageLetsTheOldLinesLeave) {
    auto layer = MakeLayer(CHARSET_UTF8);
    // Clearing an empty page leaves it with its one line.
    layer->ClearPageNow();  // an empty page stays as it is
    EXPECT_EQ(layer->Lines().size(), 1u);
    layer->PrintText("あいうえおかきくけこさ");
    const auto oldFirst = layer->Lines()[0];
    CTextLayer::CTweenInfo out = FadeIn(100, 0);
    out.out = true;
    // 11 characters filled two lines, which leave with one out tween per character while a fresh
    // empty page takes their place.
    layer->ClearPage({out});
    EXPECT_EQ(layer->OutgoingLines().size(), 2u);
    EXPECT_EQ(layer->OutgoingLines()[0], oldFirst);
    EXPECT_EQ(layer->OutTweens().size(), 11u);
    EXPECT_EQ(layer->Lines().size(), 1u);
    EXPECT_EQ(layer->GetCharCount(), 0);
    EXPECT_EQ(layer->GetContentHeight(), 0);
    // Moving away from the laid-out value: nothing changes before the table runs.
    EXPECT_EQ(oldFirst->Blocks()[0]->Chars()[0]->GetAlpha(), 255);
    EXPECT_FALSE(layer->IsOutTweenDone());
    m_tweens.Update(1000);
    // 100 ms in, the fades are complete.
    m_tweens.Update(1100);
    EXPECT_EQ(oldFirst->Blocks()[0]->Chars()[0]->GetAlpha(), 0);
    EXPECT_TRUE(layer->IsOutTweenDone());

    // The next page starts at the top; clearing it drops the previous outgoing lines.
    EXPECT_EQ(layer->PrintText("あ"), 1);
    layer->ClearPageNow();
    EXPECT_TRUE(layer->OutgoingLines().empty());
    EXPECT_TRUE(layer->OutTweens().empty());
}

TEST_F(TextLayerTest, IndentStaysOpenAcrossPages) {
    auto layer = MakeLayer(CHARSET_UTF8);
    layer->SetIndentPairs({{"「", "」"}}, false);
    layer->PrintText("「あ");
    layer->ClearPageNow();
    layer->PrintText("い");
    // The open 「 carries its indent onto the new page, so い starts after the spacer.
    EXPECT_EQ(DumpLine(*layer, 0), "<indent>@0 い@24");
}

TEST_F(TextLayerTest, TweensOutliveTheirLayerHarmlessly) {
    auto layer = MakeLayer(CHARSET_UTF8);
    layer->PrintText("あいう");
    layer->PlayTweens({FadeIn(100, 10)}, true);
    // Tweens keyed to the destroyed layer must run out without touching it and leave the table
    // empty.
    layer.reset();
    m_tweens.Update(1000);
    m_tweens.Update(1050);
    m_tweens.Update(2000);
    EXPECT_TRUE(m_tweens.Empty());
}

}  // namespace
}  // namespace corvane
