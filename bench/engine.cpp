// Block execution throughput: one frame in command skip runs a generated script of 1,000,000
// blocks, alternating an assignment and a jump to the label right after it (500,000 labels).
// The variable tag is not part of the engine yet, so the script's `var` is a stand-in registered
// here that stores its `data` under its `name`; everything else is the engine's real path (read
// tracking, parameter expansion check, registry look-up, label look-up, position update).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "engine/Corvane.h"
#include "input/Input.h"

namespace {

using namespace corvane;
using bench::CNoKeys;
using bench::CSetClock;

constexpr int PAIRS = 500000;
constexpr std::int64_t BLOCKS = 2 * PAIRS;

void WriteScript(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < PAIRS; ++i) {
        out << "[var name=f.a data=" << i << "]\n[jump label=l" << i << "]\n*l" << i << "\n";
    }
}

void ExecuteBlocksInSkipMode(benchmark::State& state) {
    const std::filesystem::path folder = bench::UseGameFolder("corvane_bench_engine");
    WriteScript(folder / "main.iet");

    CNoKeys keys;
    CInput input(keys);
    CSetClock clock;
    CCorvane engine(input, clock);
    std::int64_t assignments = 0;
    engine.RegisterTag("var", [&assignments](CCorvane& target, const CScriptBlock& block, bool) {
        target.Variables().SetString(block.GetParam("name"), block.GetParam("data"));
        ++assignments;
    });
    engine.Settings().skipUnread = true;

    for (auto _ : state) {
        if (bench::BootSkipping(engine, state)) break;
        assignments = 0;
        state.ResumeTiming();
        engine.Step(1000);
        state.PauseTiming();
        if (engine.Status() != CCorvane::Ended || assignments != PAIRS ||
            engine.Variables().GetInt("f.a") != PAIRS - 1) {
            state.SkipWithError("the frame did not run the whole script");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["blocks_per_second"] = benchmark::Counter(
        static_cast<double>(BLOCKS), benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove_all(folder);
}
BENCHMARK(ExecuteBlocksInSkipMode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
