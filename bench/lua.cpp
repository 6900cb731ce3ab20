// The cost of a Lua enter-frame function: frame steps of an engine stopped at [stop] whose
// onEnterFrame calls three host methods (the clock, an expression, a var tag through the tag
// dispatcher), against the same steps without the function.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "engine/Corvane.h"
#include "input/Input.h"
#include "lua/LuaHost.h"

namespace {

using namespace corvane;
using bench::CNoKeys;
using bench::CSetClock;

const char* const SCRIPT =
    "[lua]\n"
    "function frame(host)\n"
    "  local now = host:now()\n"
    "  local next = host:var('f.frames + 1')\n"
    "  host:tag{'var', name = 'f.frames', data = next}\n"
    "end\n"
    "function register(host) host:setEventHandler{onEnterFrame = 'frame'} end\n"
    "[/lua]\n"
    "[var name=f.frames data=0]\n"
    "[calllua function=register]\n"
    "[stop]\n";

void StepFrames(benchmark::State& state, bool withEnterFrame) {
    const std::filesystem::path folder = bench::UseGameFolder("corvane_bench_lua");
    std::ofstream(folder / "main.iet", std::ios::binary) << SCRIPT;

    CNoKeys keys;
    CInput input(keys);
    CSetClock clock;
    CCorvane engine(input, clock);
    InstallLua(engine);
    if (engine.Boot()) {
        state.SkipWithError("the script does not load");
        return;
    }
    engine.Step(clock.now);
    if (!withEnterFrame) engine.LuaEnterFrame().clear();
    const std::int32_t before = engine.Variables().GetInt("f.frames");
    for (auto _ : state) {
        clock.now += 16;
        engine.Step(clock.now);
    }
    const std::int64_t counted = engine.Variables().GetInt("f.frames") - before;
    if (counted != (withEnterFrame ? state.iterations() : 0)) {
        state.SkipWithError("the enter-frame function did not run once a frame");
    }
    std::filesystem::remove_all(folder);
}

void StepWithEnterFrame(benchmark::State& state) {
    StepFrames(state, true);
}
BENCHMARK(StepWithEnterFrame)->Unit(benchmark::kMicrosecond);

void StepWithoutEnterFrame(benchmark::State& state) {
    StepFrames(state, false);
}
BENCHMARK(StepWithoutEnterFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
