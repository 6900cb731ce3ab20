// The bundled demo, played from its title screen to its end under the headless runner with the
// scripted clicks of tests/e2e/demo/input.txt: the log must hold no error or warning, and the
// frames named in GOLDEN_FRAMES must equal the committed pictures tests/e2e/demo/expected-N.png
// pixel for pixel. When the engine's drawing changes on purpose, run the test once with
// CORVANE_UPDATE_GOLDENS=1 in the environment: it then writes its frames over the pictures instead
// of comparing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"

namespace corvane {
namespace {

const std::filesystem::path DEMO = std::filesystem::path(CORVANE_SOURCE_DIR) / "examples/demo";
const std::filesystem::path DEMO_CHECKS =
    std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/e2e/demo";

// Frames worth a picture, with what each one shows (input.txt gives the clicks between them).
const struct {
    int frame;
    const char* shows;
} GOLDEN_FRAMES[] = {
    {60, "the title, its start button lit under the pointer"},
    {90, "halfway through the crossfade from the title to the sky"},
    {225, "the name typed so far, an input method's composition underlined after it"},
    {390, "the first English page with its click-wait glyph"},
    {410, "the save and load screen over the story, three empty slots"},
    {596, "the settings page, the music slider dragged to the middle"},
    {750, "the backlog: the page before in yellow in the message window"},
    {810, "a Japanese page with ruby"},
    {920, "the right-click menu over the dimmed story"},
    {990, "a full stop hanging past the end of the first line"},
    {1170, "the choice, the second link lit under the pointer"},
    {1230, "halfway through the rule wipe into the room"},
    {1350, "Ren in the room, a line with ruby"},
    {1410, "the rule wipe from the room to the night"},
    {1530, "the evening page of the room route"},
};

// Hand-checked places where a frame shows a picture of the demo untouched (the picture placed at
// left, top), so that golden pictures written from a wrong run cannot pass unnoticed.
const struct {
    int frame, x, y;
    const char* picture;
    int left, top;
    const char* shows;
} ANCHORS[] = {
    {60, 640, 420, "bg_night.png", 0, 0, "the night sky behind the title"},
    {390, 1200, 300, "bg_sky.png", 0, 0, "the sky of the first scene"},
    {390, 640, 300, "aki.png", 460, 120, "Aki's face, fully faded in"},
    {1350, 1200, 60, "bg_room.png", 0, 0, "the room's wall"},
    {1350, 640, 300, "ren.png", 460, 120, "Ren's face"},
    {1530, 100, 300, "bg_night.png", 0, 0, "the night sky of the evening"},
};

// The scripted play ends the demo long before this frame; reaching it means the demo waited for
// a click that never came.
constexpr int FRAME_LIMIT = 3000;

class DemoRun : public CHeadlessRunTest {};

TEST_F(DemoRun, PlaysToItsEndWithoutErrorsAndShowsTheGoldenFrames) {
    const std::string lastFrame = std::to_string(FRAME_LIMIT - 1);
    std::vector<std::string> options = {
        DEMO.string(), "-headless",
        "-frames",     std::to_string(FRAME_LIMIT),
        "-input",      (DEMO_CHECKS / "input.txt").string(),
        "-log",        (m_out / "log.txt").string(),
        "-loglevel",   "2",
        "-savedir",    (m_out / "save").string(),
        "-dumpvars",   (m_out / "vars.txt").string(),
        "-shot",       lastFrame + ":" + (m_out / "last.png").string()};
    for (const auto& golden : GOLDEN_FRAMES) {
        const std::string frame = std::to_string(golden.frame);
        options.insert(options.end(),
                       {"-shot", frame + ":" + (m_out / ("shot" + frame + ".png")).string()});
    }
    ::testing::internal::CaptureStderr();
    const int code = RunGame(options);
    m_errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, 0) << m_errors;

    EXPECT_EQ(Log(), "") << "errors or warnings in the log";
    // The runner reports, and only reports, the frame past the end of the game as never drawn.
    EXPECT_EQ(m_errors, "corvane: frame " + lastFrame + " was never drawn; " +
                            (m_out / "last.png").string() + " not written\n")
        << "the demo ends before the frame limit, after every chosen frame";
    const std::string vars = "\n" + ReadText(m_out / "vars.txt");
    EXPECT_NE(vars.find("\nroute\t2\n"), std::string::npos) << "the second link was taken";

    for (const auto& anchor : ANCHORS) {
        CSurface shot, picture;
        ASSERT_FALSE(DecodePng(m_out / ("shot" + std::to_string(anchor.frame) + ".png"), shot));
        ASSERT_FALSE(DecodePng(DEMO / anchor.picture, picture)) << anchor.picture;
        EXPECT_EQ(
            shot.GetPixel(CPoint(anchor.x, anchor.y)) & 0xFFFFFFu,
            picture.GetPixel(CPoint(anchor.x - anchor.left, anchor.y - anchor.top)) & 0xFFFFFFu)
            << "frame " << anchor.frame << ": " << anchor.shows;
    }

    const bool update = std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr;
    for (const auto& golden : GOLDEN_FRAMES) {
        const std::string name = "expected-" + std::to_string(golden.frame) + ".png";
        const auto shotFile = m_out / ("shot" + std::to_string(golden.frame) + ".png");
        if (update) {
            std::filesystem::copy_file(shotFile, DEMO_CHECKS / name,
                                       std::filesystem::copy_options::overwrite_existing);
            continue;
        }
        SCOPED_TRACE(golden.shows);
        ExpectGoldenPicture(shotFile, DEMO_CHECKS / name);
    }
}

// Started without a game folder from a build tree, which holds no game, the engine plays the
// bundled demo.
TEST_F(DemoRun, IsTheGameWhenNoFolderIsGiven) {
    ::testing::internal::CaptureStderr();
    const int code = RunGame({"-headless", "-frames", "2", "-savedir", (m_out / "save").string(),
                              "-dumpvars", (m_out / "vars.txt").string()});
    m_errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, 0) << m_errors;
    const std::string vars = "\n" + ReadText(m_out / "vars.txt");
    EXPECT_NE(vars.find("\ns.datapath\t" + DEMO.string() + "\n"), std::string::npos) << vars;
}

// Saves made with MENU into slot 1, on the first page and again on the second; a later run
// loads the slot from the title's LOAD button and is back on the second page exactly as it was.
// Each time the screen shows the slot's thumbnail as it was last saved.
TEST_F(DemoRun, ASaveFromTheStoryLoadsFromTheTitleOfTheNextRun) {
    const auto run = [this](const std::string& input, int frames, std::vector<int> shots) {
        std::ofstream(m_out / "input.txt") << input;
        std::vector<std::string> options = {DEMO.string(), "-headless",
                                            "-frames",     std::to_string(frames),
                                            "-input",      (m_out / "input.txt").string(),
                                            "-log",        (m_out / "log.txt").string(),
                                            "-loglevel",   "2",
                                            "-savedir",    (m_out / "save").string()};
        for (int frame : shots) {
            options.insert(options.end(),
                           {"-shot", std::to_string(frame) + ":" +
                                         (m_out / (std::to_string(frame) + ".png")).string()});
        }
        ::testing::internal::CaptureStderr();
        const int code = RunGame(options);
        m_errors = ::testing::internal::GetCapturedStderr();
        return code;
    };
    // The thumbnail that the screen in `shot` shows for slot 1 is the saved one.
    const auto expectThumbnail = [this](const std::string& shot) {
        CSurface menu, thumbnail;
        ASSERT_FALSE(DecodePng(m_out / shot, menu));
        ASSERT_FALSE(DecodePng(m_out / "save" / "thumb1.png", thumbnail));
        int different = 0;
        for (int y = 0; y < thumbnail.GetHeight(); ++y) {
            for (int x = 0; x < thumbnail.GetWidth(); ++x) {
                different += (menu.GetPixel(CPoint(120 + x, 150 + y)) & 0xFFFFFFu) !=
                             (thumbnail.GetPixel(CPoint(x, y)) & 0xFFFFFFu);
            }
        }
        EXPECT_EQ(different, 0) << shot;
    };
    // Start; a name; MENU, "Save here" on slot 1, "Back"; the next page; MENU, "Save here" on
    // slot 1.
    ASSERT_EQ(run("30 move 150 600\n70 click 150 600\n200 text Mika\n250 key 13\n"
                  "400 click 1165 470\n420 click 490 208\n450 click 180 104\n"
                  "480 click 150 657\n670 click 1165 470\n690 click 490 208\n",
                  720, {660, 710}),
              0)
        << m_errors;
    EXPECT_EQ(Log(), "");
    expectThumbnail("710.png");
    // LOAD on the title, then "Load" on slot 1.
    // The loaded page fades in as a shown window does, done by frame 110.
    ASSERT_EQ(run("30 move 640 592\n70 click 640 592\n90 click 460 208\n", 120, {85, 110}), 0)
        << m_errors;
    EXPECT_EQ(Log(), "");
    expectThumbnail("85.png");
    ExpectGoldenPicture(m_out / "110.png", m_out / "660.png");
}

// The quit button lights up under the pointer and asks in a dialog: Cancel keeps the title, OK
// ends the demo.
TEST_F(DemoRun, TheQuitButtonAsksThenEndsItFromTheTitle) {
    std::ofstream(m_out / "quit.txt") << "30 move 1000 590\n50 click 1000 590\n"
                                         "90 dialog cancel\n120 click 1000 590\n160 dialog ok\n";
    ::testing::internal::CaptureStderr();
    const int code = RunGame({DEMO.string(), "-headless", "-frames", "300", "-input",
                              (m_out / "quit.txt").string(), "-log", (m_out / "log.txt").string(),
                              "-loglevel", "3", "-savedir", (m_out / "save").string()});
    m_errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, 0) << m_errors;
    const std::string log = Log();
    const std::size_t lit = log.find("title_lit load=\"0\" quit=\"1\" start=\"0\"");
    ASSERT_NE(lit, std::string::npos) << log;
    const std::size_t first = log.find(": dialog", lit);
    const std::size_t second = log.find(": dialog", first + 1);
    ASSERT_NE(second, std::string::npos) << "asked twice:\n" << log;
    EXPECT_EQ(log.find(": exit"), log.find(": exit", second)) << "the first answer was Cancel";
    EXPECT_NE(log.find(": exit", second), std::string::npos) << log;
    EXPECT_EQ(log.find("lyc file=\"bg_sky\""), std::string::npos) << "the story never starts";
}

}  // namespace
}  // namespace corvane
