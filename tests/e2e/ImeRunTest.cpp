// The ime tag as a player meets it: a name typed into a message layer in either character set, a
// text field over the screen that ignores an early Enter, a save made while typing that asks
// again when loaded, a field that cannot open, and typing into a real window under Xvfb.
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

class ImeRun : public CHeadlessRunTest {
protected:
    int Run(const std::string& game, std::vector<std::string> options) {
        options.insert(options.end(), {"-dumpvars", (m_out / "vars.txt").string()});
        return RunHeadless(E2E_GAMES / game, options);
    }
    std::string Shot(int frame) const {
        return std::to_string(frame) + ":" +
               (m_out / ("shot" + std::to_string(frame) + ".png")).string();
    }
    CSurface Picture(int frame) {
        CSurface image;
        EXPECT_FALSE(DecodePng(m_out / ("shot" + std::to_string(frame) + ".png"), image));
        return image;
    }
    // Pixels of the rectangle with the colour 0xRRGGBB.
    static int Count(CSurface& shot, int left, int top, int right, int bottom, std::uint32_t rgb) {
        int count = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if ((shot.GetPixel(CPoint(x, y)) & 0xFFFFFFu) == rgb) ++count;
            }
        }
        return count;
    }
};

TEST_F(ImeRun, ANameTypedIntoTheMessageLayerInEitherCharset) {
    // Taro, a composition, 名 committed and taken back by one Backspace, a, Enter.
    for (const char* game : {"ime_name", "ime_sjis"}) {
        SCOPED_TRACE(game);
        ASSERT_EQ(
            Run(game, {"-frames", "50", "-shot", Shot(5), "-shot", Shot(15), "-shot", Shot(22)}), 0)
            << m_errors;
        EXPECT_EQ(Vars()["f.name"], "Taroa");
        EXPECT_EQ(Vars()["f.after"], "Taroa") << "the script went on after Enter";
        EXPECT_EQ(Log().find("main.iet(4): ime default=\"Taro\" varname=\"f.name\""),
                  Log().rfind("main.iet(4): ime"))
            << "asked once";
        // "Taro_" is five cells of the layer's 24-pixel font; the composition and 名 take a sixth.
        CSurface before = Picture(5), composing = Picture(15), committed = Picture(22);
        EXPECT_EQ(Count(before, 8 + 5 * 12, 8, 8 + 8 * 12, 40, 0xFFFFFF), 0) << "Taro_ only";
        EXPECT_GT(Count(composing, 8 + 4 * 12, 8, 8 + 6 * 12, 40, 0xFFFFFF),
                  Count(before, 8 + 4 * 12, 8, 8 + 6 * 12, 40, 0xFFFFFF))
            << "the composition stands after Taro";
        EXPECT_GT(Count(committed, 8 + 4 * 12, 8, 8 + 6 * 12, 40, 0xFFFFFF), 0);
    }
}

TEST_F(ImeRun, TheFieldIgnoresEnterInItsFirstSecond) {
    ASSERT_EQ(Run("ime_field", {"-frames", "60", "-shot", Shot(40)}), 0) << m_errors;
    EXPECT_EQ(Vars()["f.name"], "Taro名") << "a typed, taken back, 名 typed";
    EXPECT_EQ(Vars().count("f.after"), 0u) << "Enter at 900 ms does nothing";
    CSurface shot = Picture(40);
    EXPECT_GT(Count(shot, 100, 50, 400, 70, 0xFFFFFF), 300 * 20 / 2) << "the white field";
    EXPECT_GT(Count(shot, 100, 50, 160, 70, 0x000000), 20) << "its black text";
    EXPECT_EQ(Count(shot, 0, 0, 800, 50, 0xFFFFFF), 0) << "nothing white above it";

    ASSERT_EQ(Run("ime_field", {"-frames", "70"}), 0) << m_errors;
    EXPECT_EQ(Vars()["f.after"], "Taro名") << "Enter at 1100 ms";
}

TEST_F(ImeRun, ASaveMadeWhileTypingAsksAgainWhenLoaded) {
    // The first run closes while typing, which writes the autosave; the second loads it.
    std::ofstream(m_out / "first.txt") << "5 text x\n";
    std::ofstream(m_out / "second.txt") << "10 text b\n20 key 13\n";
    ASSERT_EQ(Run("ime_save", {"-frames", "10", "-input", (m_out / "first.txt").string()}), 0)
        << m_errors;
    EXPECT_EQ(Vars()["f.name"], "Tarox");
    ASSERT_EQ(Run("ime_save", {"-frames", "30", "-input", (m_out / "second.txt").string()}), 0)
        << m_errors;
    EXPECT_NE(Log().find("main.iet(3): load file=\"autosave.dat\""), std::string::npos) << Log();
    EXPECT_EQ(Vars()["f.name"], "Tarob") << "asked again from the default";
    EXPECT_EQ(Vars()["f.after"], "Tarob");
}

TEST_F(ImeRun, AFieldThatCannotOpenStoresTheDefault) {
    const std::filesystem::path game = m_out / "game";
    std::filesystem::create_directories(game);
    std::ofstream(game / "system.ini") << "[WINDOWS]\nWIDTH=320\nHEIGHT=120\nCHARSET=UTF-8\n";
    std::ofstream(game / "main.iet")
        << "[ime type=field left=10 top=10 width=0 height=20 default=Taro varname=f.name]\n"
           "[var name=f.after data=$f.name]\n";
    ASSERT_EQ(RunHeadless(game, {"-frames", "5", "-dumpvars", (m_out / "vars.txt").string()}), 0)
        << m_errors;
    EXPECT_EQ(Vars()["f.after"], "Taro");
    EXPECT_NE(Log().find("文字入力を開けないため、初期値を代入して続行します。"), std::string::npos)
        << Log();
}

TEST_F(ImeRun, TypingIntoAFieldInARealWindow) {
    if (!InsideXvfb()) {
        ExpectPassUnderXvfb("ImeRun.TypingIntoAFieldInARealWindow");
        return;
    }
    ::alarm(60);  // a game that never ends fails the check instead of hanging it
    std::atomic<bool> done{false};
    std::thread player([&] {
        const std::string id = FindOwnWindow([&] { return done.load(); });
        if (id.empty()) return;
        ::usleep(500 * 1000);
        CommandOutput("xdotool windowfocus --sync " + id + " type --delay 50 'ab c'");
        // Enter counts once the field has been there for a second.
        ::usleep(1200 * 1000);
        CommandOutput("xdotool key Return");
    });
    const int code = RunGame({(E2E_GAMES / "ime_window").string(), "-log",
                              (m_out / "log.txt").string(), "-savedir", (m_out / "save").string(),
                              "-dumpvars", (m_out / "vars.txt").string()});
    done = true;
    player.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Vars()["f.after"], "Taroab c") << Log();
}

}  // namespace
}  // namespace corvane
