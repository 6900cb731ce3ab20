// Links in a text layer, driven by a hand-moved pointer frame by frame: which highlights pulse,
// what a click runs and disables, how the pulse ends, and how links end with their page. The
// glyphs come from box fonts with fixed cells, so every character's place is known.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../display/DisplayFixture.h"
#include "TextTestSupport.h"
#include "text/FontRenderer.h"
#include "text/LinkTags.h"
#include "text/LinkableTextLayer.h"

namespace corvane::testing_display {
namespace {

using testing_text::CBoxFont;
using CLinkableOneChar = CLinkableTextLayer::CLinkableOneChar;

// The button code that Step receives in its held set. A press frame followed by a frame with an
// empty set makes one click.
constexpr int LEFT = CInput::VK_LBUTTON;
// Main cells are 8 x 8, ruby cells 4 x 4; five main characters fill a line of the text area.
constexpr int CELL = 8;
constexpr int RUBY_CELL = 4;
constexpr int TEXT_WIDTH = 5 * CELL;

// Each test gets a fresh link layer over two box fonts. The helpers move the pointer frame by
// frame and read back the highlight state of each character, and clicks counts how often each
// link's action ran.
class LinkableTextLayerTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        auto main = std::make_shared<CBoxFont>("main");
        main->cellWidth = main->cellHeight = CELL;
        auto ruby = std::make_shared<CBoxFont>("ruby");
        ruby->cellWidth = ruby->cellHeight = RUBY_CELL;
        // The ruby font treats 'x' as a character it lacks. The test of characters with nothing to
        // cover relies on this.
        ruby->missingCode = 'x';
        // The renderer holds both fonts, and the layer picks them by the face names "main" and
        // "ruby" that MakeLayer sets.
        m_fonts = std::make_shared<CFontRenderer>(m_renderer,
                                                  std::vector<std::shared_ptr<CFont>>{main, ruby});
        m_layer = MakeLayer();
    }

    // Wires the layer to the display's tween table and to the input, so hovering starts tweens
    // that Step then advances.
    std::shared_ptr<CLinkableTextLayer> MakeLayer() {
        auto layer = std::make_shared<CLinkableTextLayer>("message", m_renderer, m_fonts,
                                                          m_display->Tweens(), m_input.get());
        CTextLayer::CProperty& p = layer->Property();
        p.face = "main";
        p.rubyface = "ruby";
        p.size = CELL;
        p.rubysize = 0;
        p.width = TEXT_WIDTH;
        p.height = SCREEN;
        layer->SetEncoding(2);
        return layer;
    }

    // Prints `text` as one link whose action counts into `clicks[index]`.
    void PrintLink(const std::string& text, std::size_t index) {
        // Grows the counters before the action captures index, so the increment at click time
        // stays in range.
        if (clicks.size() <= index) clicks.resize(index + 1);
        m_layer->BeginLink([this, index] { ++clicks[index]; });
        m_layer->PrintText(text);
        m_layer->EndLink();
    }

    // One frame: tweens advance, the pointer is sampled, the layer runs its prepare pass.
    void Step(int x, int y, std::set<int> buttons = {}) {
        // Tweens advance before Prepare, so a pulse that Prepare starts in this frame first moves
        // on the next Step.
        m_clock.now += 16;
        m_display->Tweens().Update(m_clock.now);
        m_pointer.x = x;
        m_pointer.y = y;
        // The held set is replaced every frame, so leaving it empty releases any button held in
        // the frame before.
        m_pointer.down = std::move(buttons);
        m_input->Update(m_clock.now);
        m_layer->Prepare(CMatrix2D(), 255.0f);
    }
    // Frames until `ms` have passed, the pointer kept at (x, y).
    void Wait(int ms, int x, int y) {
        // Runs ms / 16 frames, rounded up. Wait(240, ...) is 15 frames and exactly 240 ms;
        // Wait(100, ...) is 7 frames and 112 ms.
        for (int t = 0; t < ms; t += 16) Step(x, y);
    }
    void Click(int x, int y) {
        // A press frame then a release frame, 32 ms of clock in all.
        Step(x, y, {LEFT});
        Step(x, y);
    }

    // Highlight alphas of the characters of link `index`, in link order.
    std::vector<int> Alphas(std::size_t index) const {
        std::vector<int> alphas;
        for (const auto& c : m_layer->Links().at(index)->Chars()) {
            // A character without a highlight reads as -1, which keeps it apart from a highlight
            // faded to 0.
            alphas.push_back(c->GetHighlight() ? c->GetHighlight()->GetAlpha() : -1);
        }
        return alphas;
    }
    static bool AllAbove(const std::vector<int>& alphas, int floor) {
        for (int a : alphas) {
            if (a <= floor) return false;
        }
        // An empty list fails, so a link that gathered no characters cannot pass by default.
        return !alphas.empty();
    }
    // True only when every character of the link has a highlight with a click handler. A link with
    // no characters counts as reacting.
    bool Reacts(std::size_t index) const {
        for (const auto& c : m_layer->Links().at(index)->Chars()) {
            if (!c->GetHighlight() || !c->GetHighlight()->GetEventHandler(ILayer::EVENT_CLICK)) {
                return false;
            }
        }
        return true;
    }

    std::shared_ptr<CFontRenderer> m_fonts;
    std::shared_ptr<CLinkableTextLayer> m_layer;
    // Indexed by the index given to PrintLink. Two links given the same index share one counter.
    std::vector<int> clicks;
};

TEST_F(LinkableTextLayerTest, HoveringALinkPulsesOnlyItsCharacters) {
    PrintLink("123", 0);
    m_layer->PrintText("4");
    PrintLink("5", 1);
    Step(0, 0);
    // x = 10 lies in cell 1, the "2" of the first link.
    Step(CELL + 2, 2);  // on "2"
    Wait(240, CELL + 2, 2);
    EXPECT_TRUE(AllAbove(Alphas(0), 0)) << "every character of the hovered link lights";
    // The second link was never hovered, so its highlight stays at alpha 0.
    EXPECT_EQ(Alphas(1), std::vector<int>{0});
    EXPECT_TRUE(m_layer->Links()[0]->IsHovered());
    const auto& plain = m_layer->Lines()[0]->Blocks()[3]->Chars()[0];
    EXPECT_EQ(std::dynamic_pointer_cast<CLinkableOneChar>(plain)->GetHighlight(), nullptr)
        << "text outside a link has no highlight";

    // x = 26 lies in cell 3. Leaving the link is enough to start the fade; no other link needs to
    // be hovered.
    Step(3 * CELL + 2, 2);  // onto the plain "4": the pulse starts ending
    EXPECT_FALSE(m_layer->Links()[0]->IsHovered());
    Wait(1000, 3 * CELL + 2, 2);
    EXPECT_EQ(Alphas(0), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(m_display->Tweens().Empty()) << "the ended pulses leave the tween table";
}

TEST_F(LinkableTextLayerTest, TheHighlightAddsWhiteOverTheGlyph) {
    // The ink is blue at 0x80, so the added white shows on its own in the red and green channels.
    m_layer->Property().color = 0x000080;
    PrintLink("1", 0);
    m_layer->PrintText("2");
    // Composes the layer alone and reads a pixel as 0xRRGGBB.
    auto pixel = [this](int x, int y) {
        // Each call uses a fresh draw list and composes onto a cleared target, so earlier samples
        // leave nothing behind.
        CDrawList list;
        m_layer->Draw(CMatrix2D(), 255.0f, list);
        m_renderer->SetTarget(nullptr);
        m_renderer->ClearTarget();
        list.Compose();
        return m_renderer->GetPixel(CPoint(x, y)) & 0xFFFFFFu;
    };
    Step(0, 0);
    Step(2, 2);
    Wait(240, 2, 2);
    // The alpha reached after 240 ms of hovering is the amount of white added in every case. With
    // a = 100 the ink pixel should read 0x6464E4, since blue becomes 0x80 + 100.
    const auto a = std::uint32_t(Alphas(0)[0]);
    // With a zero alpha the highlight cases would equal the plain ones and prove nothing.
    ASSERT_GT(a, 0u);
    const struct {
        const char* name;
        int x, y;
        std::uint32_t expected;
    } cases[] = {
        {"ink under the highlight", 0, 0, (a << 16) | (a << 8) | std::min(0x80 + a, 0xFFu)},
        {"blank cell under the highlight", 4, 4, (a << 16) | (a << 8) | a},
        {"ink outside the link", CELL, 0, 0x000080},
        {"blank cell outside the link", CELL + 4, 4, 0},
    };
    for (const auto& c : cases) {
        const std::uint32_t got = pixel(c.x, c.y);
        // The compositor's add rounds the weighted source its own way: one step either side.
        for (int shift : {0, 8, 16}) {
            const int channel = int((got >> shift) & 0xFF);
            const int expected = int((c.expected >> shift) & 0xFF);
            EXPECT_NEAR(channel, expected, 1) << c.name << std::hex << " got " << got;
        }
    }
}

TEST_F(LinkableTextLayerTest, AClickRunsTheActionAndDisablesEveryLinkUntilEnabled) {
    PrintLink("12", 0);
    PrintLink("34", 1);
    Step(0, 0);
    // Link 0 covers cells 0 and 1, and link 1 covers cells 2 and 3. x = 26 is in cell 3.
    Step(3 * CELL + 2, 2);  // hover "4", then click it
    Wait(100, 3 * CELL + 2, 2);
    Click(3 * CELL + 2, 2);
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
    EXPECT_FALSE(Reacts(0));
    EXPECT_FALSE(Reacts(1));
    // The click ends the pulse without a fade, which is why the tween table is empty at once.
    EXPECT_EQ(Alphas(1), (std::vector<int>{0, 0})) << "a click drops the highlight at once";
    EXPECT_TRUE(m_display->Tweens().Empty());

    // x = 2 hits link 0 and x = 26 hits link 1. Neither click may change the counters.
    Click(2, 2);
    Click(3 * CELL + 2, 2);
    EXPECT_EQ(clicks, (std::vector<int>{0, 1})) << "disabled links ignore clicks";

    // After enabling, clicking "1" runs link 0's action once.
    m_layer->EnableLinks();
    Click(2, 2);
    EXPECT_EQ(clicks, (std::vector<int>{1, 1}));
}

TEST_F(LinkableTextLayerTest, ALinkBrokenOverTwoLinesLightsAsOne) {
    m_layer->PrintText("123");
    PrintLink("4567", 0);
    ASSERT_EQ(m_layer->GetCurrentLine(), 1);
    ASSERT_EQ(m_layer->Links()[0]->Chars().size(), 4u);
    Step(0, 0);
    Step(CELL + 2, CELL + 2);  // "7" on the second line
    Wait(240, CELL + 2, CELL + 2);
    EXPECT_TRUE(AllAbove(Alphas(0), 0));
    // Clicking a character on the other line runs the same single action.
    Click(3 * CELL + 2, 2);  // "4" on the first line
    EXPECT_EQ(clicks, std::vector<int>{1});
}

TEST_F(LinkableTextLayerTest, TheHighlightCoversTheCharactersShareOfTheLine) {
    CTextLayer::CProperty& p = m_layer->Property();
    // A main highlight starts spacemiddle (2) above its glyph and reaches spacebottom (3) below
    // it, so it is 8 + 2 + 3 = 13 high at top -2. A ruby highlight starts spacetop (1) above and
    // is 4 + 1 = 5 high.
    p.rubysize = RUBY_CELL;
    p.spacetop = 1;
    p.spacemiddle = 2;
    p.spacebottom = 3;
    m_layer->BeginLink([] {});
    // A negative return stops the test before the link's characters are read.
    ASSERT_GE(m_layer->PrintBlock("12", "ab"), 0);
    m_layer->EndLink();
    const auto chars = m_layer->Links()[0]->Chars();
    ASSERT_EQ(chars.size(), 4u) << "main characters, then ruby characters";
    const struct {
        std::size_t index;
        bool ruby;
        int width;
        int height;
        int top;
    } cases[] = {
        {0, false, CELL, CELL + 2 + 3, -2},
        {1, false, CELL, CELL + 2 + 3, -2},
        {2, true, RUBY_CELL, RUBY_CELL + 1, -1},
        {3, true, RUBY_CELL, RUBY_CELL + 1, -1},
    };
    for (const auto& c : cases) {
        const auto& highlight = chars[c.index]->GetHighlight();
        ASSERT_NE(highlight, nullptr) << "character " << c.index;
        EXPECT_EQ(chars[c.index]->IsRuby(), c.ruby) << "character " << c.index;
        EXPECT_EQ(highlight->GetWidth(), c.width) << "character " << c.index;
        EXPECT_EQ(highlight->GetHeight(), c.height) << "character " << c.index;
        EXPECT_EQ(highlight->GetTop(), c.top) << "character " << c.index;
        EXPECT_EQ(highlight->GetLeft(), 0) << "character " << c.index;
        EXPECT_EQ(highlight->GetLayerMode(), 1) << "character " << c.index;
        // Every highlight, main or ruby, uses the same opaque white image.
        EXPECT_EQ(highlight->GetImage()->GetPixel(CPoint(0, 0)), 0xFFFFFFFFu)
            << "character " << c.index;
    }
}

TEST_F(LinkableTextLayerTest, CharactersWithNothingToCoverGetNoHighlight) {
    m_layer->Property().rubysize = RUBY_CELL;
    // A kerning of minus one cell cancels the main character's 8 pixel advance.
    m_layer->Property().kerning = -CELL;
    m_layer->BeginLink([] {});
    // Both characters end with an advance below 1: the "1" through the kerning, the ruby "x"
    // because its font lacks it.
    m_layer->PrintBlock("1", "x");  // the ruby font has no 'x'
    m_layer->EndLink();
    const auto chars = m_layer->Links()[0]->Chars();
    ASSERT_EQ(chars.size(), 2u);
    for (const auto& c : chars) {
        EXPECT_LT(c->GetAdvance(), 1);
        EXPECT_EQ(c->GetHighlight(), nullptr) << (c->IsRuby() ? "ruby" : "main");
    }
}

TEST_F(LinkableTextLayerTest, LinksMadeAfterDisablingAreActive) {
    PrintLink("1", 0);
    // Disabling reaches only the links that exist now. The link printed next starts enabled.
    m_layer->DisableLinks();
    PrintLink("2", 1);
    EXPECT_FALSE(Reacts(0));
    EXPECT_TRUE(Reacts(1));
    Step(0, 0);
    // x = 10 is the "2" of link 1, which runs. Clicking "1" afterwards does nothing, since link 0
    // was disabled before.
    Click(CELL + 2, 2);
    Click(2, 2);
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
}

TEST_F(LinkableTextLayerTest, AClearedPageForgetsItsLinks) {
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "out animation" : "at once");
        // Cleared so the counters start at zero in each mode; PrintLink grows the vector again.
        clicks.clear();
        PrintLink("12", 0);
        Step(0, 0);
        // Hovering before the clear leaves a pulse running, and the clear has to end it.
        Step(2, 2);  // pulsing when the page ends
        Wait(100, 2, 2);
        CTextLayer::CTweenInfo fade;
        fade.param = CTextLayer::CTweenInfo::PARAM_ALPHA;
        fade.diff = -255;
        fade.time = 2000;
        fade.out = true;
        // The links are dropped at once, even when the page fades out over 2000 ms.
        m_layer->ClearPage(animated ? CTextLayer::CTweenList{fade} : CTextLayer::CTweenList{});
        EXPECT_TRUE(m_layer->Links().empty());
        EXPECT_FALSE(m_layer->IsLinkOpen());
        Click(2, 2);
        // PrintLink made the vector one entry long, so this checks that the old action did not
        // run.
        EXPECT_TRUE(clicks.empty() || clicks[0] == 0) << "the old page's link does nothing";
        m_layer->PrintText("3");
        m_layer->ClearPageNow();  // the old characters are gone now
        // A 2000 ms fade cannot finish within 600 ms. An empty tween table here therefore means
        // ClearPageNow ended the fade along with the pulses.
        Wait(600, 2, 2);
        EXPECT_TRUE(m_display->Tweens().Empty()) << "no pulse outlives its characters";
    }
}

TEST_F(LinkableTextLayerTest, LeavingEndsThePulseAtZero) {
    // Alpha samples after leaving at `leaveMs` into the pulse.
    const struct {
        const char* name;
        int leaveMs;
        int peakAfter;  // the swing is at 128 this long after leaving, -1 when it only falls
        int endAfter;   // alpha is 0 and the pulse ended this long after leaving
    } cases[] = {
        {"rising", 240, 260, 770},
        {"falling", 740, -1, 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty page with a fresh link in cell 0.
        m_layer->ClearPageNow();
        clicks.clear();
        PrintLink("1", 0);
        // The parking point is far away from the single character in cell 0.
        Step(SCREEN - 1, SCREEN - 1);
        Step(2, 2);
        Step(2, 2);  // the pulse takes its start time here
        // Together with the leaving Step below, the pointer leaves leaveMs after the pulse's
        // start. For "rising" that is 224 ms of Wait plus 16, which makes 240.
        Wait(c.leaveMs - 16, 2, 2);
        Step(SCREEN - 1, SCREEN - 1);
        const int atLeave = Alphas(0)[0];
        EXPECT_GT(atLeave, 0);
        int peak = atLeave;
        int elapsed = 0;
        // The loop stops short of endAfter. For "rising" it ends at 752 ms, before 770, so the
        // pulse must still be running; the 48 ms Wait then reaches 800, past the end.
        while (elapsed < c.endAfter - 20) {
            Step(SCREEN - 1, SCREEN - 1);
            elapsed += 16;
            peak = std::max(peak, Alphas(0)[0]);
            // After leaving on a falling swing, the alpha may only go down towards 0.
            if (c.peakAfter < 0) {
                EXPECT_LE(Alphas(0)[0], atLeave) << elapsed << " ms";
            }
        }
        // The rising case must climb on to 128 before it falls. The falling case never goes above
        // its alpha at the moment of leaving.
        EXPECT_EQ(peak, c.peakAfter < 0 ? atLeave : 128);
        EXPECT_FALSE(m_display->Tweens().Empty()) << "still moving";
        Wait(48, SCREEN - 1, SCREEN - 1);
        EXPECT_EQ(Alphas(0)[0], 0);
        EXPECT_TRUE(m_display->Tweens().Empty());
    }
}

TEST_F(LinkableTextLayerTest, ALinkClosesWhenTheLayoutIsCommitted) {
    m_layer->BeginLink([] {});
    m_layer->PrintText("1");
    // The prepare pass also closes the open link, so "2" is printed outside it.
    Step(0, 0);  // the prepare pass commits the layout
    EXPECT_FALSE(m_layer->IsLinkOpen());
    m_layer->PrintText("2");
    // EndLink with no link open adds nothing to the link.
    m_layer->EndLink();
    EXPECT_EQ(m_layer->Links()[0]->Chars().size(), 1u);
    const auto& second = m_layer->Lines()[0]->Blocks()[1]->Chars()[0];
    EXPECT_EQ(std::dynamic_pointer_cast<CLinkableOneChar>(second)->GetHighlight(), nullptr);
}

TEST_F(LinkableTextLayerTest, WrappingDoesNotAddCharactersToALinkTwice) {
    // "(" may not end a line: when "5" wraps, "(" moves down with it.
    m_layer->PrintText("1234");
    PrintLink("(5", 0);
    ASSERT_EQ(m_layer->GetCurrentLine(), 1);
    ASSERT_EQ(m_layer->Lines()[1]->Blocks().size(), 2u);
    // Wrapping moves "(" a second time, and it must still be counted only once.
    EXPECT_EQ(m_layer->Links()[0]->Chars().size(), 2u);
}

TEST_F(LinkableTextLayerTest, AClonedLayerTakesOverTheLinks) {
    PrintLink("1", 0);
    // A second, still open link for the clone to carry over.
    m_layer->BeginLink([] {});
    m_layer->SetLinksEnabled(false);
    // Cloning with true moves the links to the copy. The original keeps no links and no open link,
    // while the copy has both links, the open state and the disabled flag.
    const auto copy = std::dynamic_pointer_cast<CLinkableTextLayer>(m_layer->Clone(true));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(m_layer->Links().empty());
    EXPECT_FALSE(m_layer->IsLinkOpen());
    EXPECT_EQ(copy->Links().size(), 2u);
    EXPECT_TRUE(copy->IsLinkOpen());
    EXPECT_FALSE(copy->GetLinksEnabled());
    EXPECT_EQ(copy->Lines(), m_layer->Lines()) << "the lines are shared";

    // Swapping m_layer makes Step, Click, Alphas and Reacts work on the copy.
    m_layer = copy;
    Step(0, 0);
    // The copy's enabled flag reads false, yet link 0 still runs when clicked.
    Click(2, 2);
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_FALSE(Reacts(0)) << "the click disabled the copy's links";
}

// --- The tags ------------------------------------------------------------------------------

// Keeps every recorded message tag.
class CRecordingTagLog : public IMessageTagLog {
public:
    // Keeps copies of the blocks in the order they were recorded.
    void Record(const CScriptBlock& block) override { recorded.push_back(block); }
    std::vector<CScriptBlock> recorded;
};

// Runs the link tags from a script against the fixture's layer and keeps every recorded tag for
// inspection.
class LinkTagsTest : public LinkableTextLayerTest {
protected:
    void SetUp() override {
        LinkableTextLayerTest::SetUp();
        m_engine->Services().messageTagLog = m_tagLog;
        // The lambda reads m_layer on each call, so the tags also follow a layer swapped in later.
        RegisterLinkTags(*m_engine, [this] { return m_layer.get(); });
        // Script text reaches the layer through this handler. The restoring flag is ignored.
        m_engine->RegisterTag("print", [this](CCorvane&, const CScriptBlock& block, bool) {
            m_layer->PrintText(block.GetParam("data"));
        });
    }
    // A frame of the engine, then the layer's pass.
    void EngineStep(int x, int y, std::set<int> buttons = {}) {
        m_pointer.x = x;
        m_pointer.y = y;
        m_pointer.down = buttons;
        m_clock.now += 16;
        m_input->Update(m_clock.now);
        m_engine->Step(m_clock.now);
        m_layer->Prepare(CMatrix2D(), 255.0f);
    }
    std::shared_ptr<CRecordingTagLog> m_tagLog = std::make_shared<CRecordingTagLog>();
};

TEST_F(LinkTagsTest, ClickingALinkJumpsToItsLabelAndDisablesTheLinks) {
    // Link a covers cells 0 and 1, "3" is in cell 2, and link b covers cells 3 and 4.
    BootWith(
        "[link label=a]12[/link]3[link label=b]45[/link][stop]\n"
        "*a\n[mark id=a][stop]\n"
        "*b\n[mark id=b][linkenable][stop]\n");
    EngineStep(0, 0);
    ASSERT_EQ(m_layer->Links().size(), 2u);
    // x = 34 is cell 4, the "5" of link b.
    EngineStep(4 * CELL + 2, 2, {LEFT});
    EngineStep(4 * CELL + 2, 2);
    EXPECT_EQ(marks, std::vector<std::string>{"b"});
    EXPECT_TRUE(Reacts(0)) << "linkenable after the jump";
    // The link's characters outlive the jump: link b still has its two.
    EXPECT_EQ(m_layer->Links()[1]->Chars().size(), 2u);

    std::vector<std::string> recorded;
    for (const CScriptBlock& block : m_tagLog->recorded) {
        recorded.push_back(block.GetName() + ":" + block.GetParam("file"));
    }
    EXPECT_EQ(recorded,
              (std::vector<std::string>{"link:main.iet", "/link:", "link:main.iet", "/link:"}))
        << "the links are recorded with the file they run in; enabling is not";
}

TEST_F(LinkTagsTest, DisablingAndReplayingFollowTheTags) {
    BootWith("[link label=a]1[/link][linkdisable][stop]\n*a\n[mark id=a][stop]\n");
    EngineStep(0, 0);
    EXPECT_FALSE(Reacts(0));
    // linkreset makes the disabled link react again.
    m_engine->Execute(CScriptBlock("linkreset", 1), false);
    EXPECT_TRUE(Reacts(0));
    const std::size_t recorded = m_tagLog->recorded.size();
    // The true flag marks a replay, as when a page is restored, so neither replayed tag reaches
    // the log.
    m_engine->Execute(CScriptBlock("link", "label", "a", 1), true);
    m_engine->Execute(CScriptBlock("/link", 1), true);
    EXPECT_EQ(m_tagLog->recorded.size(), recorded) << "replayed tags are not recorded again";
}

}  // namespace
}  // namespace corvane::testing_display
