// The layer tags through the engine: pages and drawing order on the screen, property conversions,
// the solid-colour and mask paths of lyc with their messages, and the layer tag log entries.
#include "DisplayFixture.h"

namespace corvane::testing_display {
namespace {

// Runs the layer tags through a booted engine and checks the results on the screen, in the layer
// info the display reports, in the log and in the tag log. Each test puts named images into the
// fixture and boots a script. Frame then runs that script. Some tests then run more tags directly
// with Execute. When its second argument is true, Execute applies the tag without recording it.
// Tags change the back page, and only flip shows them, so screen checks come after a flip.
// FindLayerInfo answers false when it found the layer and filled the info, and true when there is
// no such layer.
constexpr std::uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu,
                        WHITE = 0xFFFFFFFFu;

// Builds a flat list of count equal pixels; for example, Solid(64, RED) fills an 8 by 8 image.
std::vector<std::uint32_t> Solid(int count, std::uint32_t value) {
    return std::vector<std::uint32_t>(std::size_t(count), value);
}

using LayerTagsTest = DisplayTest;

// Layer ids order drawing as strings, not numbers. The order is "10", "9", "a", "z_bg", and the
// layer that sorts last is drawn on top.
TEST_F(LayerTagsTest, BackPageShowsOnlyAfterFlipAndNamesSortIntoDrawingOrder) {
    PutImage("red", 8, 8, Solid(64, RED));
    PutImage("green", 8, 8, Solid(64, GREEN));
    PutImage("blue", 8, 8, Solid(64, BLUE));
    BootWith(
        "[lyc id=10 file=red][lyc id=9 file=green]\n"
        "[stop]\n");
    // The boot script has no flip, so its two lyc tags change only the back page.
    Frame();
    EXPECT_EQ(ScreenPixel(2, 2), 0u) << "nothing is on the fore page before flip";
    m_engine->Execute(CScriptBlock("flip"), false);
    // ScreenPixel gives the colour without its alpha byte, so green reads as 0x00FF00.
    EXPECT_EQ(ScreenPixel(2, 2), 0x00FF00u) << "\"9\" sorts after \"10\" and draws over it";
    // These two layers go to the back page too, and become visible only with the next flip.
    m_engine->Execute(CScriptBlock("lyc", {{"id", "z_bg"}, {"file", "blue"}}, 3), false);
    m_engine->Execute(CScriptBlock("lyc", {{"id", "a"}, {"file", "red"}}, 4), false);
    m_engine->Execute(CScriptBlock("flip"), false);
    EXPECT_EQ(ScreenPixel(2, 2), 0x0000FFu) << "z_bg draws over every earlier name";
}

// Each case sets one property of layer a through lyprop and reads one field back. The cases run in
// order on the same layer, so a case that changes nothing still sees the value left by an earlier
// case.
TEST_F(LayerTagsTest, PropertyConversions) {
    PutImage("img", 4, 4, Solid(16, WHITE));
    BootWith("[lyc id=a file=img][stop]\n");
    Frame();
    // Worked values: rotate 370 gives 10, but -90 stays negative. A scale percentage becomes 16.16
    // fixed point, so 150 gives 150*65536/100 = 0x18000 and 33 gives 21626. The text " -12px"
    // reads as -12, and "abc" reads as 0. Only "0" hides a layer; "no" leaves it visible. The clip
    // "1,1,2,2" sets the width to 2, and the three-value and non-numeric clips leave that 2 as it
    // was.
    const struct {
        ScriptParams params;
        const char* part;
        std::int64_t expected;
    } cases[] = {
        {{{"rotate", "370"}}, "rotate", 10},      {{{"rotate", "-90"}}, "rotate", -90},
        {{{"xscale", "150"}}, "xscale", 0x18000}, {{{"yscale", "33"}}, "yscale", 33 * 65536 / 100},
        {{{"left", " -12px"}}, "left", -12},      {{{"alpha", "abc"}}, "alpha", 0},
        {{{"layermode", "add"}}, "layermode", 1}, {{{"layermode", "burn"}}, "layermode", 1},
        {{{"visible", "0"}}, "visible", 0},       {{{"visible", "no"}}, "visible", 1},
        {{{"clip", "1,1,2,2"}}, "width", 2},      {{{"clip", "1,1,3"}}, "width", 2},
        {{{"clip", "1,x,3,3"}}, "width", 2},
    };
    for (const auto& c : cases) {
        // The case is const, so its parameters are copied before the id is added.
        ScriptParams params = c.params;
        params["id"] = "a";
        m_engine->Execute(CScriptBlock("lyprop", params, 1), false);
        CLayerInfo info;
        ASSERT_FALSE(m_display->FindLayerInfo("a", info));
        const std::string part = c.part;
        // Chooses the field that the case names; the clip cases fall through to width.
        const std::int64_t value = part == "rotate"      ? info.rotate
                                   : part == "xscale"    ? info.xscale
                                   : part == "yscale"    ? info.yscale
                                   : part == "left"      ? info.left
                                   : part == "alpha"     ? info.alpha
                                   : part == "layermode" ? info.layermode
                                   : part == "visible"   ? info.visible
                                                         : info.width;
        // The failure message shows the case's own parameter, such as rotate=370.
        EXPECT_EQ(value, c.expected) << c.params.begin()->first << "=" << c.params.begin()->second;
    }
}

// The id ui.button also makes the group ui. A group scale of 0 or -100 hides the child. Setting
// 100 again and flipping shows the red image.
TEST_F(LayerTagsTest, ZeroOrNegativeScaleHidesTheSubtree) {
    PutImage("red", 8, 8, Solid(64, RED));
    for (const char* scale : {"0", "-100"}) {
        // The script name carries the scale, for example scale-100.iet on the second pass, and
        // ini.Boot names that script before BootWith runs.
        const std::string boot = std::string("scale") + scale + ".iet";
        CDynamicVariables::Instance().SetString("ini.Boot", boot);
        BootWith(boot, std::string("[lyc id=ui.button file=red][lyprop id=ui xscale=") + scale +
                           "][flip][stop]\n");
        Frame();
        EXPECT_EQ(ScreenPixel(2, 2), 0u) << "xscale " << scale;
        m_engine->Execute(CScriptBlock("lyprop", {{"id", "ui"}, {"xscale", "100"}}, 1), false);
        m_engine->Execute(CScriptBlock("flip"), false);
        EXPECT_EQ(ScreenPixel(2, 2), 0xFF0000u) << "xscale " << scale << " then 100";
    }
}

TEST_F(LayerTagsTest, QuarterTurnAndMirrorLandExactly) {
    // a b   mirrored in the image's own frame: b a, then turned clockwise about the centre: d b
    // c d                                      d c                                        c a
    PutImage("quad", 2, 2, {RED, GREEN, BLUE, WHITE});
    // A quarter turn of a square image about its centre keeps it on the pixels from (10,20) to
    // (11,21), so each corner can be checked directly.
    BootWith("[lyc id=q file=quad][lyprop id=q left=10 top=20 rotate=90 reversex=1][flip][stop]\n");
    Frame();
    EXPECT_EQ(ScreenPixel(10, 20), 0xFFFFFFu);
    EXPECT_EQ(ScreenPixel(11, 20), 0x00FF00u);
    EXPECT_EQ(ScreenPixel(10, 21), 0x0000FFu);
    EXPECT_EQ(ScreenPixel(11, 21), 0xFF0000u);
}

// With a missing file but a width, height and color, lyc makes a layer of one colour. A zero,
// negative or missing size makes no layer, and neither does one past the image limits.
TEST_F(LayerTagsTest, SolidColourLayersAndTheirFailures) {
    BootWith(
        "[lyc id=bg file=missing width=16 height=8 color=000000]\n"
        "[lyc id=half file=missing width=2 height=2 color=80FF0000]\n"
        "[lyc id=zero file=missing width=0 height=8 color=000000]\n"
        "[lyc id=neg file=missing width=-4 height=8 color=000000]\n"
        "[lyc id=huge file=missing width=100000 height=100000 color=000000]\n"
        "[lyc id=partial file=missing width=4 color=000000]\n"
        "[flip][stop]\n");
    Frame();
    CLayerInfo info;
    ASSERT_FALSE(m_display->FindLayerInfo("bg", info));
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 8);
    // A six-digit colour gives a 24-bit surface.
    EXPECT_EQ(m_display->Root()->Find("bg")->ForeLayer()->GetImage()->GetPixelBits(),
              ISurface::PIXEL_BITS_24);
    // An eight-digit colour keeps its alpha byte, here 0x80.
    EXPECT_EQ(m_display->Root()->Find("half")->ForeLayer()->GetImage()->GetPixel(CPoint(0, 0)),
              0x80FF0000u);
    // Painting the screen white first shows that the 24-bit bg draws opaque black. The pixel
    // (15,7) lies outside the 2 by 2 half layer at the origin.
    m_renderer->Fill(0xFFFFFFFFu);
    m_display->Draw();
    EXPECT_EQ(m_renderer->GetPixel(CPoint(15, 7)) & 0xFFFFFFu, 0u) << "opaque black";
    for (const char* id : {"zero", "neg", "huge", "partial"}) {
        EXPECT_TRUE(m_display->FindLayerInfo(id, info)) << id;
    }
    const std::string message =
        "[lyc file=\"missing\"] 指定されたファイルは見つからないか、非対応形式です。";
    int reported = 0;
    // The comparison adds 1 for each log line that holds the message. Three lines do: those for
    // zero, neg and partial.
    for (const std::string& line : m_log->lines)
        reported += line.find(message) != std::string::npos;
    EXPECT_EQ(reported, 3) << "one message for each bad size, none for the good ones";
    EXPECT_TRUE(Logged("main.iet(3): " + message));
    EXPECT_TRUE(
        Logged("main.iet(5): [lyc color=\"000000\"] 画像が大きすぎます（100000×100000）。"
               "画像は一辺16384ピクセル、256MBまでです。"))
        << "a size past the image limits says so";
}

// A 24-bit mask makes the whole lyc fail. There is no layer, a not-found message, and no tag log
// entry, and the mask's surface leaves the active table. An 8-bit mask is attached.
TEST_F(LayerTagsTest, MaskMustBeEightBit) {
    PutImage("img", 4, 4, Solid(16, WHITE));
    PutImage("rgbmask", 4, 4, Solid(16, WHITE));
    PutImage("greymask", 4, 4, Solid(16, 0x80), ISurface::PIXEL_BITS_8);
    BootWith("[lyc id=a file=img mask=rgbmask]\n[lyc id=b file=img mask=greymask][stop]\n");
    Frame();
    CLayerInfo info;
    EXPECT_TRUE(m_display->FindLayerInfo("a", info)) << "a 24-bit mask makes no layer";
    EXPECT_TRUE(
        Logged("main.iet(1): [lyc mask=\"rgbmask\"] "
               "指定されたファイルは見つからないか、非対応形式です。"));
    EXPECT_FALSE(m_tagLog->Lists().count("a"));
    ASSERT_FALSE(m_display->FindLayerInfo("b", info));
    // Layer b was never flipped, so its mask is on the back layer.
    EXPECT_TRUE(m_display->Root()->Find("b")->BackLayer()->GetMask());
    EXPECT_EQ(m_display->Surfaces().GetActiveTable().count("rgbmask"), 0u)
        << "the refused mask is given back";
}

// The tag log keeps, for each id, the tags that rebuild that layer.
TEST_F(LayerTagsTest, LayerTagLogEntries) {
    PutImage("img", 4, 4, Solid(16, WHITE));
    BootWith(
        "[lyc id=a file=img][lyc id=a file=img]\n"
        "[lyprop id=a left=5][lyprop id=a top=6 left=7]\n"
        "[lyc id=ui.button file=img][lyc id=ui.icon file=img][lyprop id=ui alpha=10]\n"
        "[lydel id=ui][lydel id=nothing][stop]\n");
    Frame();
    const auto& lists = m_tagLog->Lists();
    ASSERT_EQ(lists.count("a"), 1u);
    const std::vector<CScriptBlock>& a = lists.at("a");
    // A second lyc for the same id replaces the first entry. Successive lyprops merge into one
    // entry where later values win, so left becomes 7 and top becomes 6.
    ASSERT_EQ(a.size(), 2u) << "the second lyc replaced the first; the lyprops merged";
    EXPECT_EQ(a[0].GetName(), "lyc");
    EXPECT_EQ(a[1].GetName(), "lyprop");
    EXPECT_EQ(a[1].GetParam("left"), "7");
    EXPECT_EQ(a[1].GetParam("top"), "6");
    // Deleting the group ui removes the group and both children, together with their tag log
    // entries.
    for (const char* id : {"ui", "ui.button", "ui.icon"}) {
        EXPECT_EQ(lists.count(id), 0u) << id;
        CLayerInfo info;
        EXPECT_TRUE(m_display->FindLayerInfo(id, info)) << id;
    }
}

TEST_F(LayerTagsTest, RestoringRecordsNothing) {
    PutImage("img", 4, 4, Solid(16, WHITE));
    BootWith("[stop]\n");
    Frame();
    // Passing true applies each tag but leaves the tag log empty, as the left of 3 below shows.
    m_engine->Execute(CScriptBlock("lyc", {{"id", "a"}, {"file", "img"}}, 1), true);
    m_engine->Execute(CScriptBlock("lyprop", {{"id", "a"}, {"left", "3"}}, 1), true);
    EXPECT_TRUE(m_tagLog->Lists().empty());
    CLayerInfo info;
    ASSERT_FALSE(m_display->FindLayerInfo("a", info));
    EXPECT_EQ(info.left, 3);
}

TEST_F(LayerTagsTest, UnknownLayersAreReported) {
    PutImage("img", 4, 4, Solid(16, WHITE));
    BootWith(
        "[lyc id=a file=img]\n[lyprop id=a.b left=1]\n[lydrag id=none]\n[lyprop id=! "
        "alpha=128]\n[stop]\n");
    Frame();
    // Layer a is an image layer, so the path a.b through it finds nothing.
    EXPECT_TRUE(Logged("main.iet(2): [lyprop id=\"a.b\"] 指定されたレイヤーが見つかりません。"))
        << "a path through an image layer finds nothing";
    EXPECT_TRUE(Logged("main.iet(3): [lydrag id=\"none\"] 指定されたレイヤーが見つかりません。"));
    // The id ! addresses the root, so alpha=128 lands on the root's back content.
    EXPECT_EQ(m_display->Root()->BackContent().GetAlpha(), 128) << "! is the root";
}

TEST_F(LayerTagsTest, LayerInfoListsEveryLayerInIdOrder) {
    PutImage("img", 4, 2, Solid(8, WHITE));
    BootWith("[lyc id=ui.b file=img][lyc id=a file=img][lyprop id=a left=9][stop]\n");
    Frame();
    // The list includes the implied group ui and is sorted by id: a, ui, ui.b.
    const std::vector<CLayerInfo> infos = m_display->ListLayerInfo();
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].id, "a");
    EXPECT_EQ(infos[0].left, 9);
    EXPECT_EQ(infos[0].width, 4);
    EXPECT_EQ(infos[1].id, "ui");
    EXPECT_EQ(infos[2].id, "ui.b");
    EXPECT_EQ(m_display->ScreenWidth(), SCREEN);
    EXPECT_EQ(m_display->ScreenHeight(), SCREEN);

    // The var tag reads the same tree.
    m_engine->Execute(CScriptBlock("var", {{"name", "info"}, {"system", "get_layer_info"}}, 1),
                      false);
    m_engine->Execute(
        CScriptBlock("var", {{"name", "one"}, {"system", "get_layer_info"}, {"id", "ui.b"}}, 1),
        false);
    m_engine->Execute(CScriptBlock("var", {{"name", "w"}, {"system", "screen_width"}}, 1), false);
    CCorvaneVariables& vars = m_engine->Variables();
    EXPECT_EQ(vars.GetInt("info.size"), 3);
    EXPECT_EQ(vars.GetString("info.0.id"), "a");
    EXPECT_EQ(vars.GetInt("info.0.left"), 9);
    EXPECT_EQ(vars.GetInt("one.width"), 4);
    EXPECT_EQ(vars.GetInt("one.height"), 2);
    EXPECT_EQ(vars.GetInt("w"), SCREEN);
}

TEST_F(LayerTagsTest, UnchangedFramesAreNotComposedAgain) {
    PutImage("img", 4, 4, Solid(16, WHITE));
    BootWith("[lyc id=a file=img][flip][stop]\n");
    Frame();
    // The boot flip leaves changes to show until Draw composes them.
    EXPECT_TRUE(m_display->HasVisibleChanges());
    m_display->Draw();
    Frame();
    // After Draw, and with the script stopped, nothing changed, so the next frame can skip
    // composing.
    EXPECT_FALSE(m_display->HasVisibleChanges());
    m_engine->Execute(CScriptBlock("lyprop", {{"id", "a"}, {"left", "3"}}, 1), false);
    EXPECT_FALSE(m_display->HasVisibleChanges()) << "a back-page edit shows nothing";
    m_engine->Execute(CScriptBlock("flip"), false);
    EXPECT_TRUE(m_display->HasVisibleChanges());
    m_display->Draw();
    EXPECT_FALSE(m_display->HasVisibleChanges());
    ISurface& image = *m_display->Root()->Find("a")->ForeLayer()->GetImage();
    // Writing pixels into an image on the fore page counts as a visible change even though no tag
    // ran.
    image.Fill(0xFF000000u);
    EXPECT_TRUE(m_display->HasVisibleChanges()) << "new pixels in a shown image";
}

TEST_F(LayerTagsTest, LydelReportsTheSurfaceTablesAtTraceLevel) {
    // At DebugLevel 3, lydel logs the active and cache surface tables.
    CDynamicVariables::Instance().SetInt("ini.DebugLevel", 3);
    PutImage("img", 4, 4, Solid(16, WHITE));
    PutImage("other", 4, 4, Solid(16, WHITE));
    BootWith("[lyc id=a file=img][lyc id=b file=other][lydel id=a][stop]\n");
    Frame();
    // Only the 4 by 4 image of other is still active: 64 bytes / 1048576 is about 0.000061MB.
    EXPECT_TRUE(Logged("Active(0.000061MB): other, ")) << "the deleted layer gave its image back";
    EXPECT_TRUE(Logged("Cache (0.000000MB): ")) << "no cache budget is configured";
}

// An id that starts with ~ is looked up without its tilde through the messages service. The edit
// then goes to that layer and is recorded under ~msg. The id ~none finds nothing and is reported.
TEST_F(LayerTagsTest, TildeAddressesAMessageLayer) {
    class CMessages : public IMessageLayers {
    public:
        // Only the name msg answers; every other name gives null, which leads to the not-found
        // message.
        IDisplayObject* FindMessageLayer(const std::string& name) override {
            return name == "msg" ? &layer : nullptr;
        }
        CDisplayObject layer;
    };
    auto messages = std::make_shared<CMessages>();
    m_engine->Services().messages = messages;
    BootWith("[lyprop id=~msg left=12 alpha=40]\n[lyprop id=~none left=1]\n[stop]\n");
    Frame();
    EXPECT_EQ(messages->layer.GetLeft(), 12);
    EXPECT_EQ(messages->layer.GetAlpha(), 40);
    ASSERT_EQ(m_tagLog->Lists().count("~msg"), 1u);
    EXPECT_TRUE(Logged("main.iet(2): [lyprop id=\"~none\"] 指定されたレイヤーが見つかりません。"));
}

}  // namespace
}  // namespace corvane::testing_display
