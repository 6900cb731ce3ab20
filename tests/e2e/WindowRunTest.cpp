// The game window as a player meets it: the size taken from the desktop, start-up without a
// display, and a real window under Xvfb watched from outside with xwatch (X DAMAGE): a scene that
// waits is not drawn again, an uncovered window gets its picture back, a tween is shown moving
// and ends on the right picture, and the software renderer never loads GL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "HeadlessRun.h"
#include "common/Xvfb.h"
#include "shell/Startup.h"

namespace corvane {
namespace {

const std::string CORVANE = CORVANE_BINARY_DIR "/corvane";
const std::string XWATCH = CORVANE_BINARY_DIR "/xwatch";

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Reads a binary PPM as xwatch writes it into `image` (0xRRGGBB); true on failure.
bool ReadPpm(const std::filesystem::path& file, int& width, int& height,
             std::vector<std::uint32_t>& image) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int depth = 0;
    if (!(in >> magic >> width >> height >> depth) || magic != "P6" || depth != 255) return true;
    in.get();
    image.assign(std::size_t(width) * height, 0);
    for (std::uint32_t& pixel : image) {
        unsigned char rgb[3];
        if (!in.read(reinterpret_cast<char*>(rgb), 3)) return true;
        pixel = std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
    }
    return false;
}

// Whether a shared object of a GL driver is mapped into this process.
bool MapsGl() {
    const std::string maps = ReadText("/proc/self/maps");
    for (const char* library : {"libGL.so", "libGLX", "libEGL", "_dri.so", "libgallium"}) {
        if (maps.find(library) != std::string::npos) return true;
    }
    return false;
}

class WindowRun : public CHeadlessRunTest {
protected:
    // What the watching thread saw of the resting scene's window.
    struct CSeen {
        std::string title;
        int windows = 0;
        bool mapsGl = false;
        std::string restingUpdates, tweenUpdates, restingAgainUpdates;
        bool uncovered = false, afterTween = false;  // pictures grabbed
    };

    // Plays resting_scene in a real window with `options`: waits for the window and its shot of
    // frame 20, looks at it while it rests, covers and uncovers it, clicks to start the tween,
    // watches it, and clicks again to end the game.
    CSeen PlayRestingScene(const std::vector<std::string>& options) {
        ::alarm(120);  // a game that never ends fails the check instead of hanging it
        const std::filesystem::path shot = m_out / "shot20.png";
        std::atomic<bool> done{false};
        CSeen seen;
        std::thread watcher([&] {
            const std::string id = FindOwnWindow([&] { return done.load(); });
            for (int tries = 0; tries < 200 && !std::filesystem::exists(shot); ++tries) {
                ::usleep(50 * 1000);
            }
            if (id.empty() || done) return;
            ::usleep(300 * 1000);  // the shot is written while its frame is presented
            const std::string pid = std::to_string(::getpid());
            seen.title = Trimmed(CommandOutput("xdotool getwindowname " + id));
            seen.windows = std::stoi("0" + Trimmed(CommandOutput("xdotool search --pid " + pid +
                                                                 " 2>/dev/null | wc -l")));
            seen.mapsGl = MapsGl();
            seen.restingUpdates = Trimmed(CommandOutput(XWATCH + " count " + id + " 2"));
            CommandOutput(XWATCH + " cover " + id);
            ::usleep(300 * 1000);
            seen.uncovered =
                CommandOutput(XWATCH + " grab " + id + " '" + (m_out / "uncovered.ppm").string() +
                              "'; echo $?") == "0\n";
            CommandOutput("xdotool mousemove --window " + id + " 100 100 click 1");
            seen.tweenUpdates = Trimmed(CommandOutput(XWATCH + " count " + id + " 1.5"));
            seen.afterTween = CommandOutput(XWATCH + " grab " + id + " '" +
                                            (m_out / "after.ppm").string() + "'; echo $?") == "0\n";
            seen.restingAgainUpdates = Trimmed(CommandOutput(XWATCH + " count " + id + " 1"));
            CommandOutput("xdotool mousemove --window " + id + " 100 100 click 1");
        });
        std::vector<std::string> arguments = {(E2E_GAMES / "resting_scene").string(),
                                              "-log",
                                              (m_out / "log.txt").string(),
                                              "-loglevel",
                                              "3",
                                              "-savedir",
                                              (m_out / "save").string(),
                                              "-shot",
                                              "20:" + shot.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const int code = RunGame(arguments);
        done = true;
        watcher.join();
        EXPECT_EQ(code, 0);
        return seen;
    }

    // Expects the grabbed window picture to equal the engine's own shot of frame 20.
    void ExpectShowsTheShot(const std::filesystem::path& grabbed) {
        int width = 0, height = 0;
        std::vector<std::uint32_t> shown;
        ASSERT_FALSE(ReadPpm(grabbed, width, height, shown)) << grabbed;
        CSurface shot;
        ASSERT_FALSE(DecodePng(m_out / "shot20.png", shot));
        ASSERT_EQ(width, shot.GetWidth());
        ASSERT_EQ(height, shot.GetHeight());
        int different = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                different +=
                    shown[std::size_t(y) * width + x] != (shot.GetPixel(CPoint(x, y)) & 0xFFFFFFu);
            }
        }
        EXPECT_EQ(different, 0) << "pixels of the uncovered window that differ from the frame";
    }

    // The resting scene in a real window, with either renderer.
    void ExpectRestingSceneRests(const std::vector<std::string>& options, bool gl) {
        const CSeen seen = PlayRestingScene(options);
        EXPECT_EQ(seen.title, "resting_scene") << "the game folder's name until a script sets one";
        EXPECT_EQ(seen.windows, 1) << "exactly one window";
        EXPECT_EQ(seen.mapsGl, gl) << ReadText("/proc/self/maps");
        EXPECT_EQ(seen.restingUpdates, "0") << "a waiting scene is not drawn again";
        ASSERT_TRUE(seen.uncovered);
        ExpectShowsTheShot(m_out / "uncovered.ppm");
        EXPECT_GT(std::stoi("0" + seen.tweenUpdates), 1) << "the tween is shown moving";
        EXPECT_EQ(seen.restingAgainUpdates, "0") << "at rest again after the tween";
        ASSERT_TRUE(seen.afterTween);
        int width = 0, height = 0;
        std::vector<std::uint32_t> after;
        ASSERT_FALSE(ReadPpm(m_out / "after.ppm", width, height, after));
        ASSERT_EQ(width, 640);
        const struct {
            int x, y;
            std::uint32_t rgb;
            const char* shows;
        } probes[] = {{560, 100, 0xFF0000, "the square at its end"},
                      {599, 139, 0xFF0000, "the square at its end"},
                      {39, 100, 0x336699, "nothing left where it started"},
                      {300, 120, 0x336699, "nothing left on its way"}};
        for (const auto& p : probes) {
            EXPECT_EQ(after[std::size_t(p.y) * width + p.x], p.rgb)
                << p.x << ", " << p.y << ": " << p.shows;
        }
        const std::string log = Log();
        EXPECT_NE(log.find(gl ? "renderer: OpenGL (OpenGL on " : "renderer: software (-fsr"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("start-up: window shown "), std::string::npos) << log;
    }
};

TEST_F(WindowRun, WidthZeroTakesTheDesktopWidthHeadless) {
    ASSERT_EQ(RunHeadless(E2E_GAMES / "desktop_size", {"-dumpvars", (m_out / "vars").string()}), 0)
        << m_errors;
    const std::string vars = ReadText(m_out / "vars");
    EXPECT_NE(vars.find("h\t720\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("w\t1920\n"), std::string::npos) << vars;
}

TEST_F(WindowRun, WithoutADisplayItStopsWithTheReason) {
    std::filesystem::create_directories(m_out / "runtime");  // no Wayland socket in it
    const std::string output = CommandOutput(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR='" +
        (m_out / "runtime").string() + "' ASAN_OPTIONS=detect_leaks=0 timeout 60 '" + CORVANE +
        "' '" + (E2E_GAMES / "resting_scene").string() + "' 2>&1; echo \"exit=$?\"");
    EXPECT_EQ(output, "corvane: no display: set DISPLAY, or use -headless\nexit=1\n");
}

TEST_F(WindowRun, WidthZeroTakesTheDesktopWidthWithTheSoftwareRenderer) {
    if (!InsideXvfb()) {
        ExpectPassUnderXvfb("WindowRun.WidthZeroTakesTheDesktopWidthWithTheSoftwareRenderer");
        return;
    }
    const int code = RunGame({(E2E_GAMES / "desktop_size").string(), "-fsr", "-savedir",
                              (m_out / "save").string(), "-dumpvars", (m_out / "vars").string()});
    ASSERT_EQ(code, 0);
    const std::string vars = ReadText(m_out / "vars");
    EXPECT_NE(vars.find("h\t720\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("w\t1280\n"), std::string::npos) << "the Xvfb screen's width: " << vars;
}

TEST_F(WindowRun, SoftwareWindowRestsRedrawsWhenUncoveredAndLoadsNoGl) {
    if (!InsideXvfb()) {
        ExpectPassUnderXvfb("WindowRun.SoftwareWindowRestsRedrawsWhenUncoveredAndLoadsNoGl");
        return;
    }
    ExpectRestingSceneRests({"-fsr"}, false);
}

TEST_F(WindowRun, GlWindowRestsAndRedrawsWhenUncovered) {
    if (!InsideXvfb()) {
        ExpectPassUnderXvfb("WindowRun.GlWindowRestsAndRedrawsWhenUncovered");
        return;
    }
    // Xvfb's GL is Mesa's software rasteriser, which the engine turns down unless told.
    ExpectRestingSceneRests({"-forcegl"}, true);
}

}  // namespace
}  // namespace corvane
