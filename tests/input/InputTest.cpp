/*
 * Drives CInput from a CScriptedInputSource, a script of events per frame, under a virtual clock
 * as the headless runner does, and checks key edges, held keys, repeat, wheel notches, clicks and
 * cursor mapping. CKeyConfig is tested on top, both its default role bindings and its parsing of
 * configured key lists. The parse tests check which script lines are refused and how dialog
 * answers, text and key lines become window events of their frames. Tests call Sample for every
 * frame in turn, because edges such as IsDownEdge hold only in the sample where the change was
 * first seen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/Input.h"
#include "input/KeyConfig.h"
#include "platform/headless/Headless.h"

namespace corvane {
namespace {

// Runs an input script frame by frame through the input state, as the headless runner does.
class ScriptedInput : public ::testing::Test {
protected:
    // Parse returns false on success and fills error otherwise; the 640 x 480 client size is what
    // clicks are checked against.
    void Load(const std::string& script) {
        std::string error;
        ASSERT_FALSE(source.Parse(script, error)) << error;
        source.SetClientSize(640, 480);
    }
    // Samples frame `frame` at the virtual clock's time for it.
    void Sample(std::uint64_t frame) {
        // Order matters: the clock moves to the frame, the frame's events apply and may yield a
        // wheel notch, the notch goes in with its sign as the direction, and only then does Update
        // sample at the frame's time.
        clock.SetFrame(frame);
        const int notch = source.ApplyFrame(frame);
        if (notch) input.OnWheel(notch > 0);
        input.Update(clock.NowMs());
    }

    CVirtualClock clock;
    CScriptedInputSource source;
    CInput input{source};
};

TEST_F(ScriptedInput, KeyHeldPastTheRepeatDelay) {
    // Held from frame 0 to frame 35 (600 ms at 60 frames per second).
    Load("0 down 65\n36 up 65\n");
    // At 60 frames per second frame n is n x 1000 / 60 ms: frame 30 is 500 ms, the delay itself,
    // so repeat starts at frame 31 (about 517 ms), and push is still true at frame 35 until
    // release at frame 36.
    struct Expect {
        std::uint64_t frame;
        bool downEdge, push, down, upEdge;
    } expects[] = {
        {0, true, true, true, false},    {1, false, false, true, false},
        {30, false, false, true, false},  // exactly 500 ms: not yet repeating
        {31, false, true, true, false},  {35, false, true, true, false},
        {36, false, false, false, true}, {37, false, false, false, false},
    };
    std::uint64_t frame = 0;
    for (const Expect& e : expects) {
        // frame carries over between expectations, so every frame is sampled exactly once.
        for (; frame <= e.frame; ++frame) Sample(frame);
        EXPECT_EQ(input.IsDownEdge(65), e.downEdge) << "frame " << e.frame;
        EXPECT_EQ(input.IsPush(65), e.push) << "frame " << e.frame;
        EXPECT_EQ(input.IsDown(65), e.down) << "frame " << e.frame;
        EXPECT_EQ(input.IsUpEdge(65), e.upEdge) << "frame " << e.frame;
    }
}

TEST_F(ScriptedInput, AKeyTappedBetweenTwoSamplesIsStillPressed) {
    // Down and up in the same frame 3 still show as a down edge at 3 and an up edge at 4.
    Load("3 down 32\n3 up 32\n");
    for (std::uint64_t frame = 0; frame < 3; ++frame) Sample(frame);
    EXPECT_FALSE(input.IsDown(32));
    Sample(3);
    EXPECT_TRUE(input.IsDownEdge(32));
    Sample(4);
    EXPECT_TRUE(input.IsUpEdge(32));
}

TEST_F(ScriptedInput, OneWheelNotchDecidesOnce) {
    Load("2 wheel -1\n");
    CKeyConfig keys(input);
    keys.BindDefaults();
    std::vector<bool> seen;
    for (std::uint64_t frame = 0; frame < 6; ++frame) {
        Sample(frame);
        seen.push_back(keys.IsDecide(CKeyConfig::ROLE_ADVANCE));
        // IsDecide answers true once per notch: a second query in the same frame is false.
        EXPECT_FALSE(keys.IsDecide(CKeyConfig::ROLE_ADVANCE)) << "second query, frame " << frame;
    }
    // The downward notch at frame 2 decides in that frame only.
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, false, false, false}));
}

TEST_F(ScriptedInput, WheelNotchesSpreadOverFrames) {
    // Three notches on one line reach the input as three separate down edges of VK_WHEEL_UP over
    // the following frames.
    Load("1 wheel 3\n");
    int notches = 0;
    for (std::uint64_t frame = 0; frame < 8; ++frame) {
        Sample(frame);
        notches += input.IsDownEdge(CInput::VK_WHEEL_UP);
    }
    EXPECT_EQ(notches, 3);
}

TEST_F(ScriptedInput, AltEnterIsNotADecision) {
    // Key 18 is held over frames 0 to 2 while Enter (13) is struck at frame 1; Enter is struck
    // again at frame 5, after 18 is released.
    Load("0 down 18\n1 key 13\n3 up 18\n5 key 13\n");
    CKeyConfig keys(input);
    keys.BindDefaults();
    Sample(0);
    Sample(1);
    EXPECT_TRUE(input.IsDownEdge(13));
    EXPECT_FALSE(keys.IsDecide(CKeyConfig::ROLE_ADVANCE)) << "Alt+Enter";
    for (std::uint64_t frame = 2; frame <= 5; ++frame) Sample(frame);
    EXPECT_TRUE(keys.IsDecide(CKeyConfig::ROLE_ADVANCE)) << "Enter alone";
}

TEST_F(ScriptedInput, ClickSeenOnlyInsideTheClientArea) {
    // The first click is inside the 640 x 480 client; the second, at x 700, is outside it.
    Load("0 click 10 10\n2 click 700 10\n");
    Sample(0);
    EXPECT_TRUE(input.IsDownEdge(CInput::VK_LBUTTON));
    Sample(1);
    EXPECT_TRUE(input.IsUpEdge(CInput::VK_LBUTTON));
    Sample(2);
    // After the outside click the button state reads KEY_PRESSED, but no new down edge is made.
    EXPECT_EQ(input.GetState(CInput::VK_LBUTTON), CInput::KEY_PRESSED);
    EXPECT_FALSE(input.IsDownEdge(CInput::VK_LBUTTON)) << "outside the 640 x 480 client";
}

TEST_F(ScriptedInput, CursorMapsFromClientToGame) {
    // Game position is (client - offset) x scale: (100 - 80) x 0.5 = 10 and 50 x 0.5 = 25; 3 x 2 =
    // 6 and (0 + 10) x 2 = 20.
    struct Case {
        float scale, offsetX, offsetY;
        int clientX, clientY, gameX, gameY;
    } cases[] = {
        {1.0f, 0, 0, 100, 50, 100, 50},
        {0.5f, 80, 0, 100, 50, 10, 25},
        {2.0f, 0, -10, 3, 0, 6, 20},
    };
    for (const Case& c : cases) {
        input.SetScale(c.scale);
        input.SetOffset(c.offsetX, c.offsetY);
        source.MoveCursor(c.clientX, c.clientY);
        input.Update(0);
        EXPECT_EQ(input.GetPoint(), (CInput::CPosition{c.gameX, c.gameY})) << "scale " << c.scale;
        EXPECT_EQ(input.GetClientPoint(), (CInput::CPosition{c.clientX, c.clientY}));
    }
    input.SetScale(0.5f);
    input.SetOffset(80, 0);
    // SetCursor maps the other way: 10 / 0.5 + 80 = 100 and 25 / 0.5 + 0 = 50.
    input.SetCursor(10, 25);
    EXPECT_EQ(input.GetClientPoint(), (CInput::CPosition{100, 50}));
}

TEST(KeyConfig, BindAndConfigure) {
    CScriptedInputSource source;
    CInput input(source);
    CKeyConfig keys(input);
    keys.BindDefaults();
    EXPECT_EQ(keys.Keys(CKeyConfig::ROLE_SKIP_OFF), keys.Keys(CKeyConfig::ROLE_ANY_KEY));
    EXPECT_EQ(keys.Keys(CKeyConfig::ROLE_ADVANCE), (std::set<int>{1, 13}));

    // Keys are a comma list with blanks allowed; an entry that is not a number binds key 0, and
    // 136 and 137 set wheel flags instead of entering the key set.
    struct Case {
        const char* keys;
        std::set<int> bound;
    } cases[] = {
        {"", {}},
        {"13,27", {13, 27}},
        {"13, x,27", {0, 13, 27}},  // not a number binds key 0
        {"136,137", {}},            // the wheel codes are flags, not keys
    };
    for (const Case& c : cases) {
        keys.Configure(CKeyConfig::ROLE_HIDE, c.keys);
        EXPECT_EQ(keys.Keys(CKeyConfig::ROLE_HIDE), c.bound) << c.keys;
    }
    // The wheel flags of "136,137" work; an empty configuration clears them.
    input.OnWheel(true);
    // Binding 136 and 137 lets an upward notch hold the role down.
    EXPECT_TRUE(keys.IsDown(CKeyConfig::ROLE_HIDE));
    keys.Configure(CKeyConfig::ROLE_HIDE, "");
    input.OnWheel(false);
    // After the empty configuration a notch no longer reaches the role.
    EXPECT_FALSE(keys.IsDown(CKeyConfig::ROLE_HIDE));
}

TEST(ScriptedInputParse, RejectsBadLines) {
    const char* bad[] = {
        "x move 1 2", "1 jump",   "1 move 1",     "1 key 256",   "-1 key 1",
        "1 wheel z",  "1 dialog", "1 dialog yes", "x dialog ok", "1 dialog cancel no"};
    for (const char* line : bad) {
        CScriptedInputSource source;
        std::string error;
        // A comment line comes first, so the error must name the second line.
        EXPECT_TRUE(source.Parse(std::string("# header\n") + line + "\n", error)) << line;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
    CScriptedInputSource source;
    std::string error;
    // Blank lines, comment-only lines and trailing comments are all accepted.
    EXPECT_FALSE(source.Parse("\n  # only a comment\n5 key 13 # trailing comment\n", error));
    EXPECT_FALSE(source.Parse("7 dialog ok two words  \n7 dialog cancel\n", error)) << error;
    const std::vector<CDialogAnswer> answers = source.DialogAnswers(7);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].ok);
    // Answer text runs to the end of the line with trailing blanks removed, and answers for one
    // frame keep their script order.
    EXPECT_EQ(answers[0].text, "two words");
    EXPECT_FALSE(answers[1].ok);
    EXPECT_TRUE(source.DialogAnswers(8).empty());
}

TEST(ScriptedInputParse, TextCompositionsAndKeysBecomeWindowEventsOfTheirFrame) {
    CScriptedInputSource source;
    std::string error;
    ASSERT_FALSE(
        source.Parse("4 key 8\n2 text Taro a  # trailing blanks go\n2 compose\n"
                     "3 compose 名前\n5 down 13\n6 up 13\n",
                     error))
        << error;
    // Events come out by frame and within a frame in script order; a key line makes a down at its
    // frame and an up at the next, so frame 5 holds the up of 8 before the down of 13, and an
    // empty compose still makes a TEXT_EDITING event with empty text.
    const struct {
        std::uint64_t frame;
        CWindowEvent::TYPE type;
        int code;
        const char* text;
    } expected[] = {
        {2, CWindowEvent::TEXT_INPUT, 0, "Taro a"}, {2, CWindowEvent::TEXT_EDITING, 0, ""},
        {3, CWindowEvent::TEXT_EDITING, 0, "名前"}, {4, CWindowEvent::KEY_DOWN, 8, ""},
        {5, CWindowEvent::KEY_UP, 8, ""},           {5, CWindowEvent::KEY_DOWN, 13, ""},
        {6, CWindowEvent::KEY_UP, 13, ""},
    };
    CWindowEvent event;
    EXPECT_FALSE(source.TakeWindowEvent(1, event)) << "nothing before frame 2";
    for (const auto& e : expected) {
        ASSERT_TRUE(source.TakeWindowEvent(e.frame, event)) << e.text;
        EXPECT_EQ(event.type, e.type) << "frame " << e.frame;
        EXPECT_EQ(event.code, e.code) << "frame " << e.frame;
        EXPECT_EQ(event.text, e.text) << "frame " << e.frame;
    }
    // Every event has been taken, so even a late frame yields none.
    EXPECT_FALSE(source.TakeWindowEvent(100, event));
}

}  // namespace
}  // namespace corvane
