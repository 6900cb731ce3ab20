// Animation layers through the anime tag: the frame shown at each time after the start, loop
// points (also at 0), frames placed inside the animation, the messages, the layer tag log, and
// an idle animation that composes only when its frame changes.
#include "DisplayFixture.h"
#include "display/AnimationLayer.h"

namespace corvane::testing_display {
namespace {

// These are ARGB; ScreenPixel strips alpha, so the cases expect 0xFF0000 and 0x00FF00.
constexpr std::uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u;

class AnimationTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // Both images are solid 4 x 4, so the pixel at (1, 1) shows which frame is up.
        PutImage("a", 4, 4, std::vector<std::uint32_t>(16, RED));
        PutImage("b", 4, 4, std::vector<std::uint32_t>(16, GREEN));
    }
    // Boots `script` (ended by [flip][stop]) and returns the clock when the animation started.
    std::uint32_t Start(const std::string& script) {
        BootWith(script + "[flip][stop]\n");
        Frame();
        // The clock after the boot frame; At measures from a time like this.
        return m_clock.now;
    }
    // The colour at (1, 1) `ms` after `start`.
    std::uint32_t At(std::uint32_t start, std::uint32_t ms) {
        // ScreenPixel redraws, so moving the clock alone picks the frame shown at that time.
        m_clock.now = start + ms;
        return ScreenPixel(1, 1);
    }
};

// In "loop at 200", time runs modulo the loop point: 350 gives 150, which is at least 100, so
// green. 4000000001 leaves 1, so red, showing large times wrap without trouble. Without an end tag
// the added frame is treated as the last frame and shows nothing, so the display goes blank at 100
// ms.
TEST_F(AnimationTest, FramesShowFromTheirTimeAndALoopPointStartsOver) {
    const ScriptParams init = {{"mode", "init"}, {"id", "x"}, {"file", "a"}};
    const ScriptParams addB = {{"mode", "add"}, {"id", "x"}, {"file", "b"}, {"time", "100"}};
    const struct {
        const char* name;
        std::vector<ScriptParams> tags;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> shown;  // ms, colour
    } cases[] = {
        {"loop at 200",
         {init, addB, {{"mode", "end"}, {"id", "x"}, {"time", "200"}}},
         {{0, 0xFF0000},
          {99, 0xFF0000},
          {100, 0x00FF00},
          {199, 0x00FF00},
          {200, 0xFF0000},
          {350, 0x00FF00},
          {4000000001u, 0xFF0000}}},
        {"no loop point: the last frame is never shown",
         {init, addB},
         {{0, 0xFF0000}, {99, 0xFF0000}, {100, 0}, {5000, 0}}},
        {"a lone frame is the last frame", {init}, {{0, 0}, {100, 0}}},
        {"end without a time replaces the first frame with a loop point at 0",
         {init, addB, {{"mode", "end"}, {"id", "x"}}},
         {{0, 0}, {150, 0}, {3000, 0}}},
        {"add at 0 replaces the first frame",
         {init,
          {{"mode", "add"}, {"id", "x"}, {"file", "b"}},
          {{"mode", "end"}, {"id", "x"}, {"time", "100"}}},
         {{0, 0x00FF00}, {150, 0x00FF00}}},
    };
    // One boot serves all cases; each case re-inits the same id x, and init restarts its frame
    // list.
    Start("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The start moves 16 ms past the previous case, so each case's times count from its own
        // init.
        const std::uint32_t start = m_clock.now += 16;
        for (const ScriptParams& tag : c.tags) {
            m_engine->Execute(CScriptBlock("anime", tag, 1), false);
        }
        // The anime tags alone do not reach the screen; the flip shows them.
        m_engine->Execute(CScriptBlock("flip"), false);
        for (const auto& [ms, colour] : c.shown) EXPECT_EQ(At(start, ms), colour) << ms << " ms";
    }
}

TEST_F(AnimationTest, AFrameIsPlacedInsideTheAnimation) {
    // The frame's left=10 is inside the animation and the layer's left=5 top=2 adds to it. The red
    // frame therefore covers x 15 to 18 and y 2 to 5, so (15, 3) is red and (14, 3) is empty.
    Start(
        "[anime mode=init id=x file=a left=10][anime mode=end id=x time=1000]"
        "[lyprop id=x left=5 top=2]");
    EXPECT_EQ(ScreenPixel(15, 3), 0xFF0000u);
    EXPECT_EQ(ScreenPixel(14, 3), 0u);
    CLayerInfo info;
    // FindLayerInfo returns false when it finds the layer.
    ASSERT_FALSE(m_display->FindLayerInfo("x", info));
    EXPECT_EQ(info.width, 4) << "the size of the frame at 0";
}

TEST_F(AnimationTest, MessagesAndTheLayerTagLog) {
    Start(
        "[lyc id=img file=a]\n"
        "[anime mode=add id=img file=b time=10]\n"
        "[anime mode=init id=x file=missing]\n"
        "[anime mode=init id=x file=a][anime mode=add id=x file=b time=100]"
        "[anime mode=end id=x time=200]\n");
    EXPECT_TRUE(
        Logged("main.iet(2): [anime id=\"img\"] 指定されたアニメーションが見つかりません。"));
    EXPECT_TRUE(
        Logged("main.iet(3): [anime file=\"missing\"] "
               "指定されたファイルは見つからないか、非対応形式です。"));
    std::vector<std::string> modes;
    for (const CScriptBlock& block : m_tagLog->Entries("x"))
        modes.push_back(block.GetParam("mode"));
    // The tag log keeps each anime tag of x in order, so the animation can be rebuilt from it.
    EXPECT_EQ(modes, (std::vector<std::string>{"init", "add", "end"}));

    m_engine->Execute(CScriptBlock("anime", {{"id", "x"}, {"mode", "init"}, {"file", "b"}}, 9),
                      false);
    EXPECT_EQ(m_tagLog->Entries("x").size(), 1u) << "init starts the list again";
    m_engine->Execute(CScriptBlock("animedel", {{"id", "x"}}, 10), false);
    EXPECT_TRUE(m_tagLog->Entries("x").empty());
    EXPECT_EQ(m_display->FindNode("x"), nullptr);
}

TEST_F(AnimationTest, AnIdleAnimationComposesOnlyWhenItsFrameChanges) {
    Start(
        "[anime mode=init id=x file=a][anime mode=add id=x file=b time=500]"
        "[anime mode=end id=x time=1000]");
    int composed = 0;
    // Three seconds at 60 frames a second.
    const std::uint32_t start = m_clock.now;
    for (int frame = 0; frame < 180; ++frame) {
        m_clock.now = start + std::uint32_t(frame * 1000 / 60);
        m_input->Update(m_clock.now);
        m_engine->Step(m_clock.now);
        if (m_display->HasVisibleChanges()) {
            ++composed;
            m_display->Draw();
        }
    }
    // With a 1000 ms loop the frame changes every 500 ms. The 180 frames reach 179 * 1000 / 60 =
    // 2983 ms, so five changes plus the first compose make six; the other frames draw nothing.
    EXPECT_EQ(composed, 6) << "the first frame and the changes at 0.5, 1, 1.5, 2 and 2.5 s";
}

}  // namespace
}  // namespace corvane::testing_display
