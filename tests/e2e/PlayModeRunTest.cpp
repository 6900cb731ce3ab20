// The backlog and the play modes under the headless runner, from boot: pages kept and shown
// again with their fonts and voices, automode's wait, and command skip over read marks that an
// earlier run left in the global file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "common/Xvfb.h"
#include "sound/SoundFixtures.h"

namespace corvane {
namespace {

constexpr CAudioFormat MONO{48000, 16, 1};

class PlayModeRun : public CHeadlessRunTest {
protected:
    // A copy of the game `name` with constant-valued sounds: file stem, sample value, ms.
    std::filesystem::path Game(const std::string& name,
                               const std::vector<std::tuple<std::string, int, int>>& sounds = {}) {
        const std::filesystem::path game = m_out / "game";
        std::filesystem::remove_all(game);
        std::filesystem::copy(E2E_GAMES / name, game);
        for (const auto& [stem, value, ms] : sounds) {
            test_sound::WriteFile(game / (stem + ".wav"),
                                  test_sound::ConstantWave(MONO, value, ms * 48));
        }
        return game;
    }
    int Run(const std::filesystem::path& game, int frames, std::vector<std::string> options = {}) {
        options.insert(options.end(), {"-frames", std::to_string(frames), "-dumpvars",
                                       (m_out / "vars.txt").string(), "-loglevel", "2"});
        return RunHeadless(game, options);
    }
};

// Whether some pixel of `image` in rows [top, bottom) passes `test`.
template <class Test>
bool AnyPixel(CSurface& image, int top, int bottom, Test test) {
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const std::uint32_t pixel = image.GetPixel(CPoint(x, y));
            if (test(int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF))) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(PlayModeRun, TheBacklogKeepsTheNewestPagesAndShowsThemWithTheirFontsAndVoices) {
    const auto game = Game("backlog_pages", {{"blip", 2000, 100}});
    const std::string shot = (m_out / "shot.png").string();
    ASSERT_EQ(Run(game, 100, {"-shot", "40:" + shot, "-audio", (m_out / "audio.wav").string()}), 0)
        << m_errors;
    auto vars = Vars();
    EXPECT_EQ(vars["empty"], "0") << "a page without print is not kept";
    EXPECT_EQ(vars["size"], "101");
    EXPECT_EQ(vars["oldest.0"], "print,data,49") << "the newest 101 of 150";
    EXPECT_EQ(vars["newest.size"], "7")
        << "two font states, then voice, print, /voice, /font, print";
    EXPECT_NE(vars["newest.1"].find("color,0xFF0000"), std::string::npos) << vars["newest.1"];
    EXPECT_EQ(vars["newest.6"], "print,data,CCCC");
    EXPECT_EQ(vars["opened"], "1");
    EXPECT_EQ(vars["closed"], "1") << "forward on the newest page closed it";
    EXPECT_EQ(vars["after"], "1") << "and the click wait went on";
    EXPECT_NE(Log().find("[backlog] バックログにページがないため開けません。"), std::string::npos)
        << Log();

    // The backlog layer lies below y 60: its newest page, red up to the /font, white after it.
    CSurface image;
    ASSERT_FALSE(DecodePng(shot, image));
    EXPECT_TRUE(AnyPixel(image, 60, 120, [](int r, int g, int b) {
        return r > 200 && g < 60 && b < 60;
    })) << "the page-start font is red";
    EXPECT_TRUE(AnyPixel(image, 60, 120, [](int r, int g, int b) {
        return r > 200 && g > 200 && b > 200;
    })) << "the /font closed it";

    // The voice played when its page was shown, and again when its link was clicked in frame 30;
    // the 100 ms voice is over long before that.
    const std::string wave = ReadText(m_out / "audio.wav");
    const auto sample = [&wave](int ms) {
        const std::size_t at = 44 + std::size_t(ms) * 48 * 4;
        return at + 1 < wave.size()
                   ? std::int16_t(std::uint8_t(wave[at]) | std::uint8_t(wave[at + 1]) << 8)
                   : std::int16_t(0);
    };
    EXPECT_EQ(sample(400), 0) << "silent before the click";
    const int clickMs = 30 * 1000 / 60;
    bool replayed = false;
    for (int ms = clickMs; ms < clickMs + 200; ++ms) replayed = replayed || sample(ms) == 2000;
    EXPECT_TRUE(replayed) << "the link played the voice again";
}

TEST_F(PlayModeRun, TheScrollingBacklogLaysOutThePagesOnTheScreen) {
    const std::string shot = (m_out / "shot.png").string();
    ASSERT_EQ(Run(Game("backlog_scroll"), 30, {"-shot", "5:" + shot}), 0) << m_errors;
    // Each page layer holds its own page: two characters, nothing to the right of them.
    CSurface image;
    ASSERT_FALSE(DecodePng(shot, image));
    int right = -1;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if ((image.GetPixel(CPoint(x, y)) & 0xFFFFFFu) != 0) right = std::max(right, x);
        }
    }
    EXPECT_GT(right, 0) << "pages are shown";
    EXPECT_LT(right, 40) << "one short page a line";
    auto vars = Vars();
    const auto value = [&vars](const char* name) { return std::atoi(vars[name].c_str()); };
    EXPECT_EQ(value("offset0"), 10) << "the top margin";
    const int height = value("offset1") - value("offset0") - 5;
    ASSERT_GT(height, 0);
    // All pages end, with the bottom margin, at the bottom of the 120-pixel screen.
    const int total = 10 + 8 * (height + 5) + 10;
    EXPECT_EQ(value("max"), 121 - total);
    EXPECT_EQ(value("top.top"), value("max")) << "the view starts scrolled to its end";
    // Pages on the screen, touching counting: those between the view's top and bottom.
    const auto shown = [height](int viewTop, int& low, int& high) {
        low = high = -1;
        for (int page = 0; page < 8; ++page) {
            const int top = 10 + page * (height + 5), bottom = top + height - 1;
            if (bottom < viewTop || top > viewTop + 120) continue;
            if (low < 0) low = page;
            high = page;
        }
    };
    int low = 0, high = 0;
    shown(-value("max"), low, high);
    EXPECT_EQ(value("low"), low);
    EXPECT_EQ(value("high"), high);
    EXPECT_EQ(high, 7);
    shown(0, low, high);
    EXPECT_EQ(value("low2"), low) << "moved to the top";
    EXPECT_EQ(value("high2"), high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(vars.count("after.top"), 0u) << "unbound, the layer is gone";
}

TEST_F(PlayModeRun, ASlotKeepsTheBacklogsPages) {
    ASSERT_EQ(Run(Game("backlog_save"), 20), 0) << m_errors;
    EXPECT_EQ(Log(), "");
    auto vars = Vars();
    EXPECT_EQ(vars["g.cleared"], "0");
    EXPECT_EQ(vars["size"], "2") << "the pages came back with the load";
    EXPECT_EQ(vars["first.size"], "2") << "the font tag before the text, then the text";
    EXPECT_EQ(vars["first.1"], "print,data,One");
}

TEST_F(PlayModeRun, AutomodeWaitsAfterTheTextAndASyncEffectHoldsItOnlyWhilePlayingOnce) {
    ASSERT_EQ(Run(Game("automode_wait", {{"tone", 1000, 1500}}), 400), 0) << m_errors;
    auto vars = Vars();
    const auto at = [&vars](const char* name) { return std::atoi(vars[name].c_str()); };
    const int frame = 17;
    EXPECT_GE(at("shown2") - at("shown1"), 1000);
    EXPECT_LE(at("shown2") - at("shown1"), 1000 + 3 * frame) << "no effect plays";
    EXPECT_GE(at("shown3") - at("shown2"), 1500) << "held until the effect ended";
    EXPECT_LE(at("shown3") - at("shown2"), 1500 + 3 * frame);
    EXPECT_GE(at("shown4") - at("shown3"), 1000);
    EXPECT_LE(at("shown4") - at("shown3"), 1000 + 3 * frame) << "a looping effect does not hold it";
    EXPECT_EQ(vars["mode"], "1");
}

TEST_F(PlayModeRun, CommandSkipRunsThroughPagesReadInAnEarlierRunOnly) {
    const struct {
        bool unread;
        const char* page;
        const char* end;
    } cases[] = {{false, "4", ""}, {true, "4", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unread ? "unread=1" : "unread=0");
        std::filesystem::remove_all(m_out / "save");
        const auto game = Game("skip_read");
        std::ofstream(game / "input.txt") << "10 click 10 10\n20 click 10 10\n";
        ASSERT_EQ(Run(game, 40), 0) << m_errors;
        ASSERT_EQ(Vars()["page"], "3") << "the first run read up to page three";

        std::filesystem::remove(game / "input.txt");
        if (c.unread) {
            std::string main = ReadText(game / "main.iet");
            main.replace(main.find("unread=0"), 8, "unread=1");
            std::ofstream(game / "main.iet", std::ios::binary) << main;
        }
        ASSERT_EQ(Run(game, 10), 0) << m_errors;
        auto vars = Vars();
        EXPECT_EQ(vars["page"], c.page);
        EXPECT_EQ(vars["end"], c.end);
        EXPECT_EQ(vars["s.status.commandskip"], c.unread ? "1" : "0");
        EXPECT_EQ(vars["s.status.alreadyread"], "0") << "the last block taken was new";
    }
}

// A game of 5,000 pages that skips itself from its first block and leaves a mark at its end.
std::filesystem::path WriteSkippingGame(const std::filesystem::path& game) {
    std::filesystem::create_directories(game);
    std::ofstream(game / "system.ini") << "[WINDOWS]\nWIDTH=320\nHEIGHT=120\nCHARSET=UTF-8\n";
    std::ofstream script(game / "main.iet");
    script << "[skip unread=1]\n[exec command=skip]\n";
    for (int page = 0; page < 5000; ++page) script << "\\Page " << page << ".@[rp]\n";
    script << "[var name=g.end data=1]\n[exit]\n";
    return game;
}

TEST_F(PlayModeRun, SkippingUnreadRunsAFiveThousandPageGameToItsEndWithoutInput) {
    ASSERT_EQ(Run(WriteSkippingGame(m_out / "game"), 1000000), 0) << m_errors;
    EXPECT_EQ(Vars()["g.end"], "1");
}

TEST_F(PlayModeRun, SkippingUnreadRunsAFiveThousandPageGameToItsEndInAWindow) {
    if (!HasCommand("xvfb-run")) GTEST_SKIP() << "xvfb-run is needed";
    const std::filesystem::path game = WriteSkippingGame(m_out / "game");
    const std::filesystem::path save = m_out / "save";
    // The game ends by itself; a run that stopped skipping would wait for a click until killed.
    const std::string output = CommandOutput(
        "timeout 300 xvfb-run -a -n " + XvfbFirstServer() +
            " -s '-screen 0 1280x1024x24' env SDL_VIDEODRIVER=x11 "
        "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" CORVANE_BINARY_DIR "/corvane' '" +
        game.string() + "' -savedir '" + save.string() + "' 2>&1; echo \"exit=$?\"");
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(ReadText(save / "saveg.dat").find("g.end"), std::string::npos)
        << "the last block ran";
}

}  // namespace
}  // namespace corvane
