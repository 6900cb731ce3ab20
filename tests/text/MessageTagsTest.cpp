// The message tags on an engine with a display and message layers whose glyphs come from a box
// font: every character is a 24 x 24 cell, so with the default sizes a line is 32 high (ruby 8
// plus 24) and a character 24 wide.
#include <gtest/gtest.h>

#include <random>

#include "TextTestSupport.h"
#include "display/Display.h"
#include "display/LayerTags.h"
#include "engine/EngineFixture.h"
#include "text/MessageLayers.h"

namespace corvane {
namespace {

using testing_engine::EngineTest;

// Each test runs a script on an engine with a display and box-font message layers. It then reads
// the page text, the page records and the log.
class MessageTags : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        CDynamicVariables::Instance().SetInt("ini.DebugLevel", 3);
        Install();
    }

    void Install() {
        // Run calls Install again for each new engine. The caches are reset first so that nothing
        // cached under the previous engine is reused.
        CFontRenderer::ResetCaches();
        m_display = InstallDisplay(Engine(), nullptr);
        m_layers = testing_text::InstallBoxFontMessageLayers(Engine(), m_display);
    }

    // A new engine booted with `main`, frames run until the engine waits.
    void Run(const std::string& main) {
        // A new engine per call, so the cases in one test each start from nothing.
        MakeEngine();
        Install();
        BootWith(main);
        Frame();
        Frame();
    }

    std::string Var(const std::string& name) { return Engine().Variables().GetString(name); }
    // The page record of `layer` as "tag,key,value" texts joined by " | ".
    std::string Records(const std::string& layer, bool allfont = false) {
        std::vector<std::string> records;
        if (m_layers->TagLog().Records(layer, allfont, records)) return "<none>";
        std::string joined;
        // Two records "a,b" and "c,d" join as "a,b | c,d".
        for (const std::string& record : records) joined += (joined.empty() ? "" : " | ") + record;
        return joined;
    }
    std::string PageText() { return testing_text::PageText(*m_layers); }

    std::shared_ptr<CDisplay> m_display;
    std::shared_ptr<CMessageLayers> m_layers;
};

TEST_F(MessageTags, OverflowContinuesOnTheNextPageAfterAClick) {
    // Two characters a line, two lines a page.
    Run("[chgmsg id=m]\n[font width=48 height=64]\nあいうえおか\n[mark id=after]\n");
    // Six characters with room for four, so the log names the cut part "おか".
    EXPECT_TRUE(Logged("main.iet(3): メッセージレイヤーがあふれました。(おか)"));
    EXPECT_EQ(Var("s.overflowed"), "1");
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
    EXPECT_EQ(PageText(), "あい/うえ");
    // Keys appear sorted, height before width, as in the record-text test at the end.
    EXPECT_EQ(Records("m"), "font,height,64,width,48 | print,data,あいうえ")
        << "the part on screen is recorded";
    EXPECT_TRUE(marks.empty());

    // The click resumes the cut text on a fresh page that has its own record.
    Click();
    EXPECT_EQ(PageText(), "おか");
    EXPECT_EQ(Records("m"), "print,data,おか");
    EXPECT_EQ(marks, std::vector<std::string>{"after"});
    EXPECT_EQ(Var("s.overflowed"), "1") << "no tag sets it back";
}

TEST_F(MessageTags, TextThatCanNeverFitIsDroppedInsteadOfLoopingForever) {
    const struct {
        const char* script;
        const char* message;
        const char* page;
        const char* records;
    } cases[] = {
        {"[font height=20]\nあい\n",
         "main.iet(3): このシナリオブロックは単体で一行に収まらないため無視されます。(あい)", "",
         "font,height,20"},
        {"[font height=20]\n[ruby text=かん]漢[/ruby]\n",
         "main.iet(3): このシナリオブロックは単体で一行に収まらないため無視されます。(漢)", "",
         "font,height,20"},
        {"[font width=100]\nあabcdefgh\n",
         "main.iet(3): このシナリオブロックは単体で一行に収まらないため無視されます。(abcdefgh)",
         "あ", "font,width,100 | print,data,あ"},
        {"[font width=100]\n[ruby text=a]widest[/ruby]い\n",
         "main.iet(3): このシナリオブロックは単体で一行に収まらないため無視されます。(widest)",
         "い", "font,width,100 | print,data,い"},
    };
    // Height 20 is below the 32 line, so no block fits at all. Width 100 holds four 24-wide cells,
    // too few for the eight-letter word or the six-letter ruby base, while the single characters
    // around them still print.
    for (const auto& c : cases) {
        Run(std::string("[chgmsg id=m]\n") + c.script + "[mark id=end]\n");
        EXPECT_TRUE(Logged(c.message)) << c.script;
        EXPECT_EQ(marks, std::vector<std::string>{"end"}) << c.script << ": the script goes on";
        EXPECT_EQ(PageText(), c.page) << c.script;
        EXPECT_EQ(Records("m"), c.records) << c.script;
        // The ruby capture is closed even when its group is dropped.
        EXPECT_FALSE(m_layers->Ruby().active) << c.script;
    }
}

TEST_F(MessageTags, ARubyGroupThatOverflowsIsPrintedWholeOnTheNextPage) {
    // The page fills after "あいうえ", so the ruby group 漢字 cannot be split across pages.
    Run("[chgmsg id=m]\n[font width=48 height=64]\nあいうえ[ruby text=かな]漢字[/ruby]う\n");
    EXPECT_EQ(PageText(), "あい/うえ");
    EXPECT_TRUE(m_layers->Ruby().active) << "the capture survives the overflow";
    Click();
    // The group is printed as a single block that carries its ruby.
    ASSERT_EQ(m_layers->Current().Lines()[0]->Blocks().size(), 1u);
    EXPECT_EQ(PageText(), "漢字/う");
    EXPECT_EQ(m_layers->Current().Lines()[0]->Blocks()[0]->GetRuby(), "かな");
    // The new page's record opens the group itself, so replaying it shows the same page.
    EXPECT_EQ(Records("m"), "ruby,text,かな | print,data,漢字 | /ruby | print,data,う");
}

// What a load does: the page's font state and its record replayed with the restoring flag on a
// fresh engine must rebuild the page on screen, also after an overflow and around ruby groups.
TEST_F(MessageTags, ReplayingThePageRecordRebuildsThePage) {
    const struct {
        const char* script;
        int clicks;
    } cases[] = {
        {"[font width=48 height=64]\nあいうえおか\n", 0},
        {"[font width=48 height=64]\nあいうえおか\n", 1},
        {"[font width=48 height=64]\nあいうえ[ruby text=かな]漢字[/ruby]う\n", 0},
        {"[font width=48 height=64]\nあいうえ[ruby text=かな]漢字[/ruby]う\n", 1},
        {"[font width=100]\n[ruby text=a]widest[/ruby]い\n", 0},
        {"[font width=100]\nあabcdefgh\n", 0},
    };
    for (const auto& c : cases) {
        Run(std::string("[chgmsg id=m]\n") + c.script);
        for (int i = 0; i < c.clicks; ++i) Click();
        const std::string page = PageText();
        // Copied before the next Run replaces the engine and its layers.
        const std::vector<CScriptBlock> records = m_layers->TagLog().Pages().at("m");
        // back() takes the last font state recorded for the page.
        const CFontProperty font = m_layers->TagLog().PageFonts().at("m").back();
        Run("[chgmsg id=m]\n");
        // A load restores the font state the page began with, then replays the page's tags.
        m_layers->Current().Property() = font;
        // The true flag runs the tags as a restore, the same way a load does.
        for (const CScriptBlock& block : records) Engine().Execute(block, true);
        EXPECT_EQ(PageText(), page) << c.script << " after " << c.clicks << " clicks";
    }
}

TEST_F(MessageTags, RubyPairingErrors) {
    // The inner [ruby] is refused while one is open. The first [/ruby] then closes the outer
    // group, and the second finds no partner.
    Run("[chgmsg id=m]\n[ruby text=a][ruby text=b]x[/ruby][/ruby]\n");
    EXPECT_TRUE(Logged("main.iet(2): [ruby] rubyタグは二重にできません。"));
    EXPECT_TRUE(Logged("main.iet(2): [/ruby] 対になるrubyタグが見つかりません。"));
    EXPECT_EQ(m_layers->Current().Lines()[0]->Blocks().at(0)->GetRuby(), "a");
}

TEST_F(MessageTags, NewPageCommitsPendingSettingsAndEmptiesThePageRecord) {
    // [rp] ends the page. The prohibit and indent settings are committed, and only the text after
    // [rp] stays in the record.
    Run("[chgmsg id=m]\n[prohibit head=ab]\n[indent pair=「」]\nあ\n[rp]\nい\n");
    const CMessageTagLog& log = m_layers->TagLog();
    EXPECT_EQ(log.CommittedProhibit().at("m").GetParam("head"), "ab");
    EXPECT_EQ(log.CommittedIndent().at("m").GetParam("pair"), "「」");
    EXPECT_EQ(Records("m"), "print,data,い");
    // "ab" becomes the two head-prohibited characters a and b, and the pair maps 「 to 」.
    EXPECT_EQ(m_layers->Current().HeadProhibit(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(m_layers->Current().IndentPairs().at("「"), "」");
}

TEST_F(MessageTags, ChgmsgStacksLayersAndSlashChgmsgReturns) {
    // [chgmsg] without an id makes a numbered layer. Id b with stack=0 is entered without a push.
    Run("[chgmsg id=a]\n[chgmsg]\n[mark id=numbered]\n[/chgmsg]\n[chgmsg id=b stack=0]\n"
        "[/chgmsg]\n[/chgmsg]\n");
    ASSERT_EQ(m_layers->Registry().size(), 4u) << "\"\", a, b and the numbered one";
    std::string numbered;
    for (const auto& [name, entry] : m_layers->Registry()) {
        if (name != "" && name != "a" && name != "b") numbered = name;
    }
    ASSERT_FALSE(numbered.empty());
    // Round-tripping through stoi rejects leading zeros and any other text in the name.
    EXPECT_EQ(std::to_string(std::stoi(numbered)), numbered);
    EXPECT_LT(std::stoi(numbered), 65536);
    EXPECT_TRUE(
        Logged("main.iet(2): [chgmsg] メッセージレイヤーが " + numbered + " に変更されました。"));
    EXPECT_TRUE(Logged("main.iet(4): [/chgmsg] メッセージレイヤーが a に変更されました。"));
    // b was not stacked, so the pop returns to ""; the last pop finds the stack empty.
    EXPECT_TRUE(Logged("main.iet(6): [/chgmsg] メッセージレイヤーが  に変更されました。"));
    EXPECT_TRUE(
        Logged("main.iet(7): [/chgmsg] "
               "対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは  です。"));
    EXPECT_EQ(Var("s.current_message_layer"), "");
    // The engine's current font stack belongs to the current message layer.
    EXPECT_EQ(Engine().FontStacks().Current(), &m_layers->Current());
    EXPECT_EQ(Engine().FontStacks().Stack("").size(), 1u) << "the boot layer has its font stack";
}

TEST_F(MessageTags, LayeredLayersAreNodesOfTheBackPage) {
    Run("[chgmsg id=w layered=1]\nあ\n");
    // A layered message layer is the back content of a display node.
    const LayerNode node = m_display->Root()->Find("w");
    ASSERT_TRUE(node);
    EXPECT_EQ(&node->BackContent(), m_layers->FindMessageLayer("w"));
    EXPECT_EQ(m_display->Root()->ForeChildren().count("w"), 0u) << "shown after the next commit";

    // Switching the same id to layered=0 removes the node.
    Run("[chgmsg id=w layered=1]\nあ\n[chgmsg id=w layered=0]\n");
    EXPECT_FALSE(m_display->Root()->Find("w"));
    EXPECT_EQ(PageText(), "あ") << "the copy keeps the page";
    EXPECT_FALSE(m_layers->Registry().at("w").layered);
}

TEST_F(MessageTags, ScetweenBuildsTheNamedList) {
    Run("[chgmsg id=m]\n"
        "[scetween mode=add type=in param=alpha diff=-255 time=300 delay=20 ease=easeout_quad]\n"
        "[scetween mode=add type=in param=entirexscale diff=150 msec=100 randomdelay=1]\n"
        "[scetween mode=add type=hide param=spin ease=none]\n"
        "[scetween mode=add type=backlog_up_out param=top ease=unknown]\n"
        "[scetween mode=add type=out param=left]\n[scetween mode=init type=out]\n");
    using CInfo = CTextLayer::CTweenInfo;
    // Lists are indexed by type: in, hide and out here, with the backlog types in a separate set.
    const auto& lists = m_layers->TweenLists();
    ASSERT_EQ(lists[CMessageLayers::LIST_IN].size(), 2u);
    const CInfo& alpha = lists[CMessageLayers::LIST_IN][0];
    EXPECT_EQ(alpha.param, CInfo::PARAM_ALPHA);
    EXPECT_EQ(alpha.diff, -255);
    EXPECT_EQ(alpha.time, 300);
    EXPECT_EQ(alpha.delay, 20);
    EXPECT_EQ(alpha.ease, 2);
    EXPECT_FALSE(alpha.out);
    const CInfo& scale = lists[CMessageLayers::LIST_IN][1];
    EXPECT_TRUE(scale.entire);
    EXPECT_EQ(scale.param, CInfo::PARAM_XSCALE);
    // 150 percent is 1.5, and 1.5 × 65536 = 98304 = 0x18000.
    EXPECT_EQ(scale.diff, 0x18000) << "percent to 16.16";
    // msec is accepted in place of time.
    EXPECT_EQ(scale.time, 100);
    EXPECT_TRUE(scale.randomdelay);
    ASSERT_EQ(lists[CMessageLayers::LIST_HIDE].size(), 1u);
    EXPECT_EQ(lists[CMessageLayers::LIST_HIDE][0].param, CInfo::PARAM_NONE);
    EXPECT_EQ(lists[CMessageLayers::LIST_HIDE][0].ease, 0);
    // Per these checks, spin yields PARAM_NONE, ease none yields 0, and hide entries count as out.
    EXPECT_TRUE(lists[CMessageLayers::LIST_HIDE][0].out);
    ASSERT_EQ(m_layers->BacklogTweenLists()[3].size(), 1u);
    // An unknown ease falls back to EASE_DEFAULT.
    EXPECT_EQ(m_layers->BacklogTweenLists()[3][0].ease, CInfo::EASE_DEFAULT);
    EXPECT_TRUE(m_layers->BacklogTweenLists()[3][0].out);
    // mode=init with type=out empties the out list after its earlier add.
    EXPECT_TRUE(lists[CMessageLayers::LIST_OUT].empty());
}

TEST_F(MessageTags, RandomDelaysDrawFromTheEnginesGeneratorAlsoInPageCopies) {
    Run("[chgmsg id=m]\n");
    CTextLayer& layer = m_layers->Current();
    const auto copy = std::dynamic_pointer_cast<CTextLayer>(layer.Clone(false));
    ASSERT_TRUE(copy);
    // Seeding after the clone still governs the copy, since both draw from the engine's generator.
    Engine().Random().seed(11);
    std::mt19937 reference(11);
    // Each call takes one raw draw reduced mod 1000. The layer, the copy and the engine take the
    // first, second and third draws in turn.
    EXPECT_EQ(layer.RandomSource()(1000), reference() % 1000);
    EXPECT_EQ(copy->RandomSource()(1000), reference() % 1000);
    EXPECT_EQ(Engine().Random()(), reference());
}

TEST_F(MessageTags, HomingGlyphFollowsTheTextAndReturnsToTheTree) {
    Run("[lyc id=g file=none width=4 height=4 color=FFFFFF]\n[chgmsg id=m]\n"
        "[glyph layer=g left=2 top=3 homing=1 rplayer=p]\nあい[@]\nう[@]\n[rp]\n");
    const CTextLayer& layer = m_layers->Current();
    // While it is shown, the homing glyph leaves the tree and rides on the page.
    ASSERT_EQ(m_layers->ShownGlyph(), "g");
    EXPECT_FALSE(m_display->Root()->Find("g")) << "the glyph left the tree";
    const auto& blocks = layer.Lines()[0]->Blocks();
    EXPECT_FALSE(blocks[0]->GetGlyph());
    // Block 1 is い, the last character before [@].
    ASSERT_TRUE(blocks[1]->GetGlyph()) << "after the last character";

    Click();
    // After the click the glyph returns to the tree, hidden.
    ASSERT_TRUE(m_display->Root()->Find("g")) << "back in the tree while the text goes on";
    EXPECT_FALSE(m_display->Root()->Find("g")->BackContent().GetVisible());
    EXPECT_FALSE(blocks[1]->GetGlyph());
    // Before `rp` the page glyph is shown; p does not exist, so nothing is shown but the name.
    EXPECT_EQ(m_layers->ShownGlyph(), "p");
    Click();
    EXPECT_EQ(m_layers->ShownGlyph(), "");
}

TEST_F(MessageTags, AGlyphThatDoesNotHomeShowsWhereItIs) {
    Run("[lyc id=g file=none width=4 height=4 color=FFFFFF]\n[lyprop id=g left=30 top=40]\n"
        "[chgmsg id=m]\n[glyph layer=g]\nあ[@]\n[stop]\n");
    // Without homing, the glyph stays in the tree at its lyprop position.
    const LayerNode node = m_display->Root()->Find("g");
    ASSERT_TRUE(node) << "it stays in the tree";
    EXPECT_TRUE(node->ForeContent().GetVisible());
    EXPECT_EQ(node->BackContent().GetLeft(), 30);
    EXPECT_FALSE(m_layers->Current().Lines()[0]->Blocks()[0]->GetGlyph());
    Click();
    EXPECT_FALSE(node->ForeContent().GetVisible()) << "hidden when the wait ends";
    EXPECT_EQ(m_layers->ShownGlyph(), "");
}

TEST_F(MessageTags, VarReadsTheCurrentLayerAndItsRecords) {
    Run("[chgmsg id=m]\nあい\n[rt]\nう\n"
        "[var name=t.w system=get_message_layer_width]\n"
        "[var name=t.h system=get_message_layer_height]\n"
        "[var name=t.r system=get_message_tags id=m allfont=1]\n"
        "[var name=t.x system=get_message_tags id=none]\n");
    // 48 by 64 matches "あい" on one line and "う" on the next: two 24-wide cells by two 32-high
    // lines.
    EXPECT_EQ(Var("t.w"), "48");
    EXPECT_EQ(Var("t.h"), "64");
    // allfont=1 puts a full font record first, so with the three page tags there are four entries.
    EXPECT_EQ(Var("t.r.size"), "4");
    EXPECT_EQ(Var("t.r.0").rfind("font,left,0,top,0,width,640,", 0), 0u) << Var("t.r.0");
    EXPECT_EQ(Var("t.r.1") + " " + Var("t.r.2") + " " + Var("t.r.3"),
              "print,data,あい rt print,data,う");
    // An unknown layer leaves the size variable unset.
    EXPECT_EQ(Var("t.x.size"), "");
}

TEST(MessageTagLog, RecordTextEscapesCommasInValues) {
    const CScriptBlock block("link", {{"label", "*a,b"}, {"file", "x.iet"}}, 3);
    // The comma inside the value is escaped with a backslash, and file comes out before label even
    // though it was given second.
    EXPECT_EQ(TagRecordText(block), "link,file,x.iet,label,*a\\,b");
}

}  // namespace
}  // namespace corvane
