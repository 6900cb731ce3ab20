// Transitions and screenshots through the engine: the crossfade and rule-mask pixels at a given
// time, when the script goes on, cutting a transition short, the rule messages, and savess with
// its scaling, its parameter checks and its atomic write.
#include <signal.h>
#include <sys/resource.h>

#include "DisplayFixture.h"
#include "display/TransitionTags.h"
#include "graphics/Png.h"
#include "variables/SystemVariables.h"

namespace corvane::testing_display {
namespace {

// Screen pixels are compared without their top byte, so these two show up in the checks as
// 0xFF0000 (red) and 0x0000FF (blue).
constexpr std::uint32_t RED = 0xFFFF0000u, BLUE = 0xFF0000FFu;

// Builds a pixel buffer of `count` copies of one value. Full-screen images use SCREEN * SCREEN
// pixels and the 4 x 4 rule images use 16.
std::vector<std::uint32_t> Solid(int count, std::uint32_t value) {
    return std::vector<std::uint32_t>(std::size_t(count), value);
}

// Before each case the fixture registers two full-screen images, "red" and "blue". BootTransition
// shows the first on the front page and puts the second on the back page.
class TransitionTest : public DisplayTest {
protected:
    // The fixture's own SetUp must run first, because PutImage relies on what it prepares.
    void SetUp() override {
        DisplayTest::SetUp();
        PutImage("red", SCREEN, SCREEN, Solid(SCREEN * SCREEN, RED));
        PutImage("blue", SCREEN, SCREEN, Solid(SCREEN * SCREEN, BLUE));
    }

    // A frame as the main window runs it: tweens first, then input and the engine's step.
    void Step(std::uint32_t ms, std::set<int> buttons = {}) {
        // The clock moves before anything reads it. Tweens advance before input and the engine
        // step, so a transition that ends in this frame is committed before the script decides
        // whether to go on. That is why marks can appear in the same frame as the end.
        m_clock.now += ms;
        m_engine->AdvanceTweens(m_clock.now);
        // The pressed set replaces the previous one, so a button passed to one Step is released in
        // the next Step that omits it.
        m_pointer.down = std::move(buttons);
        m_input->Update(m_clock.now);
        m_engine->Step(m_clock.now);
    }

    // Boots `file` (scripts stay loaded across boots, so each case needs a file of its own): it
    // shows red, puts blue on the back page and runs `trans`, then a mark.
    void BootTransition(const std::string& trans, const std::string& file = "main.iet") {
        // ini.Boot names the same file that BootWith loads. That file name also prefixes logged
        // errors, which BadRulesReportAndTheScriptGoesOn matches against.
        CDynamicVariables::Instance().SetString("ini.Boot", file);
        // [flip] shows red on the front page, and blue goes onto the back page before `trans`
        // runs. The mark records "after" only once the script gets past the transition.
        BootWith(file, "[lyc id=bg file=red][flip][lyc id=bg file=blue]" + trans +
                           "[mark id=after][stop]\n");
        // One 16 ms frame runs the script up to the transition tag. The transition's tween has not
        // had its first update yet.
        Step(16);
    }

    // Creates <m_folder>/save and points SaveDataPath at it, so savess writes there. The tests
    // then list or decode files in the returned folder.
    std::filesystem::path SaveFolder() {
        const std::filesystem::path folder = m_folder / "save";
        std::filesystem::create_directories(folder);
        CDynamicVariables::Instance().SetString("SaveDataPath", folder.string());
        return folder;
    }
};

// d + (A * (s - d)) >> 8 per channel: an opaque layer at alpha A over the screen.
std::uint32_t Crossfade(std::uint32_t d, std::uint32_t s, int alpha) {
    // Only the low three bytes are blended, so the alpha byte of the result is always 0, matching
    // ScreenPixel's 24-bit values. For example, blue channel 0 to 255 at alpha 127 gives 0 + (127
    // * 255 >> 8) = 126.
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int dc = int((d >> shift) & 0xFF), sc = int((s >> shift) & 0xFF);
        out |= std::uint32_t(dc + ((alpha * (sc - dc)) >> 8)) << shift;
    }
    return out;
}

// The transition is on the Transition status from the tag's frame until the tween reaches its end.
TEST_F(TransitionTest, CrossfadeHalfWayFollowsTheBlendFormulaAndTheScriptWaitsForTheEnd) {
    BootTransition("[trans type=1 time=1000]");
    EXPECT_EQ(m_engine->Status(), CCorvane::Transition);
    EXPECT_EQ(ScreenPixel(5, 5), 0xFF0000u) << "the tween starts at its first update: alpha 0";
    // The tween's first update records its start time, so the 500 ms below are measured from this
    // frame and not from the tag's frame.
    Step(1);  // the tween's first update fixes its start
    Step(500);
    // A linear tween truncates its value: 500 ms of 1000 from 0 to 255.
    const int alpha = int(500 * (255.0 / 1000));
    EXPECT_EQ(ScreenPixel(5, 5), Crossfade(0xFF0000u, 0x0000FFu, alpha));
    EXPECT_TRUE(marks.empty());
    // 999 ms of 1000 have passed, so the position is still below its end and the script must not
    // move.
    Step(499);
    EXPECT_TRUE(marks.empty()) << "1 ms before the end";
    // Exactly 1000 ms after the start the tween ends. The back page is committed, and the engine
    // step of the same frame reaches the mark.
    Step(1);
    EXPECT_EQ(marks, std::vector<std::string>{"after"});
    EXPECT_EQ(ScreenPixel(5, 5), 0x0000FFu) << "the back page was committed";
    EXPECT_EQ(m_display->Transition().Mode(), CTransition::MODE_NONE);
}

TEST_F(TransitionTest, CrossfadeOfTimeZeroCommitsAtTheFirstTweenUpdate) {
    // With time 0 the tween ends at its very first update. That update happens in the next frame,
    // because the boot frame ran its engine step without one.
    BootTransition("[trans type=1 time=0]");
    EXPECT_TRUE(marks.empty());
    Step(16);
    EXPECT_EQ(marks, std::vector<std::string>{"after"});
    EXPECT_EQ(ScreenPixel(5, 5), 0x0000FFu);
}

TEST_F(TransitionTest, TypeZeroCommitsAtOnceAndTheScriptGoesOnInTheNextFrame) {
    // Type 0 flips to the back page inside the tag itself. The engine step that ran the tag does
    // not continue past it, so the mark waits one frame.
    BootTransition("[trans type=0]");
    EXPECT_EQ(ScreenPixel(5, 5), 0x0000FFu);
    EXPECT_TRUE(marks.empty()) << "the committed page is drawn before the script goes on";
    Step(16);
    EXPECT_EQ(marks, std::vector<std::string>{"after"});
}

TEST_F(TransitionTest, AnUnknownTypeDoesNothing) {
    // Type 3 starts nothing. The script runs straight on to the mark in the boot frame, and the
    // back page is never committed, so red stays on screen.
    BootTransition("[trans type=3 time=1000]");
    EXPECT_EQ(marks, std::vector<std::string>{"after"});
    EXPECT_EQ(ScreenPixel(5, 5), 0xFF0000u);
}

// A 256 x 1 rule whose first columns hold 0, 4, 8 ...: tiled over the screen, column x has rule
// value 4x. With vague 0 a pixel shows the new page exactly when its value is at most the
// position, and the mask follows the position from frame to frame.
TEST_F(TransitionTest, RuleWithoutVagueSwitchesExactlyAtThePosition) {
    // Rule values wrap at 256, so only columns 0 to 63 hold the increasing values 0 to 252.
    std::vector<std::uint32_t> rule(256);
    for (int x = 0; x < 256; ++x) rule[std::size_t(x)] = std::uint32_t((4 * x) & 0xFF);
    // The rule image is 8-bit grey. 24- and 32-bit images are rejected in
    // BadRulesReportAndTheScriptGoesOn.
    PutImage("rule", 256, 1, rule, ISurface::PIXEL_BITS_8);
    BootTransition("[trans type=2 time=1000 rule=rule vague=0]");
    // The first tween update fixes the start time. The `at` values below count from here.
    Step(1);
    std::uint32_t elapsed = 0;
    for (const std::uint32_t at : {0u, 250u, 500u, 800u}) {
        // Steps the clock to `at`: 0, 250, 500, 800.
        Step(at - elapsed);
        elapsed = at;
        // Traced positions: 0 ms gives 0, so only column 0 shows blue. 250 ms gives int(63.75) =
        // 63, so columns 0 to 15 are blue (4 * 15 = 60) and column 16 (64) stays red. 500 ms gives
        // 127, so columns 0 to 31 are blue. 800 ms gives 204, so columns 0 to 51 are blue.
        const int position = int(at * (255.0 / 1000));
        // Rows 0 and 37 must match, because the one-pixel-high rule is tiled down the screen.
        for (const int y : {0, 37}) {
            for (int x = 0; x < SCREEN; ++x) {
                const std::uint32_t want = 4 * x <= position ? 0x0000FFu : 0xFF0000u;
                ASSERT_EQ(ScreenPixel(x, y), want)
                    << "at " << at << " ms (position " << position << "), pixel " << x << ", " << y;
            }
        }
    }
    // 800 + 200 = 1000 ms, the end of the transition.
    Step(200);
    EXPECT_EQ(marks, std::vector<std::string>{"after"});
    EXPECT_EQ(ScreenPixel(63, 63), 0x0000FFu);
}

TEST_F(TransitionTest, BackPageChangesShowDuringARuleTransition) {
    // A 1 x 1 rule tiled over the screen gives every pixel rule value 0.
    PutImage("rule", 1, 1, {0}, ISurface::PIXEL_BITS_8);
    // No mark follows the tag here: the case checks only the pixels while the transition runs.
    BootWith("[lyc id=bg file=red][flip][lyc id=bg file=blue][trans type=2 time=1000 rule=rule]\n");
    Step(16);
    Step(1);
    Step(100);
    EXPECT_EQ(ScreenPixel(5, 5), 0x0000FFu) << "rule value 0 shows the new page at once";
    PutImage("green", SCREEN, SCREEN, Solid(SCREEN * SCREEN, 0xFF00FF00u));
    // Replaces the back page's bg with green while the transition runs, by executing the tag
    // outside the script.
    m_engine->Execute(CScriptBlock("lyc", {{"id", "bg"}, {"file", "green"}}, 2), false);
    Step(16);
    EXPECT_EQ(ScreenPixel(5, 5), 0x00FF00u) << "the transition layer renders the back page anew";
}

// The rows fit a ramp of 256 * (position + vague - r) / (2 * vague), truncated and clamped to 0 to
// 255. With vague 4 and position 10: r 8 gives 256 * 6 / 8 = 192, r 13 gives 32, r 14 gives 0, and
// r 6 gives 256, which is clamped to 255. With vague 3: r 8 gives 1280 / 6 = 213. Vague 0 is a
// hard step where r must not exceed the position, so a negative position hides even r 0.
TEST_F(TransitionTest, MaskValueOfTheRuleEdge) {
    const struct {
        int r, position, vague;
        int mask;
    } cases[] = {
        {10, 10, 0, 255}, {11, 10, 0, 0},  {0, -5, 0, 0},  {255, 255, 0, 255}, {6, 10, 4, 255},
        {8, 10, 4, 192},  {13, 10, 4, 32}, {14, 10, 4, 0}, {8, 10, 3, 213},    {7, 10, 3, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CTransition::MaskValue(c.r, c.position, c.vague), c.mask)
            << "r " << c.r << ", position " << c.position << ", vague " << c.vague;
    }
}

TEST_F(TransitionTest, ASmallRuleTilesTheRuleSurface) {
    CSurface rule;
    // Create returns false on success, like the other calls these tests check with ASSERT_FALSE.
    ASSERT_FALSE(rule.Create(3, 2, ISurface::PIXEL_BITS_8, 0));
    // Pixel i sits at column i % 3 of row i / 3 with value 10i + 1, so all six rule pixels differ
    // and a wrong tile offset shows.
    for (int i = 0; i < 6; ++i) rule.GetLine(i / 3)[i % 3] = std::uint8_t(10 * i + 1);
    m_display->Transition().SetRule(rule);
    ISurface& tiled = m_display->Transition().RuleSurface();
    // Tiling repeats every 3 columns and 2 rows. For example, (4, 0) reads rule (1, 0), (63, 63)
    // reads (0, 1) and (62, 10) reads (2, 0).
    for (const auto& [x, y] : {std::pair{0, 0}, {2, 1}, {4, 0}, {63, 63}, {62, 10}}) {
        EXPECT_EQ(tiled.GetPixel(CPoint(x, y)), rule.GetPixel(CPoint(x % 3, y % 2)))
            << x << ", " << y;
    }
}

// A missing input parameter and input=1 let a click cut the transition short. input=0 and input=2
// do not.
TEST_F(TransitionTest, AClickFinishesTheTransitionUnlessItsInputForbids) {
    const struct {
        const char* input;
        bool cut;
    } cases[] = {{"", true}, {" input=1", true}, {" input=0", false}, {" input=2", false}};
    int file = 0;
    for (const auto& c : cases) {
        marks.clear();
        // Each case boots its own file, because scripts stay loaded across boots.
        BootTransition(std::string("[trans type=1 time=1000") + c.input + "]",
                       "input" + std::to_string(++file) + ".iet");
        // Cleared before the click so that the check below sees only what this click set.
        m_engine->Variables().SetInt(sysvar::CLICK_SKIP, 0);
        // This frame is the tween's first update, so the click lands in a running transition.
        Step(16);
        // A cut commits the back page and returns the engine to Running in this very frame. The
        // script itself goes on in the next frame.
        Step(16, {CInput::VK_LBUTTON});
        EXPECT_EQ(m_engine->Status() == CCorvane::Running, c.cut) << "input" << c.input;
        EXPECT_EQ(m_engine->Variables().GetInt(sysvar::CLICK_SKIP), c.cut ? 1 : 0)
            << "input" << c.input;
        EXPECT_EQ(ScreenPixel(5, 5) == 0x0000FFu, c.cut) << "input" << c.input;
        Step(16);
        EXPECT_EQ(!marks.empty(), c.cut) << "input" << c.input << ": the script runs on";
        // The uncut transitions also end within these 1000 ms. marks must still hold "after" once,
        // so a cut transition does not resume the script a second time when its time runs out.
        Step(1000);
        EXPECT_EQ(marks, std::vector<std::string>{"after"})
            << "input" << c.input << ": the script goes on exactly once";
        EXPECT_EQ(m_engine->Status(), CCorvane::Stopped) << "input" << c.input;
    }
}

TEST_F(TransitionTest, LayersIgnoreThePointerWhileATransitionRuns) {
    // The mark handler records the clicked layer's id, so a click on bg shows up as "bg" in marks.
    BootWith(
        "[lyc id=bg file=red][flip][setonclick id=bg handler=mark]"
        "[trans type=1 time=1000 input=0][stop]\n");
    Step(16);
    Step(16);
    // The first two frames run the tags and fix the tween's start, so this click falls inside the
    // transition.
    Step(16, {CInput::VK_LBUTTON});
    EXPECT_TRUE(marks.empty()) << "a transition that the click cannot cut short";
    // Ends the transition, so the next click reaches the layer.
    Step(1000);
    Step(16, {CInput::VK_LBUTTON});
    EXPECT_EQ(marks, std::vector<std::string>{"bg"}) << "after the transition";
}

TEST_F(TransitionTest, BadRulesReportAndTheScriptGoesOn) {
    // Colour and alpha images are refused as rules even though they load. Only 8-bit grey passes.
    PutImage("colour", 4, 4, Solid(16, RED), ISurface::PIXEL_BITS_24);
    PutImage("alpha", 4, 4, Solid(16, RED), ISurface::PIXEL_BITS_32);
    const char* NOT_GREY =
        "(1): "
        "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。";
    const struct {
        const char* rule;
        const char* message;
    } cases[] = {
        {"missing", "(1): エクスターナルトランジション用のルール画像が読み込めません。"},
        {"colour", NOT_GREY},
        {"alpha", NOT_GREY},
    };
    for (const auto& c : cases) {
        marks.clear();
        const std::string file = std::string(c.rule) + ".iet";
        BootTransition(std::string("[trans type=2 time=1000 rule=") + c.rule + "]", file);
        EXPECT_TRUE(Logged(file + c.message)) << c.rule;
        EXPECT_EQ(marks, std::vector<std::string>{"after"}) << c.rule;
        // After the error no transition is left running. The script reaches the mark in the boot
        // frame, and the back page is never shown.
        EXPECT_EQ(m_display->Transition().Mode(), CTransition::MODE_NONE) << c.rule;
        EXPECT_EQ(ScreenPixel(5, 5), 0xFF0000u) << c.rule << ": the back page stays unshown";
    }
}

// --- Screenshots --------------------------------------------------------------------------------

// Decodes a PNG file; true on failure.
bool DecodeFile(const std::filesystem::path& file, CSurface& image) {
    std::ifstream in(file, std::ios::binary);
    // An empty read, including a file that could not be opened, counts as failure without calling
    // the decoder.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // LoadMemory, like Create, returns true on failure, so the result passes straight through.
    return bytes.empty() ||
           CPng().LoadMemory(image, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             bytes.size());
}

// An 8 x 8 capture whose red is 32x and green 32y.
void FillCapture(ISurface& capture) {
    // Lines hold 4 bytes per pixel even at 24 bits, with byte 2 red, byte 1 green and byte 0 blue.
    // The values run from 0 to 224 in steps of 32.
    ASSERT_FALSE(capture.Create(8, 8, ISurface::PIXEL_BITS_24, 0));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* pixel = capture.GetLine(y) + 4 * x;
            pixel[0] = 0;
            pixel[1] = std::uint8_t(32 * y);
            pixel[2] = std::uint8_t(32 * x);
            pixel[3] = 255;
        }
    }
}

// 8 to 3 first halves to 4 (fixed-point step 131070: samples 0, 63, 127, 191 of 0, 32 ... 224),
// then resamples 4 to 3 (step 87380: positions 0, 87380 and 174760 with weights 0, 85 and 170).
TEST_F(TransitionTest, SavessHalvesThenScalesTheCapture) {
    const std::filesystem::path save = SaveFolder();
    FillCapture(m_display->Transition().Capture());
    // The capture was filled before the boot, so savess sees the 8 x 8 image and not a screen
    // capture.
    BootWith("[savess file=thumb width=3 height=3][stop]\n");
    Step(16);
    CSurface saved;
    ASSERT_FALSE(DecodeFile(save / "thumb.png", saved));
    ASSERT_EQ(saved.GetWidth(), 3);
    ASSERT_EQ(saved.GetHeight(), 3);
    // The same three levels serve both axes: expected[x] lands in red and expected[y] in green,
    // while blue stays 0.
    const int expected[3] = {0, 84, 169};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const std::uint32_t want = std::uint32_t(expected[x]) << 16 | std::uint32_t(expected[y])
                                                                              << 8;
            // The alpha byte is masked off, so only the three colour channels are compared.
            EXPECT_EQ(saved.GetPixel(CPoint(x, y)) & 0xFFFFFFu, want) << x << ", " << y;
        }
    }
}

TEST_F(TransitionTest, TakessCapturesTheComposedFrame) {
    BootWith("[lyc id=bg file=red][flip][stop]\n");
    Step(16);
    ScreenPixel(0, 0);
    // takess runs outside the script after the red page has been drawn. The capture is then
    // screen-wide, 24-bit and red.
    m_engine->Execute(CScriptBlock("takess"), false);
    ISurface& capture = m_display->Transition().Capture();
    ASSERT_EQ(capture.GetWidth(), SCREEN);
    EXPECT_EQ(capture.GetPixelBits(), ISurface::PIXEL_BITS_24);
    EXPECT_EQ(capture.GetPixel(CPoint(9, 9)) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(TransitionTest, SavessNamesSizesAndRefusals) {
    const std::filesystem::path save = SaveFolder();
    FillCapture(m_display->Transition().Capture());
    const char* BAD = "main.iet(1): 不正なパラメータです。";
    // The script only stops, so each savess below runs through Execute with the engine idle.
    BootWith("[stop]\n");
    Step(16);
    const struct {
        ScriptParams params;
        const char* written;  // null: nothing written
        bool reported;
    } cases[] = {
        {{{"file", "save01"}}, "save01.png", false},
        {{{"file", "save02.bmp"}}, "save02.bmp", false},
        {{{"file", "sub\\save03"}}, nullptr, false},  // no such folder: skipped silently
        {{{"file", "save04"}, {"width", "0"}}, nullptr, true},
        {{{"file", "save05"}, {"height", "-2"}}, nullptr, true},
        {{{"file", "save06"}, {"width", "65"}}, nullptr, true},
        {{{"file", "save07"}, {"height", "100000000"}}, nullptr, true},
        {{{"file", "..\\save08"}}, nullptr, true},
        {{{"file", "/tmp/save09"}}, nullptr, true},
    };
    for (const auto& c : cases) {
        // at() throws if a case has no file parameter. Every row supplies one.
        const std::string name = c.params.at("file");
        // Cleared for each case, so a report is tied to the savess just executed.
        m_log->lines.clear();
        m_engine->Execute(CScriptBlock("savess", c.params, 1), false);
        EXPECT_EQ(Logged(BAD), c.reported) << name;
        if (c.written) {
            CSurface saved;
            EXPECT_FALSE(DecodeFile(save / c.written, saved)) << name;
            // The capture is only 8 x 8, yet the file is SCREEN wide, so without width and height
            // the screen size is used.
            EXPECT_EQ(saved.GetWidth(), SCREEN) << name << ": the default size";
        }
    }
    // The refused paths, one climbing out of the save folder and one absolute, must leave no file
    // at the place they name.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "save08.png"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/save09.png"));
    std::vector<std::string> names;
    // Only two files may exist. The skipped subfolder case and the refused cases leave nothing
    // behind, not even a partial or temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(save)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"save01.png", "save02.bmp"}));
}

TEST_F(TransitionTest, SavessWithoutACaptureWritesNothing) {
    const std::filesystem::path save = SaveFolder();
    // The capture was never filled, so savess has nothing to save and the folder stays empty.
    BootWith("[savess file=empty][stop]\n");
    Step(16);
    EXPECT_TRUE(std::filesystem::is_empty(save));
}

// The file-size limit makes every write past 16 bytes fail, as a full disk would.
TEST_F(TransitionTest, AFailedWriteLeavesTheOlderScreenshotIntact) {
    const std::filesystem::path save = SaveFolder();
    FillCapture(m_display->Transition().Capture());
    // The old file is 300 bytes, well past the 16-byte limit, so only a write into some other file
    // could fail while this one survives.
    const std::string older(300, 'o');
    std::ofstream(save / "thumb.png", std::ios::binary) << older;
    BootWith("[savess file=thumb width=3 height=3][stop]\n");
    // Kept so the limit can be put back before the test reads files or ends.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, exceeding the limit makes the write fail instead of killing the test
    // process.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process can raise it again to the saved value.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // savess runs during this frame, under the small limit.
    Step(16);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    std::ifstream in(save / "thumb.png", std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unchanged old file shows that the failed PNG never overwrote it in place.
    EXPECT_EQ(now, older);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(save)) {
        ++files;
        (void)entry;
    }
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

}  // namespace
}  // namespace corvane::testing_display
