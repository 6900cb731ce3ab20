// Movies under the headless runner, from boot: video layers made with corvane-mja, and a
// full-screen MPEG-1 movie made with FFmpeg's encoders, played with its sound from a pack archive
// and cut short by a click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "common/MovieWriter.h"
#include "graphics/Png.h"

namespace corvane {
namespace {

const std::string BIN = CORVANE_BINARY_DIR;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class VideoRun : public CHeadlessRunTest {
protected:
    std::filesystem::path CopyGame(const std::string& name) {
        const std::filesystem::path game = m_out / "game";
        std::filesystem::copy(E2E_GAMES / name, game);
        return game;
    }
    // Runs `command` quietly; fails the test when it does not succeed.
    void Run(const std::string& command) {
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    }
    void Play(const std::filesystem::path& game, int frames, const std::vector<int>& shots,
              std::vector<std::string> options = {}) {
        options.insert(options.end(), {"-frames", std::to_string(frames), "-dumpvars",
                                       (m_out / "vars.txt").string()});
        for (const int shot : shots) {
            options.insert(options.end(), {"-shot", std::to_string(shot) + ":" + Shot(shot)});
        }
        ASSERT_EQ(RunHeadless(game, options), 0) << m_errors;
    }
    std::string Shot(int frame) const {
        return (m_out / ("shot" + std::to_string(frame) + ".png")).string();
    }
    // The shot's pixel at (x, y) as 0xRRGGBB.
    std::uint32_t Pixel(int frame, int x, int y) {
        CSurface shot;
        EXPECT_FALSE(DecodePng(Shot(frame), shot)) << frame;
        return shot.GetPixel({x, y}) & 0xFFFFFFu;
    }
    std::string Vars() const { return ReadText(m_out / "vars.txt"); }
};

// --- Video layers -------------------------------------------------------------------------------

int LevelOfFrame(int frame) {
    return 4 + 6 * frame;
}
// The frame a grey pixel of op.mja shows; -1 for black (no layer there).
int FrameOfPixel(std::uint32_t pixel) {
    const int grey = int(pixel & 0xFF);
    return grey == 0 ? -1 : (grey - 4 + 3) / 6;
}

TEST_F(VideoRun, VideoLayersPlayByTheClockStopOnTheirLastFrameAndLoop) {
    const std::filesystem::path game = CopyGame("video_layer");
    const std::filesystem::path frames = m_out / "frames";
    std::filesystem::create_directories(frames);
    for (int i = 0; i < 40; ++i) {
        CSurface picture;
        picture.Create(32, 32, ISurface::PIXEL_BITS_24, 0);
        picture.Fill(0xFF000000u | std::uint32_t(LevelOfFrame(i)) * 0x010101u);
        std::vector<std::uint8_t> png;
        ASSERT_FALSE(CPng().Encode(picture, png, -1));
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.png", i);
        WriteFile(frames / name, std::string(png.begin(), png.end()));
    }
    Run("'" + BIN + "/corvane-mja' -fps 30 -quality 95 '" + frames.string() + "' '" +
        (game / "op.mja").string() + "'");
    WriteFile(game / "bad.mja", std::string("MJX\0\x1e\0\0\0", 8));

    // Frame times are 1 + f * 1000 / 60. mv starts with the draw of frame 0 and stops when 1300
    // ms have passed (frame 78); the wait ends in frame 79, where lp starts at 1317 ms, and lp
    // starts over when its 1300 ms have passed (frame 157, 2617 ms).
    ASSERT_NO_FATAL_FAILURE(Play(game, 175, {60, 90, 170}));
    const struct {
        int shot, x;
        int frame;
    } expected[] = {
        {60, 16, 30},                 // one second at 30 fps
        {60, 96, -1},                 // lp not made yet
        {90, 16, 39},                 // stopped on the last frame
        {90, 96, 5},                  // 184 ms into lp
        {170, 16, 39}, {170, 96, 6},  // 217 ms after lp started over
    };
    for (const auto& e : expected) {
        EXPECT_EQ(FrameOfPixel(Pixel(e.shot, e.x, 16)), e.frame)
            << "frame " << e.shot << " at x " << e.x;
    }
    const std::string log = Log();
    EXPECT_NE(log.find("[video file=\"bad\"] 指定されたファイルは非対応形式です。"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[video file=\"nothing\"] 指定されたファイルは見つかりません。"),
              std::string::npos)
        << log;
}

// --- Full screen
// ----------------------------------------------------------------------------------

class FullScreenRun : public VideoRun {
protected:
    std::filesystem::path MakeGame() {
        const std::filesystem::path game = CopyGame("video_fullscreen");
        test::CMovieRecipe recipe;
        recipe.width = 64;
        recipe.height = 32;
        EXPECT_EQ(test::WriteMovie((game / "movie.mpg").string(), recipe), "");
        return game;
    }
    // The picture number that a grey shot pixel shows (video range to full range).
    static int PictureOf(std::uint32_t pixel) {
        return int(std::lround(int(pixel & 0xFF) * 219.0 / 255.0 / 5.0));
    }
    // The loudest sample of the mix in [fromMs, toMs).
    int Peak(int fromMs, int toMs) const {
        const std::string wave = ReadText(m_out / "audio.wav");
        int peak = 0;
        for (std::size_t frame = std::size_t(fromMs) * 48; frame < std::size_t(toMs) * 48;
             ++frame) {
            const std::size_t at = 44 + frame * 4;
            if (at + 1 >= wave.size()) break;
            const auto sample =
                std::int16_t(std::uint8_t(wave[at]) | std::uint8_t(wave[at + 1]) << 8);
            peak = std::max(peak, std::abs(int(sample)));
        }
        return peak;
    }
};

TEST_F(FullScreenRun, PlaysFromAPackWithItsSoundLetterboxedAndThenTheScriptGoesOn) {
    const std::filesystem::path game = MakeGame();
    const std::filesystem::path packed = m_out / "packed";
    std::filesystem::create_directories(packed);
    Run("'" + BIN + "/corvane-pack' create --charset utf-8 '" + (packed / "root.pfs").string() +
        "' '" + game.string() + "'");
    std::filesystem::remove_all(game);
    ASSERT_NO_FATAL_FAILURE(
        Play(packed, 150, {15, 140}, {"-audio", (m_out / "audio.wav").string()}));

    // 2:1 in 160 x 120: 160 x 80 at top 20, black above and below.
    EXPECT_EQ(Pixel(15, 80, 10), 0u);
    EXPECT_EQ(Pixel(15, 80, 110), 0u);
    EXPECT_NEAR(PictureOf(Pixel(15, 80, 60)), 7, 1) << "a quarter second in";
    EXPECT_EQ(Pixel(140, 80, 60), 0xFF0000u) << "the script went on after the movie";
    EXPECT_GT(Peak(300, 700), 6000) << "the tone plays";
    EXPECT_LT(Peak(1600, 2400), 10) << "and ends with the movie";
    EXPECT_EQ(Vars().find("s.clickskip\t1"), std::string::npos);
    EXPECT_NE(Log().find("[video file=\"missing.mpg\"] 指定されたファイルは見つかりません。"),
              std::string::npos);
}

TEST_F(FullScreenRun, AClickCutsItShortAndSetsClickskip) {
    const std::filesystem::path game = MakeGame();
    WriteFile(game / "input.txt", "20 click 80 60\n");
    ASSERT_NO_FATAL_FAILURE(Play(game, 30, {19, 25}));
    EXPECT_NE(Pixel(19, 80, 60), 0xFF0000u) << "still playing";
    EXPECT_EQ(Pixel(25, 80, 60), 0xFF0000u) << "cut short";
    EXPECT_NE(Vars().find("s.clickskip\t1\n"), std::string::npos);
}

}  // namespace
}  // namespace corvane
