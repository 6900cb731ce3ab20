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
        bool rested = false, uncovered = false, afterTween = false;  // pictures grabbed
    };

    // Plays resting_scene in a real window with `options`: waits until the window has settled
    // (its text written), looks at it while it rests, grabs it, covers and uncovers it and grabs
    // it again, clicks to start the tween and watches it, and clicks again to end the game.
    CSeen PlayRestingScene(const std::vector<std::string>& options) {
        ::alarm(120);  // a game that never ends fails the check instead of hanging it
        std::atomic<bool> done{false};
        CSeen seen;
        auto grab = [this](const std::string& id, const char* name) {
            return CommandOutput(XWATCH + " grab " + id + " '" + (m_out / name).string() +
                                 "'; echo $?") == "0\n";
        };
        auto count = [](const std::string& id, const char* seconds) {
            return Trimmed(CommandOutput(XWATCH + " count " + id + " " + seconds));
        };
        std::thread watcher([&] {
            const std::string id = FindOwnWindow([&] { return done.load(); });
            if (id.empty()) return;
            for (int tries = 0; tries < 20 && count(id, "0.5") != "0"; ++tries) {
            }
            const std::string pid = std::to_string(::getpid());
            seen.title = Trimmed(CommandOutput("xdotool getwindowname " + id));
            seen.windows = std::stoi("0" + Trimmed(CommandOutput("xdotool search --pid " + pid +
                                                                 " 2>/dev/null | wc -l")));
            seen.mapsGl = MapsGl();
            seen.restingUpdates = count(id, "2");
            seen.rested = grab(id, "rest.ppm");
            CommandOutput(XWATCH + " cover " + id);
            ::usleep(500 * 1000);
            seen.uncovered = grab(id, "uncovered.ppm");
            // Watched from before the click: the watcher takes a moment to start.
            seen.tweenUpdates = Trimmed(CommandOutput("(" + XWATCH + " count " + id +
                                                      " 3 & sleep 1; xdotool mousemove --window " +
                                                      id + " 100 100 click 1; wait)"));
            seen.afterTween = grab(id, "after.ppm");
            seen.restingAgainUpdates = count(id, "1");
            CommandOutput("xdotool mousemove --window " + id + " 100 100 click 1");
        });
        std::vector<std::string> arguments = {(E2E_GAMES / "resting_scene").string(),
                                              "-log",
                                              (m_out / "log.txt").string(),
                                              "-loglevel",
                                              "3",
                                              "-savedir",
                                              (m_out / "save").string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const int code = RunGame(arguments);
        done = true;
        watcher.join();
        EXPECT_EQ(code, 0);
        return seen;
    }

    // A grabbed window picture (0xRRGGBB, rows of `width`); empty when it does not read.
    std::vector<std::uint32_t> Picture(const char* name, int& width) const {
        int height = 0;
        std::vector<std::uint32_t> pixels;
        if (ReadPpm(m_out / name, width, height, pixels)) pixels.clear();
        return pixels;
    }

    // The resting scene in a real window, with either renderer.
    void ExpectRestingSceneRests(const std::vector<std::string>& options, bool gl) {
        const CSeen seen = PlayRestingScene(options);
        EXPECT_EQ(seen.title, "resting_scene") << "the game folder's name until a script sets one";
        EXPECT_EQ(seen.windows, 1) << "exactly one window";
        EXPECT_EQ(seen.mapsGl, gl) << ReadText("/proc/self/maps");
        EXPECT_EQ(seen.restingUpdates, "0") << "a waiting scene is not drawn again";
        ASSERT_TRUE(seen.rested && seen.uncovered && seen.afterTween);
        int width = 0;
        const std::vector<std::uint32_t> rest = Picture("rest.ppm", width);
        ASSERT_EQ(rest.size(), 640u * 360u);
        EXPECT_EQ(rest[100 * width + 20], 0xFF0000u) << "the square where it starts";
        EXPECT_TRUE(Picture("uncovered.ppm", width) == rest)
            << "the uncovered window shows its picture again";
        EXPECT_GT(std::stoi("0" + seen.tweenUpdates), 1) << "the tween is shown moving";
        EXPECT_EQ(seen.restingAgainUpdates, "0") << "at rest again after the tween";
        const std::vector<std::uint32_t> after = Picture("after.ppm", width);
        ASSERT_EQ(after.size(), rest.size());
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
