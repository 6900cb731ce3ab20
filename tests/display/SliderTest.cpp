// Sliders through the slider and uidel tags: the knob placed from the variable, dragged with the
// left button along either axis, the ends, ranges and tracks of no length, the parameter message,
// drawing over the layer tree and the layer tag log.
#include "DisplayFixture.h"
#include "display/UISlider.h"

namespace corvane::testing_display {
namespace {

// Fixture for the slider tests. SetUp puts a 210-pixel track with a 10-pixel knob, and a vertical
// pair of the same sizes, which leaves 200 pixels of travel. It also widens the pointer's client
// area to 400. Slider looks up a slider by id and gives null when there is none, and Value reads
// the bound variable v. Tests move the pointer with Frame(x, y, buttons). A press on the knob
// grabs it, moves while the button is held set both the knob and v, and a release or a pointer
// leaving the client area lets go.
class SliderTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // A 210-pixel track with a 10-pixel knob leaves 200 pixels to move along.
        PutImage("track", 210, 4, std::vector<std::uint32_t>(840, 0xFF0000FFu));
        PutImage("knob", 10, 6, std::vector<std::uint32_t>(60, 0xFFFFFFFFu));
        PutImage("vtrack", 4, 210, std::vector<std::uint32_t>(840, 0xFF0000FFu));
        PutImage("vknob", 6, 10, std::vector<std::uint32_t>(60, 0xFFFFFFFFu));
        // Tracks longer than the screen, within a client area that holds them.
        m_pointer.clientSize = 400;
    }
    // The cast gives null as well for an entry under that id that is not a CUISlider.
    CUISlider* Slider(const std::string& id) {
        auto& sliders = m_display->Sliders();
        auto it = sliders.find(id);
        return it == sliders.end() ? nullptr : dynamic_cast<CUISlider*>(it->second.get());
    }
    int Value() { return m_engine->Variables().GetInt("v"); }
    static constexpr int LEFT_BUTTON = CInput::VK_LBUTTON;
};

// The knob's left is x + (v - min) * 200 / (max - min), clamped to the track. For 10-20 at 15,
// that is 5 + 5 * 200 / 10 = 105. For 500 it clamps to 5 + 200 = 205. When min equals max, the
// knob stays at the start and nothing is divided.
TEST_F(SliderTest, TheVariablePlacesTheKnob) {
    const struct {
        const char* name;
        const char* minimum;
        const char* maximum;
        int value;
        int knob;
    } cases[] = {
        {"10-20 at 15: halfway", "10", "20", 15, 100 + 5},
        {"0-100 at 0: the start", "0", "100", 0, 5},
        {"beyond the maximum stays on the track", "0", "100", 500, 205},
        {"no range: the start", "7", "7", 9, 5},
    };
    BootWith("[stop]\n");
    Frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_engine->Variables().SetInt("v", c.value);
        m_engine->Execute(CScriptBlock("slider",
                                       {{"id", "s"},
                                        {"x", "5"},
                                        {"y", "20"},
                                        {"width", "210"},
                                        {"background_path", "track"},
                                        {"controller_path", "knob"},
                                        {"var_min", c.minimum},
                                        {"var_max", c.maximum},
                                        {"var_name", "v"}},
                                       1),
                          false);
        ASSERT_NE(Slider("s"), nullptr);
        EXPECT_EQ(Slider("s")->KnobLeft(), c.knob);
        EXPECT_EQ(Slider("s")->KnobTop(), 20);
    }
}

TEST_F(SliderTest, DraggingTheKnobSetsTheVariable) {
    BootWith(
        "[var name=v data=15][slider id=s x=5 y=20 width=210 background_path=track "
        "controller_path=knob "
        "var_min=10 var_max=20 var_name=v][stop]\n");
    Frame();
    CUISlider& slider = *Slider("s");
    ASSERT_EQ(slider.KnobLeft(), 105);
    // The knob spans 105 to 114, so x 60 misses it; Frame(0, 0) then releases the button.
    Frame(60, 22, {LEFT_BUTTON});
    EXPECT_EQ(Value(), 15) << "a press beside the knob grabs nothing";
    Frame(0, 0);
    // Grabbed at its centre, the knob follows the pointer with its centre.
    const struct {
        int pointerX;
        int knob;
        int value;
    } drag[] = {{110, 105, 15}, {60, 55, 12},   {1, 5, 10},
                {10, 5, 10},    {390, 205, 20}, {209, 204, 19}};
    for (const auto& step : drag) {
        SCOPED_TRACE(step.pointerX);
        Frame(step.pointerX, 23, {LEFT_BUTTON});
        EXPECT_EQ(slider.KnobLeft(), step.knob);
        EXPECT_EQ(Value(), step.value);
    }
    // Moving without the button held leaves the knob where it was released.
    Frame(110, 23);
    Frame(300, 23);
    EXPECT_EQ(Value(), 19) << "released, the knob stays";
    // The press at 205 grabs the knob at 204. At 600 the pointer is past the 400-pixel client
    // area, so the knob is let go, and the later move to 100 does nothing.
    Frame(205, 23, {LEFT_BUTTON});
    Frame(600, 23, {LEFT_BUTTON});
    Frame(100, 23, {LEFT_BUTTON});
    EXPECT_EQ(Value(), 19) << "a pointer leaving the window lets go of the knob";

    m_engine->Execute(CScriptBlock("uidel", {{"id", "s"}}, 2), false);
    EXPECT_EQ(Slider("s"), nullptr);
}

TEST_F(SliderTest, MiddleAndEndsOfAZeroToHundredTrack) {
    BootWith(
        "[slider id=s x=20 y=0 width=210 background_path=track controller_path=knob "
        "var_min=0 var_max=100 var_name=v][stop]\n");
    Frame();
    // With v unset, the knob starts at x 20, so a press at 25 grabs it. Pointer 125 puts the knob
    // at 120, and (120 - 20) * 100 / 200 gives 50.
    Frame(25, 2, {LEFT_BUTTON});
    for (const auto& [x, value] : {std::pair{125, 50}, {399, 100}, {0, 0}}) {
        Frame(x, 2, {LEFT_BUTTON});
        EXPECT_EQ(Value(), value) << x;
    }
}

TEST_F(SliderTest, AVerticalSliderMovesAlongY) {
    BootWith(
        "[slider id=s x=2 y=0 height=210 background_path=vtrack controller_path=vknob "
        "var_min=0 var_max=100 var_name=v][stop]\n");
    Frame();
    CUISlider& slider = *Slider("s");
    EXPECT_FALSE(slider.IsHorizontal());
    EXPECT_EQ(slider.KnobLeft(), 2);
    // Grabbed 3 pixels below its top, the knob still centres on the pointer. At y 105 its top is
    // 100, half of the 200-pixel travel, so v is 50.
    Frame(5, 3, {LEFT_BUTTON});
    Frame(5, 105, {LEFT_BUTTON});
    EXPECT_EQ(slider.KnobTop(), 100);
    EXPECT_EQ(Value(), 50);
}

// Track and knob are both 10 pixels, so there is no travel. The knob stays at 0, and a drag sets v
// to the minimum instead of dividing by zero.
TEST_F(SliderTest, AKnobAsLongAsItsTrackNeverDivides) {
    BootWith(
        "[var name=v data=50][slider id=s x=0 y=0 width=10 background_path=knob "
        "controller_path=knob "
        "var_min=0 var_max=100 var_name=v][stop]\n");
    Frame();
    EXPECT_EQ(Slider("s")->KnobLeft(), 0);
    Frame(5, 2, {LEFT_BUTTON});
    Frame(40, 2, {LEFT_BUTTON});
    EXPECT_EQ(Slider("s")->KnobLeft(), 0);
    EXPECT_EQ(Value(), 0) << "the minimum";
}

TEST_F(SliderTest, DrawnOverTheLayersAndRecorded) {
    PutImage("bg", 64, 64, std::vector<std::uint32_t>(64 * 64, 0xFF00FF00u));
    BootWith(
        "[lyc id=zz file=bg][flip]\n"
        "[slider id=s x=0 y=30 width=210 background_path=track controller_path=knob "
        "var_min=0 var_max=100]\n"
        "[slider id=s x=0 y=30 width=210 background_path=track var_min=0 var_max=100 "
        "var_name=v]\n"
        "[slider id=s x=0 y=30 width=210 background_path=track controller_path=knob "
        "var_min=0 var_max=100 var_name=v][stop]\n");
    Frame();
    // The two incomplete sliders are reported and not recorded, so the tag log holds only zz and
    // the complete slider.
    EXPECT_TRUE(Logged("main.iet(2): [slider] パラメータが不足しているか、間違っています。"))
        << "without var_name";
    EXPECT_TRUE(Logged("main.iet(3): [slider] パラメータが不足しているか、間違っています。"))
        << "without controller_path";
    // The slider is drawn after the layer tree: the blue track covers the green layer, and the
    // knob at v = 0 covers the track's start.
    EXPECT_EQ(ScreenPixel(20, 30), 0x0000FFu) << "the track over the layer tree";
    EXPECT_EQ(ScreenPixel(2, 31), 0xFFFFFFu) << "the knob over the track";
    EXPECT_EQ(ScreenPixel(20, 20), 0x00FF00u);
    EXPECT_EQ(m_tagLog->Lists().size(), 2u) << "the layer and the slider";
    // uidel removes the slider's tag log entry, and the green layer shows again where the track
    // was.
    m_engine->Execute(CScriptBlock("uidel", {{"id", "s"}}, 5), false);
    EXPECT_EQ(m_tagLog->Lists().size(), 1u);
    EXPECT_EQ(ScreenPixel(20, 30), 0x00FF00u);
}

}  // namespace
}  // namespace corvane::testing_display
