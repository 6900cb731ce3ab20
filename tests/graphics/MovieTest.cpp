// Platform movies: pictures by movie time, the sound, what is refused, and the letterbox layout.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "common/MovieWriter.h"
#include "common/TempFolder.h"
#include "graphics/Movie.h"
#include "graphics/Surface.h"
#include "storage/File.h"

namespace corvane {
namespace {

// The picture number a flat grey picture of the default recipe shows (video range to full range).
int PictureOf(ISurface& surface) {
    const int grey =
        int(surface.GetPixel({surface.GetWidth() / 2, surface.GetHeight() / 2}) & 0xFF);
    return int(std::lround(grey * 219.0 / 255.0 / 5.0));
}

class MovieTest : public ::testing::Test {
protected:
    std::string MakeMovie(const std::string& name, const test::CMovieRecipe& recipe = {}) {
        const std::string path = m_folder.Path() + "/" + name;
        const std::string error = test::WriteMovie(path, recipe);
        EXPECT_EQ(error, "");
        return path;
    }
    // Opens the OS file `path`; true on failure.
    bool Open(const std::string& path, bool withAudio = true, CImageLimits limits = {}) {
        auto file = std::make_shared<CFile>();
        if (file->Open(path)) return true;
        m_movie = CreatePlatformMovie();
        return m_movie->Open(file, limits, withAudio);
    }

    CTempFolder m_folder;
    std::unique_ptr<IMovie> m_movie;
    CSurface m_surface;
};

TEST_F(MovieTest, PicturesFollowTheMovieTime) {
    ASSERT_FALSE(Open(MakeMovie("clip.mpg")));
    EXPECT_EQ(m_movie->GetWidth(), 64);
    EXPECT_EQ(m_movie->GetHeight(), 48);
    int num = 0, den = 0;
    m_movie->GetAspect(num, den);
    EXPECT_EQ(num * 3, den * 4);
    m_movie->GetFrameRate(num, den);
    EXPECT_EQ(num, 30 * den);

    const struct {
        std::int64_t ms;
        bool changes;
        int picture;
    } steps[] = {
        {0, true, 0}, {20, false, 0}, {530, true, 15}, {540, false, 15}, {1000, true, 29},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(m_movie->ShowFrameAt(step.ms, m_surface), step.changes) << step.ms;
        EXPECT_EQ(m_surface.GetPixelBits(), ISurface::PIXEL_BITS_24);
        EXPECT_EQ(PictureOf(m_surface), step.picture) << step.ms;
    }
    EXPECT_TRUE(m_movie->IsVideoDone());
}

TEST_F(MovieTest, TheSoundIsDecodedToItsEnd) {
    ASSERT_FALSE(Open(MakeMovie("clip.mpg")));
    ASSERT_EQ(m_movie->GetAudioChannels(), 2);
    ASSERT_EQ(m_movie->GetAudioRate(), 44100);
    // Pictures first, then all of the sound: what the reader kept for it is not lost.
    m_movie->ShowFrameAt(2000, m_surface);
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> chunk(4096);
    for (int n; (n = m_movie->ReadAudio(chunk.data(), 4096 * 2)) > 0;) {
        ASSERT_EQ(n % 4, 0);
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + n / 2);
    }
    const double seconds = double(samples.size()) / 2 / 44100;
    EXPECT_NEAR(seconds, 1.0, 0.1);
    double sum = 0;
    for (std::size_t i = samples.size() / 4; i < samples.size() * 3 / 4; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    EXPECT_NEAR(std::sqrt(sum / double(samples.size() / 2)), 8000 / std::sqrt(2.0), 800);

    ASSERT_FALSE(Open(MakeMovie("clip2.mpg"), false));
    EXPECT_EQ(m_movie->GetAudioChannels(), 0) << "left unread when not asked for";
}

TEST_F(MovieTest, WhatIsNotAPlayableMovieIsRefused) {
    const std::string movie = MakeMovie("real.mpg");
    const auto write = [&](const std::string& name, const std::string& bytes) {
        return m_folder.Write(name, bytes);
    };
    std::ifstream in(movie, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CImageLimits small;
    small.maxSide = 32;
    const struct {
        const char* name;
        std::string path;
        CImageLimits limits;
    } cases[] = {
        {"empty", write("empty.mpg", ""), {}},
        {"text", write("text.mpg", std::string(5000, 'x')), {}},
        {"an .mja", write("movie.mja", std::string("MJA\0\x1e\0\0\0", 8) + "\xff\xd8"), {}},
        {"picture beyond the limits", movie, small},
        {"only the first bytes", write("cut.mpg", bytes.substr(0, 40)), {}},
        // A playlist names other files; the reader opens nothing but the movie it was given.
        {"playlist",
         write("list.m3u8",
               "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + movie + "\n#EXT-X-ENDLIST\n"),
         {}},
    };
    for (const auto& c : cases) EXPECT_TRUE(Open(c.path, true, c.limits)) << c.name;
}

TEST_F(MovieTest, ACutMoviePlaysWhatItHolds) {
    const std::string movie = MakeMovie("real.mpg");
    std::ifstream in(movie, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The pictures are small beside the sound: a tenth of the file holds a few of them.
    ASSERT_FALSE(Open(m_folder.Write("cut.mpg", bytes.substr(0, bytes.size() / 10))));
    m_movie->ShowFrameAt(5000, m_surface);
    EXPECT_TRUE(m_movie->IsVideoDone());
    EXPECT_GT(PictureOf(m_surface), 0);
    EXPECT_LT(PictureOf(m_surface), 29);
    std::vector<std::uint8_t> sound(1 << 20);
    EXPECT_GE(m_movie->ReadAudio(sound.data(), int(sound.size())), 0);
}

TEST(MovieLayout, ThePictureKeepsItsAspectCentredInTheArea) {
    const struct {
        int num, den, width, height;
        int left, top, w, h;
    } cases[] = {
        {4, 3, 1280, 720, 160, 0, 960, 720},    // bars left and right
        {2, 1, 800, 600, 0, 100, 800, 400},     // bars above and below
        {16, 9, 1280, 720, 0, 0, 1280, 720},    // exact: no one-row bar from rounding
        {16, 9, 1920, 1080, 0, 0, 1920, 1080},  //
        {1, 1, 801, 600, 100, 0, 600, 600},     // halves round toward zero
        {0, 1, 640, 480, 0, 0, 640, 480},       // no aspect: the whole area
    };
    for (const auto& c : cases) {
        const CRect place = FitMovie(c.num, c.den, c.width, c.height);
        EXPECT_EQ(place.GetLeft(), c.left) << c.num << ":" << c.den << " in " << c.width;
        EXPECT_EQ(place.GetTop(), c.top) << c.num << ":" << c.den << " in " << c.width;
        EXPECT_EQ(place.GetWidth(), c.w) << c.num << ":" << c.den << " in " << c.width;
        EXPECT_EQ(place.GetHeight(), c.h) << c.num << ":" << c.den << " in " << c.width;
    }
}

}  // namespace
}  // namespace corvane
