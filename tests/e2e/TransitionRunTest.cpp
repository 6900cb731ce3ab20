// A crossfade under the headless runner: -shot shows it mid-way, frame by frame, and the
// screenshot tags write the committed picture into the save folder.
#include <gtest/gtest.h>

#include <string>

#include "HeadlessRun.h"
#include "graphics/Png.h"
#include "graphics/Surface.h"

namespace corvane {
namespace {

// Returns true on failure, in the convention that LoadMemory follows: an empty or missing file
// counts as failure, so ASSERT_FALSE needs a decoded picture.
bool Decode(const std::filesystem::path& file, CSurface& image) {
    const std::string bytes = ReadText(file);
    return bytes.empty() ||
           CPng().LoadMemory(image, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             bytes.size());
}

// Red under blue at alpha A, as the opaque blend gives it.
std::uint32_t Crossfade(int alpha) {
    // The shift rounds toward minus infinity: at alpha 128, red is 255 + (-32640 >> 8) = 255 - 128
    // = 127 and blue is 32640 >> 8 = 127, giving 0x7F007F.
    const int red = 255 + ((alpha * -255) >> 8), blue = (alpha * 255) >> 8;
    return std::uint32_t(red) << 16 | std::uint32_t(blue);
}

using TransitionRun = CHeadlessRunTest;

TEST_F(TransitionRun, ShotsShowTheCrossfadeMidWay) {
    const std::filesystem::path game = E2E_GAMES / "transition";
    const auto shot = [this](int frame) {
        return m_out / ("shot" + std::to_string(frame) + ".png");
    };
    ASSERT_EQ(RunHeadless(game, {"-shot", "0:" + shot(0).string(), "-shot",
                                 "31:" + shot(31).string(), "-shot", "80:" + shot(80).string()}),
              0)
        << m_errors;
    CSurface first, middle, last, thumb;
    ASSERT_FALSE(Decode(shot(0), first));
    ASSERT_FALSE(Decode(shot(31), middle));
    ASSERT_FALSE(Decode(shot(80), last));
    EXPECT_EQ(first.GetPixel(CPoint(3, 3)) & 0xFFFFFFu, 0xFF0000u) << "the fade starts at 0";
    const std::uint32_t mid = middle.GetPixel(CPoint(3, 3)) & 0xFFFFFFu;
    int alpha = -1;
    // Searches every alpha that is not an end, keeping the last one whose blend matches; when none
    // matches, alpha stays -1 and the check below fails.
    for (int a = 1; a < 255; ++a) {
        if (Crossfade(a) == mid) alpha = a;
    }
    EXPECT_GT(alpha, 100) << std::hex << mid << " is no crossfade near half-way";
    EXPECT_LT(alpha, 155) << std::hex << mid << " is no crossfade near half-way";
    EXPECT_EQ(last.GetPixel(CPoint(3, 3)) & 0xFFFFFFu, 0x0000FFu) << "committed";
    // The screenshot tags write a 16 x 12 thumbnail of the committed picture, so its corner pixel
    // is blue.
    ASSERT_FALSE(Decode(m_out / "save" / "thumb.png", thumb));
    EXPECT_EQ(thumb.GetWidth(), 16);
    EXPECT_EQ(thumb.GetHeight(), 12);
    EXPECT_EQ(thumb.GetPixel(CPoint(15, 11)) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(Log(), ReadText(game / "expected-0.log")) << "the trace alone, no message";
}

}  // namespace
}  // namespace corvane
