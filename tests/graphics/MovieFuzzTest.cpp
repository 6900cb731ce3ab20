// Mutated .mja files and platform movies: under the sanitizers every one must open or fail
// cleanly, and every one that opens must play to its end.
#include <gtest/gtest.h>

#include <random>

#include "common/MovieWriter.h"
#include "common/Mutate.h"
#include "common/TempFolder.h"
#include "graphics/Mja.h"
#include "graphics/MjaFixtures.h"
#include "graphics/Movie.h"
#include "graphics/Surface.h"
#include "storage/File.h"

namespace corvane {
namespace {

using test::Bytes;

// Mutated files are written into a temporary folder and opened through CFile.
class MovieFuzz : public ::testing::Test {
protected:
    // Writes the bytes under name and opens the result. The open itself must succeed, because only
    // the content is meant to be damaged.
    std::shared_ptr<CFile> Put(const std::string& name, const Bytes& bytes) {
        auto file = std::make_shared<CFile>();
        EXPECT_FALSE(file->Open(m_folder.Write(name, std::string(bytes.begin(), bytes.end()))));
        return file;
    }

    CTempFolder m_folder;
};

// Two seeds: grey frames without alpha, and colour frames with alpha. mt19937 seeded with 30 makes
// the 600 mutations the same on every run.
TEST_F(MovieFuzz, MutatedMjaFilesOpenOrFailCleanly) {
    const Bytes colour = test::WriteJpeg(16, 8, 3, Bytes(16 * 8 * 3, 90));
    const Bytes alpha = test::WriteJpeg(16, 8, 1, Bytes(16 * 8, 200));
    const Bytes seeds[] = {test::GreyMja(5, 30),
                           test::MakeMja(1, 24, {{colour, alpha}, {colour, alpha}})};
    std::mt19937 random(30);
    for (int i = 0; i < 600; ++i) {
        std::uint32_t now = 1;
        CMja mja([&now] { return now; });
        // Every third file opens looping. Open returns true on failure, and such files are
        // skipped.
        if (mja.Open(std::make_shared<CSurface>(),
                     Put("fuzz.mja", test::Mutate(seeds[i % 2], random)), i % 3 == 0)) {
            continue;
        }
        // About 25 updates, 16 ms apart, on a clock the test advances itself.
        for (; now < 400; now += 16) mja.Update();
    }
}

TEST_F(MovieFuzz, MutatedPlatformMoviesOpenOrFailCleanly) {
    // A 32 x 16 movie of 8 frames. The first seed keeps the recipe's default format; the second is
    // mp4 with MPEG-4 video and AAC audio.
    test::CMovieRecipe recipe;
    recipe.width = 32;
    recipe.height = 16;
    recipe.frames = 8;
    test::CMovieRecipe mp4 = recipe;
    mp4.format = "mp4";
    mp4.videoCodec = "mpeg4";
    mp4.audioCodec = "aac";
    Bytes seeds[2];
    for (int s = 0; s < 2; ++s) {
        const std::string path = m_folder.Path() + "/seed" + std::to_string(s);
        // WriteMovie returns an empty string on success.
        ASSERT_EQ(test::WriteMovie(path, s == 0 ? recipe : mp4), "");
        auto file = std::make_shared<CFile>();
        ASSERT_FALSE(file->Open(path));
        ASSERT_FALSE(file->ReadAll(seeds[s]));
    }
    std::mt19937 random(74);
    std::vector<std::uint8_t> sound(1 << 16);
    // 160 mutations from seed 74, alternating between the two seeds by parity.
    for (int i = 0; i < 160; ++i) {
        std::unique_ptr<IMovie> movie = CreatePlatformMovie();
        if (movie->Open(Put("fuzz.mov", test::Mutate(seeds[i % 2], random)), {}, true)) continue;
        CSurface surface;
        // Shows a frame every 16 ms until the video reports done or one second has passed.
        for (std::int64_t ms = 0; ms < 1000 && !movie->IsVideoDone(); ms += 16) {
            movie->ShowFrameAt(ms, surface);
        }
        long total = 0;
        // Reads audio in 64 KiB pieces until a read returns 0 or less, or until 8 << 20 =
        // 8,388,608 bytes are read, which bounds a stream that never ends.
        for (int n; total < (8 << 20) && (n = movie->ReadAudio(sound.data(), 1 << 16)) > 0;) {
            total += n;
        }
    }
}

}  // namespace
}  // namespace corvane
