// Reading through a story in skip mode: a generated script of 10,000 pages, each two lines of
// Japanese text in the default face (an installed font through the alias set), a click wait and
// a new page, run frame by frame with command skip on until the engine ends. Reports pages per
// second; glyphs come from the run-wide cache after the first page.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "display/Display.h"
#include "display/LayerTags.h"
#include "engine/Corvane.h"
#include "input/Input.h"
#include "shell/DynamicVariables.h"
#include "storage/File.h"
#include "text/MessageLayers.h"

namespace {

using namespace corvane;
using bench::CNoKeys;
using bench::CSetClock;

constexpr int PAGES = 10000;

void WriteScript(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "[chgmsg id=msg]\n[font left=16 top=16 width=608 height=160]\n";
    for (int i = 0; i < PAGES; ++i) {
        out << "第" << i << "頁。朝の光が窓から差し込み、机の上の手紙を照らしていた。[rt]"
            << "彼女はそれを手に取り、ゆっくりと封を開けた。[@]\n[rp]\n";
    }
}

void PrintPagesInSkipMode(benchmark::State& state) {
    const std::filesystem::path folder = bench::UseGameFolder("corvane_bench_message_skip");
    WriteScript(folder / "main.iet");
    CDynamicVariables& settings = CDynamicVariables::Instance();
    settings.SetInt("ini.Width", 640);
    settings.SetInt("ini.Height", 480);

    CNoKeys keys;
    CInput input(keys);
    CSetClock clock;
    CCorvane engine(input, clock);
    InstallMessageLayers(engine, InstallDisplay(engine, nullptr));
    engine.Settings().skipUnread = true;

    for (auto _ : state) {
        if (bench::BootSkipping(engine, state)) break;
        state.ResumeTiming();
        int frames = 0;
        while (engine.Status() != CCorvane::Ended && frames++ < 4 * PAGES) {
            clock.now += 16;
            input.Update(clock.now);
            engine.Step(clock.now);
        }
        state.PauseTiming();
        if (engine.Status() != CCorvane::Ended || engine.Variables().GetInt("s.overflowed") != 0) {
            state.SkipWithError("the script did not run to its end without overflowing");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["pages_per_second"] = benchmark::Counter(
        static_cast<double>(PAGES), benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove_all(folder);
}
BENCHMARK(PrintPagesInSkipMode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
