// corvane-check on a generated game of 200 scripts that show 2,000 images (10 each, some by name
// without extension) and jump from script to script by label; the target is under 1 s a check.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "GameChecker.h"

namespace {

namespace fs = std::filesystem;

constexpr int SCRIPT_COUNT = 200;
constexpr int IMAGES_PER_SCRIPT = 10;

// Writes the game once per run in a scratch folder.
const fs::path& Game() {
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / "corvane_bench_check";
        fs::remove_all(path);
        fs::create_directories(path / "image");
        std::ofstream(path / "system.ini") << "[WINDOWS]\nCHARSET=UTF-8\nBOOT=s000\n";
        for (int s = 0; s < SCRIPT_COUNT; ++s) {
            char name[32];
            std::snprintf(name, sizeof name, "s%03d.iet", s);
            std::ofstream script(path / name);
            script << "*start\n";
            for (int i = 0; i < IMAGES_PER_SCRIPT; ++i) {
                const int image = s * IMAGES_PER_SCRIPT + i;
                std::ofstream(path / "image" / ("i" + std::to_string(image) + ".png")) << "png";
                script << "[lyc id=l" << i << " file=image/i" << image << (i % 2 ? ".png" : "")
                       << " left=" << i << "]\n[trans type=1 time=100]\n\\A line of text.\n@\n";
            }
            char next[32];
            std::snprintf(next, sizeof next, "s%03d", (s + 1) % SCRIPT_COUNT);
            script << "[call label=*start]\n[jump file=" << next << " label=*start]\n";
        }
        return path;
    }();
    return folder;
}

void CheckGeneratedGame(benchmark::State& state) {
    corvane::check::COptions options;
    options.game = Game().string();
    for (auto _ : state) {
        corvane::check::CReport report;
        std::string problem;
        if (corvane::check::CheckGame(options, report, problem) || report.scripts != SCRIPT_COUNT ||
            !report.findings.empty()) {
            state.SkipWithError("the generated game does not check clean");
            return;
        }
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(CheckGeneratedGame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
