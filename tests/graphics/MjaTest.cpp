// .mja movies: timing by the clock, looping, the frame index of damaged files, alpha frames.
// Every frame is flat grey at a level that encodes its number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/TempFolder.h"
#include "graphics/ImageFixtures.h"
#include "graphics/Mja.h"
#include "graphics/MjaFixtures.h"
#include "graphics/Surface.h"
#include "storage/File.h"

namespace corvane {
namespace {

using test::Bytes;

class MjaTest : public ::testing::Test {
protected:
    // Opens `bytes` as a movie on the test clock; true on failure.
    bool Open(const Bytes& bytes, bool loop = false) {
        const std::string path = m_folder.Write("movie" + std::to_string(m_files++) + ".mja",
                                                std::string(bytes.begin(), bytes.end()));
        auto file = std::make_shared<CFile>();
        if (file->Open(path)) return true;
        return m_mja.Open(m_surface, file, loop);
    }
    // Updates at `ms` and returns the frame the surface shows, read from its grey level.
    int FrameAt(std::uint32_t ms) {
        m_now = ms;
        m_mja.Update();
        return test::MjaFrameOfLevel(int(m_surface->GetPixel({1, 1}) & 0xFF));
    }

    CTempFolder m_folder;
    int m_files = 0;
    std::uint32_t m_now = 0;
    std::shared_ptr<CSurface> m_surface = std::make_shared<CSurface>();
    CMja m_mja{[this] { return m_now; }};
};

TEST_F(MjaTest, ShowsTheFrameDueAtTheClockAndStopsOnTheLast) {
    ASSERT_FALSE(Open(test::GreyMja(40, 30)));
    EXPECT_EQ(m_surface->GetPixelBits(), ISurface::PIXEL_BITS_8) << "grey frames stay grey";
    EXPECT_EQ(test::MjaFrameOfLevel(int(m_surface->GetPixel({1, 1}) & 0xFF)), 0);
    const struct {
        std::uint32_t ms;
        int frame;
        bool playing;
    } steps[] = {
        {500, 0, true},    // the first update starts the clock
        {1500, 30, true},  // one second at 30 fps is frame 30, not 29
        {1533, 30, true},  {1534, 31, true},
        {1800, 39, false},  // the last frame stops a movie without loop
        {5000, 39, false},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(FrameAt(step.ms), step.frame) << step.ms;
        EXPECT_EQ(m_mja.IsPlaying(), step.playing) << step.ms;
    }
}

TEST_F(MjaTest, LoopingShowsTheLastFrameOnceAndStartsOver) {
    ASSERT_FALSE(Open(test::GreyMja(10, 10), true));
    FrameAt(1000);
    EXPECT_EQ(FrameAt(1950), 9);
    EXPECT_TRUE(m_mja.IsPlaying());
    EXPECT_EQ(FrameAt(1950 + 350), 3);
}

TEST_F(MjaTest, AOneFrameMovieStopsAtItsSecondUpdate) {
    ASSERT_FALSE(Open(test::GreyMja(1, 30)));
    FrameAt(100);
    EXPECT_TRUE(m_mja.IsPlaying());
    FrameAt(116);
    EXPECT_FALSE(m_mja.IsPlaying());
}

TEST_F(MjaTest, TheClockMayWrapAround) {
    ASSERT_FALSE(Open(test::GreyMja(40, 30)));
    FrameAt(0xFFFFFF00u);
    EXPECT_EQ(FrameAt(0xFFFFFF00u + 1000), 30);
}

// An unchanged frame is not decoded again, so the surface's content version tells the display
// exactly when the picture changed.
TEST_F(MjaTest, TheSurfaceChangesOnlyWithTheShownFrame) {
    ASSERT_FALSE(Open(test::GreyMja(40, 30)));
    FrameAt(1000);
    const std::uint64_t version = m_surface->GetContentVersion();
    FrameAt(1016);
    EXPECT_EQ(m_surface->GetContentVersion(), version) << "frame 0 still due";
    FrameAt(1034);
    EXPECT_NE(m_surface->GetContentVersion(), version) << "frame 1 due";
}

TEST_F(MjaTest, DamagedFilesAreRefusedOrEndTheirIndex) {
    const Bytes good = test::GreyMja(3, 30);
    Bytes wrongMagic = good;
    wrongMagic[2] = 'X';
    Bytes noRate = good;
    noRate[4] = noRate[5] = noRate[6] = noRate[7] = 0;
    const Bytes headerOnly(good.begin(), good.begin() + 8);
    // The third record claims more bytes than the file holds.
    Bytes truncated = good;
    truncated.resize(truncated.size() - 10);
    const struct {
        const char* name;
        Bytes file;
        bool fails;
        std::size_t frames;
    } cases[] = {
        {"intact", good, false, 3},
        {"MJX header", wrongMagic, true, 0},
        {"0 fps", noRate, true, 0},
        {"no frame", headerOnly, true, 0},
        {"last record cut", truncated, false, 2},
        {"short header", Bytes(good.begin(), good.begin() + 6), true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Open(c.file), c.fails) << c.name;
        if (!c.fails) {
            EXPECT_EQ(m_mja.FrameCount(), c.frames) << c.name;
        }
    }
}

TEST_F(MjaTest, AlphaFramesBecomeTheAlphaChannel) {
    Bytes alphaSamples(8 * 8);
    for (int i = 0; i < 64; ++i) alphaSamples[i] = (i % 8) < 4 ? 0 : 255;
    const Bytes colour = test::WriteJpeg(8, 8, 3, Bytes(8 * 8 * 3, 200));
    const Bytes alpha = test::WriteJpeg(8, 8, 1, alphaSamples);
    ASSERT_FALSE(Open(test::MakeMja(1, 30, {{colour, alpha}, {colour, alpha}})));
    EXPECT_EQ(m_surface->GetPixelBits(), ISurface::PIXEL_BITS_32);
    EXPECT_LE(m_surface->GetPixel({0, 4}) >> 24, 2u);
    EXPECT_GE(m_surface->GetPixel({7, 4}) >> 24, 253u);
    // The alpha record of the second frame runs past the end: one frame is left.
    Bytes cut = test::MakeMja(1, 30, {{colour, alpha}, {colour, alpha}});
    cut.resize(cut.size() - 1);
    ASSERT_FALSE(Open(cut));
    EXPECT_EQ(m_mja.FrameCount(), 1u);
}

// A frame that does not decode leaves the picture as it was, and the movie goes on.
TEST_F(MjaTest, AFrameThatDoesNotDecodeIsPassedOver) {
    const Bytes frame0 =
        test::WriteJpeg(8, 8, 1, Bytes(64, std::uint8_t(test::MjaLevelOfFrame(0))));
    const Bytes frame2 =
        test::WriteJpeg(8, 8, 1, Bytes(64, std::uint8_t(test::MjaLevelOfFrame(2))));
    ASSERT_FALSE(Open(test::MakeMja(0, 10, {{frame0, {}}, {Bytes(20, 7), {}}, {frame2, {}}})));
    FrameAt(0);
    EXPECT_EQ(FrameAt(150), 0);
    EXPECT_TRUE(m_mja.IsPlaying());
    EXPECT_EQ(FrameAt(250), 2);
}

}  // namespace
}  // namespace corvane
