// One frame of a running transition at 1280x720 on the software renderer, over the typical
// scene with a new background on the back page: the tween moves every frame, so a rule frame
// recomputes the mask from a full-screen rule and rebuilds the masked copy of the transition
// layer, and a crossfade frame blends the layer at a new alpha. The back page itself is rendered
// once, when a transition starts; restarts are kept out of the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "DisplayScene.h"

namespace corvane {
namespace {

using bench::CScene;
using bench::kHeight;
using bench::kWidth;
using bench::Picture;

// A full-screen 8-bit rule: a diagonal sweep with some noise, as rule images look.
void SetRule(CDisplay& display) {
    CSurface rule;
    rule.Create(kWidth, kHeight, ISurface::PIXEL_BITS_8, 0);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = rule.GetLine(y);
        for (int x = 0; x < kWidth; ++x) {
            row[x] = std::uint8_t((x + y) * 255 / (kWidth + kHeight) ^ ((x * 7 + y * 13) & 7));
        }
    }
    display.Transition().SetRule(rule);
}

// Runs transitions back to back, one frame per iteration; `start` begins one.
template <class Start>
void TransitionFrames(benchmark::State& state, Start start) {
    CScene scene(nullptr);
    scene.Typical();
    scene.Add("bg", Picture(kWidth, kHeight, ISurface::PIXEL_BITS_24, 9), 0, 0);
    std::uint32_t now = 1000;
    for (auto _ : state) {
        if (scene.display->Transition().Mode() == CTransition::MODE_NONE) {
            state.PauseTiming();
            scene.display->Reset();
            scene.Typical();
            scene.Add("bg", Picture(kWidth, kHeight, ISurface::PIXEL_BITS_24, 9), 0, 0);
            start(*scene.display);
            scene.display->AdvanceTweens(now += 16);
            scene.Frame();
            state.ResumeTiming();
        }
        scene.display->AdvanceTweens(now += 16);
        scene.Frame();
    }
}

void RuleTransitionFrame(benchmark::State& state) {
    TransitionFrames(state, [](CDisplay& display) {
        SetRule(display);
        display.StartRule(4000, 16, nullptr);
    });
}
BENCHMARK(RuleTransitionFrame)->Unit(benchmark::kMillisecond);

void CrossfadeFrame(benchmark::State& state) {
    TransitionFrames(state, [](CDisplay& display) { display.StartCrossfade(4000, nullptr); });
}
BENCHMARK(CrossfadeFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
