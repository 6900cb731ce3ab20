// The play-mode tags as a reader meets them through the keys: command skip and the read marks,
// automode, hiding, the right-click script and the requests of `exec`.
#include "engine/EngineFixture.h"
#include "variables/SystemVariables.h"

namespace corvane::testing_engine {
namespace {

// Keys that are not clicks: space hides the text and shift ends hiding.
constexpr int VK_SHIFT = 0x10;
constexpr int VK_SPACE = 0x20;

// Blocks 0 to 5 are read; block 6 is the first never run before.
constexpr const char* READ_SCRIPT =
    "[var name=t.during data=$s.status.alreadyread]\n@\n[mark id=b]\n@\n[mark id=c]\n@\n"
    "[mark id=d]\n@\n[mark id=e]\n";

// With unread=0, skip passes the read click waits but halts at the click wait after block 6, so e
// never runs in five frames. With unread=1, skip runs on to the end of the script and the skip
// status stays 1.
TEST_F(EngineTest, CommandSkipStopsAtTheFirstUnreadBlockUnlessSkippingUnread) {
    const struct {
        bool unread;
        std::vector<std::string> marks;
        bool ended;
    } cases[] = {
        {false, {"b", "c", "d"}, false},
        {true, {"b", "c", "d", "e"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unread ? "unread=1" : "unread=0");
        MakeEngine();
        BootWith(READ_SCRIPT);
        // Marks blocks 0 to 5 as read before skipping is requested.
        Engine().ReadSets()["main.iet"] = {0, 1, 2, 3, 4, 5};
        Engine().Execute(CScriptBlock("skip", "unread", c.unread ? "1" : "0"), false);
        // The skip tag only sets whether unread blocks may be skipped. The exec request is what
        // turns command skip on, at once.
        Engine().Execute(CScriptBlock("exec", "command", "skip"), false);
        ASSERT_TRUE(Engine().IsCommandSkip());
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(Engine().IsEnded(), c.ended);
        CCorvaneVariables& vars = Engine().Variables();
        EXPECT_EQ(vars.GetInt("t.during"), 1) << "the read blocks were known as read";
        EXPECT_EQ(vars.GetInt(sysvar::STATUS_ALREADY_READ), 0) << "block 6 was not";
        EXPECT_EQ(vars.GetInt(sysvar::STATUS_COMMAND_SKIP), c.unread ? 1 : 0);
        EXPECT_EQ(Engine().ReadSets()["main.iet"].count(6), 1u) << "and now it is";
    }
}

TEST_F(EngineTest, ReadMarksBeyondTheScriptAreDroppedWhenItLoads) {
    Put("other.iet", "[mark id=x]\n[mark id=y]\n");
    BootWith("[call file=other.iet]\n");
    // other.iet has two blocks, 0 and 1, so -3, 2 and 500 are out of range.
    Engine().ReadSets()["other.iet"] = {-3, 0, 1, 2, 500};
    std::string name = "other.iet";
    ASSERT_FALSE(Engine().LoadScript(name));
    Frame();
    EXPECT_EQ(Engine().ReadSets()["other.iet"], (std::set<std::int32_t>{0, 1}));
}

// The A key turns automode on only after an [automode] tag that allows it. A left click then turns
// it off again, unless stopbyclick=0.
TEST_F(EngineTest, AutomodeNeedsItsTagAndAClickEndsItUnlessStopByClickIsOff) {
    const struct {
        const char* tag;
        bool onAfterA;
        bool onAfterClick;
    } cases[] = {
        {"", false, false},
        {"[automode]", true, false},
        {"[automode stopbyclick=0]", true, true},
        {"[automode allow=0]", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        MakeEngine();
        // Four click waits keep the script waiting through all four frames.
        BootWith(std::string(c.tag) + "\n@\n@\n@\n@\n");
        Frame();
        Frame({VK_A});
        EXPECT_EQ(Engine().IsAutomode(), c.onAfterA);
        EXPECT_EQ(Engine().Variables().GetInt(sysvar::STATUS_AUTOMODE), c.onAfterA ? 1 : 0);
        Frame();
        Frame({VK_LBUTTON});
        EXPECT_EQ(Engine().IsAutomode(), c.onAfterClick);
    }
}

TEST_F(EngineTest, AutomodeWaitsItsDelayAfterEachClickWait) {
    BootWith("[automode]\n[exec command=automode]\n@\n[mark id=one]\n@\n[mark id=two]\n");
    Engine().Variables().SetInt(sysvar::AUTOMODE_WAIT, 500);
    std::vector<std::uint32_t> times;
    // The 200-frame bound, 3200 ms of clock time, is far above the 500 ms delay, so a stuck run
    // fails the ASSERT instead of looping.
    while (frame < 200 && marks.size() < 2) {
        Frame();
        // Records the clock of the frame in which each new mark appeared.
        if (times.size() < marks.size()) times.push_back(m_clock.now);
    }
    ASSERT_EQ(times.size(), 2u);
    // The wait is armed in the frame after the click wait begins, and ends strictly after it.
    EXPECT_GT(times[1] - times[0], 500u);
    EXPECT_LE(times[1] - times[0], 500u + 3 * 16);
}

TEST_F(EngineTest, HideNeedsItsTagAndAnyKeyShowsAgain) {
    // Space hides nothing at the first click wait. The click moves on to the [hide] tag, after
    // which space hides at the next wait, and shift shows the text again.
    BootWith("@\n[hide]\n@\n[mark id=end]\n");
    Frame();
    Frame({VK_SPACE});
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait) << "hiding is off at boot";
    Frame({VK_LBUTTON});
    Frame();
    Frame({VK_SPACE});
    EXPECT_EQ(Engine().Status(), CCorvane::Hidden);
    Frame({VK_SHIFT});
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait) << "any key of role 4 ends hiding";
    EXPECT_TRUE(marks.empty()) << "and does not advance the text";
}

TEST_F(EngineTest, TheRightClickScriptOpensWithTheRightButtonAndLeavesThroughLeave) {
    Put("menu.iet", "[mark id=menu]\n[stop]\n*leave\n[mark id=left]\n[return]\n");
    // The right button enters menu.iet, where [stop] holds. A second right button goes to its
    // *leave label, whose return goes back to the click wait in main.iet.
    BootWith("[rclick allow=1 file=menu.iet]\n@\n[mark id=after]\n");
    Frame();
    Frame({VK_RBUTTON});
    EXPECT_EQ(marks, (std::vector<std::string>{"menu"}));
    EXPECT_TRUE(Engine().InRightClick());
    Frame();
    Frame({VK_RBUTTON});
    EXPECT_EQ(marks, (std::vector<std::string>{"menu", "left"}));
    EXPECT_FALSE(Engine().InRightClick());
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait) << "back at the click wait it left";
    Frame({VK_LBUTTON});
    EXPECT_EQ(marks, (std::vector<std::string>{"menu", "left", "after"}));
}

TEST_F(EngineTest, ExecRequestsAreServedAtTheNextClickWait) {
    Put("rclick.iet", "[mark id=menu]\n[stop]\n");
    // The hide request keeps the engine waiting for a frame before text is marked, and takes
    // effect at the next click wait. The rclick request is served the same way after the click,
    // opening rclick.iet because [rclick] names no file.
    BootWith(
        "[hide]\n[rclick allow=1]\n[exec command=hide]\n[mark id=text]\n@\n"
        "[exec command=rclick]\n@\n");
    Frame();
    EXPECT_EQ(Engine().Status(), CCorvane::Waiting) << "the request waits for a frame";
    EXPECT_TRUE(marks.empty());
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"text"}));
    Frame();
    EXPECT_EQ(Engine().Status(), CCorvane::Hidden) << "hidden at the click wait";
    Frame({VK_SPACE});
    Frame({VK_LBUTTON});
    Frame();
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"text", "menu"}));
    EXPECT_TRUE(Engine().InRightClick());
}

}  // namespace
}  // namespace corvane::testing_engine
