// Video figures: CPU time per second of 1280 x 720 video at 30 frames per second, played by 60
// engine frames. One iteration is one second of video, so its time as a share of a second is
// the share of one core that playing it takes:
//   MjaLayer720p   an .mja video layer (JPEG quality 85), every due frame decoded into a surface
//   H264Movie720p  an H.264 movie with AAC sound: every picture decoded, the due one converted
//                  to the surface format, and the second's sound decoded to 16-bit PCM
// Both play the same pictures: a smooth moving pattern with a little noise, encoded once by
// FFmpeg's x264 encoder, and converted to .mja by corvane-mja.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/MovieWriter.h"
#include "graphics/Mja.h"
#include "graphics/Movie.h"
#include "graphics/Surface.h"
#include "storage/File.h"

namespace {

using namespace corvane;

constexpr int ENGINE_FPS = 60;
constexpr int SECONDS = 4;

const std::filesystem::path FOLDER = std::filesystem::temp_directory_path() / "corvane_bench_video";

std::string MoviePath() {
    return (FOLDER / "movie.mp4").string();
}
std::string MjaPath() {
    return (FOLDER / "movie.mja").string();
}

// Makes both movies once; an error text, empty on success.
std::string Prepare() {
    static const std::string error = [] {
        std::filesystem::create_directories(FOLDER);
        test::CMovieRecipe recipe;
        recipe.format = "mp4";
        recipe.videoCodec = "libx264";
        recipe.videoOptions = {{"preset", "veryfast"}, {"crf", "23"}};
        recipe.audioCodec = "aac";
        recipe.width = 1280;
        recipe.height = 720;
        recipe.frames = 30 * SECONDS;
        recipe.luma = [](int frame, int x, int y) {
            const double wave =
                60 * std::sin(x / 40.0 + frame / 10.0) + 40 * std::cos(y / 30.0 - frame / 7.0);
            const unsigned noise =
                (unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(frame) * 83492791u) >>
                28;
            return std::uint8_t(120 + int(wave) + int(noise));
        };
        std::string failed = test::WriteMovie(MoviePath(), recipe);
        if (!failed.empty()) return failed;
        const std::string command = "'" + std::string(CORVANE_BINARY_DIR) +
                                    "/corvane-mja' -quality 85 '" + MoviePath() + "' '" +
                                    MjaPath() + "' >/dev/null";
        return std::system(command.c_str()) == 0 ? std::string() : "corvane-mja failed";
    }();
    return error;
}

std::shared_ptr<CFile> OpenFile(const std::string& path) {
    auto file = std::make_shared<CFile>();
    return file->Open(path) ? nullptr : file;
}

void MjaLayer720p(benchmark::State& state) {
    if (const std::string error = Prepare(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::uint32_t now = 1;
    auto surface = std::make_shared<CSurface>();
    CMja mja([&now] { return now; });
    if (mja.Open(surface, OpenFile(MjaPath()), true)) {
        state.SkipWithError("the .mja does not open");
        return;
    }
    mja.Update();
    std::int64_t frames = 0;
    for (auto _ : state) {
        const std::uint32_t start = now;
        for (int frame = 1; frame <= ENGINE_FPS; ++frame) {
            now = start + std::uint32_t(frame * 1000 / ENGINE_FPS);
            const std::int64_t before = mja.ShownFrame();
            mja.Update();
            frames += mja.ShownFrame() != before;
        }
    }
    state.counters["decoded_per_second"] =
        benchmark::Counter(double(frames) / double(state.iterations()));
}
BENCHMARK(MjaLayer720p)->Unit(benchmark::kMillisecond);

void H264Movie720p(benchmark::State& state) {
    if (const std::string error = Prepare(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::unique_ptr<IMovie> movie;
    CSurface surface;
    std::vector<std::uint8_t> sound;
    std::int64_t ms = 0;
    for (auto _ : state) {
        if (!movie || movie->IsVideoDone()) {
            state.PauseTiming();
            movie = CreatePlatformMovie();
            if (movie->Open(OpenFile(MoviePath()), CImageLimits{}, true)) {
                state.SkipWithError("the movie does not open");
                return;
            }
            ms = 0;
            sound.resize(std::size_t(movie->GetAudioRate()) * movie->GetAudioChannels() * 2);
            state.ResumeTiming();
        }
        const std::int64_t start = ms;
        for (int frame = 1; frame <= ENGINE_FPS; ++frame) {
            ms = start + frame * 1000 / ENGINE_FPS;
            movie->ShowFrameAt(ms, surface);
        }
        movie->ReadAudio(sound.data(), int(sound.size()));
    }
}
BENCHMARK(H264Movie720p)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
