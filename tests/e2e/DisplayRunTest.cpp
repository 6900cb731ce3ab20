// Whole-engine runs of the layer games under the headless runner with screenshots: the shots are
// decoded and their pixels checked, the log must equal the game's expected log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "graphics/Png.h"
#include "graphics/Surface.h"

namespace corvane {
namespace {

class DisplayRun : public CHeadlessRunTest {
protected:
    // Runs a copy of `game` (so that the test can add images) with a shot of each frame given.
    int Run(const std::string& game, const std::vector<int>& shots) {
        m_game = m_out / game;
        std::filesystem::copy(E2E_GAMES / game, m_game, std::filesystem::copy_options::recursive);
        AddImages();
        return RunHeadless(m_game, WithShots({}, shots));
    }

    // A 2x2 image a b / c d: red, green, blue, white.
    void AddImages() {
        CSurface quad;
        ASSERT_FALSE(quad.Create(2, 2, ISurface::PIXEL_BITS_32, 0));
        const std::uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
        for (int i = 0; i < 4; ++i) {
            for (int b = 0; b < 4; ++b) {
                quad.GetLine(i / 2)[4 * (i % 2) + b] = std::uint8_t(pixels[i] >> (8 * b));
            }
        }
        std::vector<std::uint8_t> png;
        ASSERT_FALSE(CPng().Encode(quad, png, -1));
        std::ofstream(m_game / "quad.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    std::filesystem::path m_game;
};

TEST_F(DisplayRun, LayersDrawInNameOrderOnlyAfterFlip) {
    ASSERT_EQ(Run("layers", {3, 10, 17, 24}), 0) << m_errors;
    const struct {
        int frame, x, y;
        std::uint32_t rgb;
        const char* shows;
    } cases[] = {
        {3, 2, 2, 0x000000, "nothing before flip"},
        {3, 17, 1, 0x000000, "nothing before flip"},
        {10, 2, 2, 0x00FF00, "\"9\" over \"10\""},
        {10, 17, 1, 0xFFFFFF, "a"},
        {10, 17, 3, 0x0000FF, "z_bg over a"},
        {17, 19, 1, 0xFFFFFF, "a bad clip leaves a whole"},
        {17, 1, 17, 0x000000, "xscale 0 hides ui.button"},
        {17, 1, 25, 0x000000, "a negative xscale hides ui2.button"},
        {17, 24, 24, 0xFFFFFF, "quarter turn, mirrored: d b"},
        {17, 25, 24, 0x00FF00, "quarter turn, mirrored: d b"},
        {17, 24, 25, 0x0000FF, "quarter turn, mirrored: c a"},
        {17, 25, 25, 0xFF0000, "quarter turn, mirrored: c a"},
        {24, 24, 24, 0x000000, "lydel removed q"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pixel(c.frame, c.x, c.y), c.rgb)
            << "frame " << c.frame << " (" << c.x << ", " << c.y << "): " << c.shows;
    }
    EXPECT_EQ(Log(), ReadText(E2E_GAMES / "layers" / "expected-0.log"));
}

// The frame loop moves tweens before the script step: frame 1 shows the start, the 500 ms tween
// from frame 1 (t=17) reaches its end at frame 31 (t=517), where the held script goes on at once.
TEST_F(DisplayRun, SyncTweenMovesTheLayerAndReleasesTheScriptInItsLastFrame) {
    ASSERT_EQ(Run("tween", {1, 16, 30, 31}), 0) << m_errors;
    const struct {
        int frame, x, y;
        std::uint32_t rgb;
        const char* shows;
    } cases[] = {
        {1, 0, 0, 0xFF0000, "the first frame shows from"},
        {16, 12, 0, 0xFF0000, "250 of 500 ms: left 12"},
        {16, 11, 0, 0x000000, "250 of 500 ms: left 12"},
        {30, 23, 0, 0xFF0000, "484 ms: left 23"},
        {30, 0, 8, 0x000000, "b waits for the tween"},
        {31, 24, 0, 0xFF0000, "the end value"},
        {31, 0, 8, 0x00FF00, "the script went on in the same frame"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pixel(c.frame, c.x, c.y), c.rgb)
            << "frame " << c.frame << " (" << c.x << ", " << c.y << "): " << c.shows;
    }
    EXPECT_EQ(Log(), ReadText(E2E_GAMES / "tween" / "expected-0.log"));
}

TEST_F(DisplayRun, ButtonsFireAndALayerFollowsTheDrag) {
    ASSERT_EQ(Run("buttons", {24}), 0) << m_errors;
    EXPECT_EQ(Pixel(24, 4, 27), 0x0000FFu) << "the dragged square, moved by (-22, +27)";
    EXPECT_EQ(Pixel(24, 26, 0), 0x000000u) << "where it was";
    EXPECT_EQ(Log(), ReadText(E2E_GAMES / "buttons" / "expected-0.log"));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The software compositor is the reference: a scene of every blend mode, a rotated and a scaled
// layer must give exactly the golden picture's pixels.
TEST_F(DisplayRun, BlendModesRotationAndScaleMatchTheGoldenPicture) {
    ASSERT_EQ(Run("blend_scene", {2}), 0) << m_errors;
    ExpectGoldenPicture(ShotPath(2), E2E_GAMES / "blend_scene" / "expected-2.png");
    // Hand-checked anchors, so that a wrong golden picture cannot pass unnoticed.
    EXPECT_EQ(Pixel(2, 0, 0), 0x808080u) << "background";
    EXPECT_EQ(Pixel(2, 20, 6), 0xC0FFFFu) << "add saturates: 808080 + 4080C0";
}

}  // namespace
}  // namespace corvane
