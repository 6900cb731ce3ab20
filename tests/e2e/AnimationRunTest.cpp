// Animations, pixel edits and sliders as a game meets them, under the headless runner from boot:
// shots at chosen frames are decoded and their pixels checked, and the log holds no errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "graphics/Png.h"

namespace corvane {
namespace {

class AnimationRun : public CHeadlessRunTest {
protected:
    // Runs a copy of `game` for `frames` frames with a shot of each frame in `shots`, the
    // variables dumped and warnings logged.
    int Run(const std::string& game, const std::vector<int>& shots, int frames) {
        m_game = m_out / game;
        std::filesystem::copy(E2E_GAMES / game, m_game, std::filesystem::copy_options::recursive);
        return RunHeadless(m_game, WithShots({"-frames", std::to_string(frames), "-loglevel", "2",
                                              "-dumpvars", (m_out / "vars.txt").string()},
                                             shots));
    }
    // Writes a solid image NAME.png into the game copy.
    void PutImage(const std::string& name, int width, int height, std::uint32_t color) {
        CSurface image;
        ASSERT_FALSE(image.Create(width, height, ISurface::PIXEL_BITS_32, 0));
        image.Fill(color);
        std::vector<std::uint8_t> png;
        ASSERT_FALSE(CPng().Encode(image, png, -1));
        std::filesystem::create_directories(m_game);
        std::ofstream(m_game / (name + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    std::filesystem::path m_game;
};

TEST_F(AnimationRun, FramesFollowTheClockFromTheStart) {
    // Frame N is drawn N * 1000 / 60 ms after the first, where both animations started.
    ASSERT_EQ(Run("anime", {0, 5, 6, 11, 12, 18}, 20), 0) << m_errors;
    EXPECT_EQ(Log(), "");
    const struct {
        int frame;
        std::uint32_t a;  // at (4, 4)
        std::uint32_t b;  // at (20, 20)
    } shown[] = {{0, 0xFF0000, 0x0000FF},  {5, 0xFF0000, 0x0000FF},  {6, 0x00FF00, 0x00FF00},
                 {11, 0x00FF00, 0x00FF00}, {12, 0xFF0000, 0xFF0000}, {18, 0x00FF00, 0x00FF00}};
    for (const auto& s : shown) {
        SCOPED_TRACE("frame " + std::to_string(s.frame));
        EXPECT_EQ(Pixel(s.frame, 4, 4), s.a);
        EXPECT_EQ(Pixel(s.frame, 20, 20), s.b) << "b is gone from 100 ms on";
    }
}

TEST_F(AnimationRun, PixelEditsChangeOnlyTheEditedLayer) {
    ASSERT_EQ(Run("pixel_edit", {1}, 2), 0) << m_errors;
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Pixel(1, 0, 0), 0xDFBF9Fu) << "the negative";
    EXPECT_EQ(Pixel(1, 5, 5), 0xEFCFAFu) << "the square added onto it";
    EXPECT_EQ(Pixel(1, 25, 25), 0x204060u) << "the same colour elsewhere, unedited";
}

TEST_F(AnimationRun, DraggingASliderSetsItsVariable) {
    m_game = m_out / "slider";
    PutImage("track", 60, 4, 0xFF0000FFu);
    PutImage("knob", 10, 8, 0xFFFFFFFFu);
    ASSERT_EQ(Run("slider", {3, 12, 17, 40}, 45), 0) << m_errors;
    EXPECT_EQ(Log(), "");
    const struct {
        int frame;
        int knobLeft;
    } knob[] = {{3, 27}, {12, 47}, {17, 52}};
    for (const auto& k : knob) {
        SCOPED_TRACE("frame " + std::to_string(k.frame));
        EXPECT_EQ(Pixel(k.frame, k.knobLeft, 16), 0xFFFFFFu);
        EXPECT_EQ(Pixel(k.frame, k.knobLeft - 1, 16), 0x808080u);
        EXPECT_EQ(Pixel(k.frame, k.knobLeft - 1, 11), 0x0000FFu) << "the track";
    }
    EXPECT_EQ(Pixel(40, 30, 11), 0x808080u) << "removed by uidel";
    EXPECT_EQ(Vars()["vol"], "20") << "dragged to 12 pixels along a 50-pixel track";
}

}  // namespace
}  // namespace corvane
