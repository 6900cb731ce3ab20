// Pointer events on layers, driven frame by frame through the input state: which handlers fire,
// in what order, and how dragging moves a layer.
#include "DisplayFixture.h"

namespace corvane::testing_display {
namespace {

// The pointer's left button, as held in the set each Frame takes.
constexpr int LEFT = CInput::VK_LBUTTON;

// Records every fired event in order, then hands it to the engine as usual.
class CRecordingSink : public ILayerEventSink {
public:
    explicit CRecordingSink(CCorvane& engine) : m_engine(engine) {}
    void Fire(int kind, bool penetration, const CScriptBlock& block) override {
        fired.push_back(block.GetParam("id") + ":" + std::to_string(kind));
        m_engine.DispatchEvent(kind, penetration, block);
    }
    std::vector<std::string> fired;

private:
    CCorvane& m_engine;
};

class LayerEventsTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        m_sink = std::make_shared<CRecordingSink>(*m_engine);
        m_display->SetEventSink(m_sink);
        PutImage("button", 16, 16, std::vector<std::uint32_t>(256, 0xFFFFFFFFu));
    }
    // A click is one frame held and one released at the same point.
    void Click(int x, int y) {
        Frame(x, y, {LEFT});
        Frame(x, y);
    }
    std::shared_ptr<CRecordingSink> m_sink;
};

// Both layers are 16 x 16; a sits at 0..15 and b at 8..23, so (12, 12) hits both and (2, 2) only
// a. The display fires both, upper first. With penetration 0 the engine runs only b's handler;
// with penetration 1 it runs a's too.
TEST_F(LayerEventsTest, OnlyTheUpperButtonTakesAClickUnlessItPenetrates) {
    const struct {
        const char* penetration;
        std::vector<std::string> fired;
        std::set<std::string> ran;
    } cases[] = {
        {"0", {"b:0", "a:0"}, {"b"}},  // a fires too, but the engine takes one click a frame
        {"1", {"b:0", "a:0"}, {"a", "b"}},
    };
    for (const auto& c : cases) {
        m_sink->fired.clear();
        marks.clear();
        // A script stays loaded across boots: each case boots its own file.
        const std::string boot = std::string("case") + c.penetration + ".iet";
        CDynamicVariables::Instance().SetString("ini.Boot", boot);
        BootWith(boot, std::string("[lyc id=a file=button][lyc id=b file=button]\n"
                                   "[lyprop id=b left=8 top=8][flip]\n"
                                   "[setonclick id=a handler=mark]\n"
                                   "[setonclick id=b handler=mark penetration=") +
                           c.penetration + "][stop]\n");
        Frame();
        Click(12, 12);
        EXPECT_EQ(m_sink->fired, c.fired) << "penetration " << c.penetration;
        EXPECT_EQ(std::set<std::string>(marks.begin(), marks.end()), c.ran)
            << "penetration " << c.penetration;
        Click(2, 2);
        EXPECT_EQ(m_sink->fired.back(), "a:0") << "the lower button alone outside the overlap";
    }
}

// (0, 0) has alpha 0x7F = 127 and (1, 0) has 0x80 = 128; with a threshold of 128 only the second
// clicks, so the test is alpha >= threshold.
TEST_F(LayerEventsTest, ClickableThresholdComparesPixelAlpha) {
    std::vector<std::uint32_t> pixels(4, 0x00FFFFFFu);
    pixels[0] = 0x7FFFFFFFu;
    pixels[1] = 0x80FFFFFFu;
    PutImage("alpha", 2, 2, pixels);
    BootWith(
        "[lyc id=a file=alpha][lyprop id=a clickablethreshold=128][flip]\n"
        "[setonclick id=a handler=mark][stop]\n");
    Frame();
    const struct {
        int x;
        bool hits;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        m_sink->fired.clear();
        Click(c.x, 0);
        EXPECT_EQ(m_sink->fired.size(), c.hits ? 1u : 0u) << "pixel " << c.x;
    }
    // At threshold 0, (1, 1) clicks although its alpha is 0.
    m_engine->Execute(CScriptBlock("lyprop", {{"id", "a"}, {"clickablethreshold", "0"}}, 1), false);
    m_sink->fired.clear();
    Click(1, 1);
    EXPECT_EQ(m_sink->fired.size(), 1u) << "threshold 0 takes fully transparent pixels";
}

// The layer starts at (4, 4). The press at (6, 6) fires drag-in, and each held move shifts it by
// the pointer's step: +4 +1 to (8, 5), then +10 +2 to (18, 7). Release fires drag-out but no
// click.
TEST_F(LayerEventsTest, DraggingMovesTheLayerAndNeverClicks) {
    BootWith(
        "[lyc id=a file=button][lyprop id=a left=4 top=4 draggable=1][flip]\n"
        "[setonclick id=a handler=mark][setondragin id=a handler=mark]\n"
        "[setondrag id=a handler=mark][setondragout id=a handler=mark][stop]\n");
    Frame();
    Frame(6, 6, {LEFT});
    Frame(10, 7, {LEFT});
    Frame(20, 9, {LEFT});
    Frame(20, 9);
    EXPECT_EQ(m_sink->fired, (std::vector<std::string>{"a:3", "a:4", "a:4", "a:5"}));
    CLayerInfo info;
    ASSERT_FALSE(m_display->FindLayerInfo("a", info));
    EXPECT_EQ(info.left, 18);
    EXPECT_EQ(info.top, 7);
    EXPECT_EQ(ScreenPixel(18, 7), 0xFFFFFFu);
    EXPECT_EQ(ScreenPixel(17, 7), 0u);
}

// lydrag starts a drag from the pointer's place at once, firing drag-in with no press. The next
// held frame moves the layer by the pointer's step, (30, 30) to (35, 32), so from (0, 0) to (5,
// 2).
TEST_F(LayerEventsTest, LydragStartsADragFromThePointer) {
    BootWith(
        "[lyc id=a file=button][lyprop id=a draggable=1][flip][setondragin id=a "
        "handler=mark][stop]\n");
    Frame(30, 30);
    m_engine->Execute(CScriptBlock("lydrag", {{"id", "a"}}, 1), false);
    EXPECT_EQ(m_sink->fired, (std::vector<std::string>{"a:3"}));
    Frame(35, 32, {LEFT});
    CLayerInfo info;
    ASSERT_FALSE(m_display->FindLayerInfo("a", info));
    EXPECT_EQ(info.left, 5);
    EXPECT_EQ(info.top, 2);
}

// The first frame at (40, 40) is outside the 16 x 16 layer. Rollover fires once on entering at (4,
// 4) and not again while inside; rollout fires on leaving.
TEST_F(LayerEventsTest, RolloverOnEnteringRolloutOnLeaving) {
    BootWith(
        "[lyc id=a file=button][flip]\n"
        "[setonrollover id=a handler=mark][setonrollout id=a handler=mark][stop]\n");
    Frame(40, 40);
    Frame(4, 4);
    Frame(5, 5);
    Frame(6, 6);
    Frame(40, 40);
    EXPECT_EQ(m_sink->fired, (std::vector<std::string>{"a:1", "a:2"}));
}

// Disable drops clicks without firing, and enable brings them back. The layer's tag log then holds
// no disable entry, so a replay would not disable it again.
TEST_F(LayerEventsTest, LyeventDisablesAndEnablesAKind) {
    BootWith("[lyc id=a file=button][flip][setonclick id=a handler=mark][stop]\n");
    Frame();
    m_engine->Execute(
        CScriptBlock("lyevent", {{"id", "a"}, {"type", "click"}, {"mode", "disable"}}, 1), false);
    Click(2, 2);
    EXPECT_TRUE(m_sink->fired.empty());
    m_engine->Execute(
        CScriptBlock("lyevent", {{"id", "a"}, {"type", "click"}, {"mode", "enable"}}, 2), false);
    Click(2, 2);
    EXPECT_EQ(m_sink->fired.size(), 1u);
    const std::vector<CScriptBlock>& log = m_tagLog->Lists().at("a");
    for (const CScriptBlock& entry : log) EXPECT_NE(entry.GetParam("mode"), "disable");
    m_engine->Execute(
        CScriptBlock("lyevent", {{"id", "a"}, {"type", "click"}, {"mode", "reset"}}, 3), false);
    Click(2, 2);
    EXPECT_EQ(m_sink->fired.size(), 1u) << "reset empties the handler";
}

TEST_F(LayerEventsTest, HandlersNameTheirFileAndDelonRemovesThem) {
    BootWith("[lyc id=a file=button][flip][setonclick id=a label=*ok][stop]\n*ok\n[mark id=ok]\n");
    Frame();
    LayerHandler handler = m_display->Root()->Find("a")->ForeLayer()->GetEventHandler(0);
    ASSERT_TRUE(handler);
    // A label-only handler records the file it was set in.
    EXPECT_EQ(handler->Block().GetParam("file"), "main.iet");
    Click(2, 2);
    EXPECT_EQ(m_sink->fired.size(), 1u);
    m_engine->Execute(CScriptBlock("delonclick", {{"id", "a"}}, 1), false);
    EXPECT_FALSE(m_display->Root()->Find("a")->ForeLayer()->GetEventHandler(0));
    // delonclick is itself logged as the layer's latest entry.
    EXPECT_EQ(m_tagLog->Lists().at("a").back().GetName(), "delonclick");
}

TEST_F(LayerEventsTest, EngineWideHandlerRecords) {
    // delonhidein right after setonhidein leaves the hide-in handler with an empty name.
    BootWith("[setonpush key=65 label=*k][setonhidein handler=mark][delonhidein]\n[stop]\n*k\n");
    Frame();
    ASSERT_EQ(m_engine->KeyHandlers().count(65), 1u);
    EXPECT_EQ(m_engine->KeyHandlers().at(65).GetParam("file"), "main.iet");
    EXPECT_TRUE(m_engine->GlobalHandler(CCorvane::EVENT_HIDE_IN).GetName().empty());
    m_engine->Execute(CScriptBlock("delonpush", {{"key", "65"}}, 1), false);
    EXPECT_EQ(m_engine->KeyHandlers().count(65), 0u);

    class CSounds : public ISoundPlayers {
    public:
        // It records which id got a finish handler and the handler's file, or "none" when the
        // handler is cleared.
        void SetFinishHandler(const std::string& id, const CScriptBlock* record) override {
            calls.push_back(id + (record ? ":" + record->GetParam("file") : ":none"));
        }
        std::vector<std::string> calls;
    };
    auto sounds = std::make_shared<CSounds>();
    m_engine->Services().sound = sounds;
    m_engine->Execute(CScriptBlock("setonsoundfinish", {{"label", "*k"}}, 1), false);
    m_engine->Execute(CScriptBlock("delonsoundfinish", {{"id", "se1"}}, 1), false);
    // setonsoundfinish without id passes an empty id and a record naming main.iet;
    // delonsoundfinish passes null for se1.
    EXPECT_EQ(sounds->calls, (std::vector<std::string>{":main.iet", "se1:none"}));
}

// The handler copy outlives the display, sink and engine; calling it then must neither run mark
// nor have kept the engine alive.
TEST_F(LayerEventsTest, HandlersHoldTheEngineWeakly) {
    BootWith("[lyc id=a file=button][flip][setonclick id=a handler=mark][stop]\n");
    Frame();
    LayerHandler handler = m_display->Root()->Find("a")->ForeLayer()->GetEventHandler(0);
    ASSERT_TRUE(handler);
    m_display.reset();
    m_sink.reset();
    m_engine.reset();
    (*handler)();  // the engine is gone: nothing happens, and nothing kept it alive
    EXPECT_TRUE(marks.empty());
}

TEST_F(LayerEventsTest, ClipReachingOutsideTheImageReadsTransparent) {
    // The clip starts at (8, 8) in the 16 x 16 image, so only an 8 x 8 part has image pixels.
    // Outside that part, alpha is 0 and below threshold 1, so (12, 12) misses, and the screen is
    // empty from (8, 8) on.
    BootWith(
        "[lyc id=a file=button][lyprop id=a clip=8,8,16,16 clickablethreshold=1][flip]\n"
        "[setonclick id=a handler=mark][stop]\n");
    Frame();
    Click(2, 2);
    EXPECT_EQ(m_sink->fired.size(), 1u) << "inside the image";
    Click(12, 12);
    EXPECT_EQ(m_sink->fired.size(), 1u) << "past the image's edge the clip is transparent";
    EXPECT_EQ(ScreenPixel(7, 7), 0xFFFFFFu);
    EXPECT_EQ(ScreenPixel(8, 8), 0u);
}

TEST_F(LayerEventsTest, SuspendedDraggingComesBackWhereItWas) {
    BootWith(
        "[lyc id=g.a file=button][lyc id=g.b file=button][lyprop id=g.a draggable=1][flip]\n"
        "[stop]\n");
    Frame();
    // Suspending clears the draggable flag, so the held move below leaves g.a at left 0.
    m_display->SetDragSuspended(true);
    EXPECT_FALSE(m_display->Root()->Find("g.a")->ForeLayer()->GetDraggable());
    Frame(2, 2, {LEFT});
    Frame(9, 9, {LEFT});
    CLayerInfo info;
    ASSERT_FALSE(m_display->FindLayerInfo("g.a", info));
    EXPECT_EQ(info.left, 0) << "no drag while suspended";
    // Resuming sets the flag back only on layers that had it before.
    m_display->SetDragSuspended(false);
    EXPECT_TRUE(m_display->Root()->Find("g.a")->ForeLayer()->GetDraggable());
    EXPECT_FALSE(m_display->Root()->Find("g.b")->ForeLayer()->GetDraggable())
        << "a layer that was not draggable stays so";
}

// The lyevent entries keep one line per type and state. A later init of a type replaces its
// earlier init, and a second disable replaces the first. Enable removes the disable line, and
// reset removes all lines of its type. Here an init of drop with no label adds none.
TEST_F(LayerEventsTest, LyeventKeepsOneEntryPerTypeAndState) {
    BootWith("[lyc id=a file=button][stop]\n");
    Frame();
    auto lyevent = [this](const char* type, const char* mode, const char* extra = "") {
        ScriptParams params = {{"id", "a"}, {"type", type}, {"mode", mode}};
        // The label is only set when given, so entries show an empty label for the others.
        if (*extra) params["label"] = extra;
        m_engine->Execute(CScriptBlock("lyevent", params, 1), false);
    };
    auto entries = [this] {
        std::vector<std::string> out;
        for (const CScriptBlock& b : m_tagLog->Entries("a")) {
            if (b.GetName() == "lyevent") {
                out.push_back(b.GetParam("type") + "/" + b.GetParam("mode") + b.GetParam("label"));
            }
        }
        return out;
    };
    lyevent("click", "init", "*one");
    lyevent("click", "init", "*two");
    lyevent("rollover", "init", "*r");
    EXPECT_EQ(entries(), (std::vector<std::string>{"click/init*two", "rollover/init*r"}));
    lyevent("click", "disable");
    lyevent("click", "disable", "*again");
    EXPECT_EQ(entries(), (std::vector<std::string>{"click/init*two", "rollover/init*r",
                                                   "click/disable*again"}))
        << "one disable entry per type";
    lyevent("click", "enable");
    EXPECT_EQ(entries(), (std::vector<std::string>{"click/init*two", "rollover/init*r"}));
    lyevent("rollover", "reset");
    lyevent("drop", "init");
    EXPECT_EQ(entries(), (std::vector<std::string>{"click/init*two"}));
}

}  // namespace
}  // namespace corvane::testing_display
