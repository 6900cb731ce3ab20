// The software compositor at 1280x720: one full-screen alpha layer against a memcpy of the same
// frame (timed in alternation in each iteration; "ratio" is layer time over copy time), ten
// full-screen alpha layers per frame, a full-screen rotated layer resampled every frame, and the
// blend loop of each instruction set over the same frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/Blend.h"
#include "graphics/SoftwareRenderer.h"

namespace corvane {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A full-screen picture whose alpha varies over the whole range.
std::shared_ptr<CSurface> Picture(ISurface::PIXEL_BITS bits) {
    auto surface = std::make_shared<CSurface>();
    surface->Create(kWidth, kHeight, bits, 0);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = surface->GetLine(y);
        for (int x = 0; x < kWidth; ++x) {
            row[4 * x + 0] = std::uint8_t(x);
            row[4 * x + 1] = std::uint8_t(y);
            row[4 * x + 2] = std::uint8_t(x + y);
            row[4 * x + 3] = std::uint8_t((x * 7 + y * 3) % 256);
        }
    }
    surface->ContentWritten();
    return surface;
}

std::shared_ptr<CSoftwareRenderer> Screen() {
    auto renderer = std::make_shared<CSoftwareRenderer>();
    renderer->Initialize(kWidth, kHeight);
    renderer->Fill(0xFF336699);
    return renderer;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void AlphaLayerAgainstMemcpy(benchmark::State& state) {
    auto renderer = Screen();
    auto layer = renderer->CreateLayer();
    auto picture = Picture(ISurface::PIXEL_BITS_32);
    layer->SetImage(picture);
    std::vector<std::uint8_t> copy(std::size_t(kWidth) * kHeight * 4);
    double layerTime = 0, copyTime = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        layer->Draw(CMatrix2D(), 255);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), picture->GetLine(0), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        layerTime += Seconds(t1 - t0);
        copyTime += Seconds(t2 - t1);
    }
    state.counters["ratio"] = layerTime / copyTime;
    state.counters["layer_ms"] = 1000 * layerTime / double(state.iterations());
}
BENCHMARK(AlphaLayerAgainstMemcpy)->Unit(benchmark::kMillisecond);

void TenAlphaLayersPerFrame(benchmark::State& state) {
    auto renderer = Screen();
    auto picture = Picture(ISurface::PIXEL_BITS_32);
    std::vector<std::shared_ptr<IImageLayer>> layers;
    for (int i = 0; i < 10; ++i) {
        layers.push_back(renderer->CreateLayer());
        layers.back()->SetImage(picture);
    }
    for (auto _ : state) {
        renderer->ClearTarget();
        for (auto& layer : layers) layer->Draw(CMatrix2D(), 200);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TenAlphaLayersPerFrame)->Unit(benchmark::kMillisecond);

void RotatedLayerResampled(benchmark::State& state) {
    auto renderer = Screen();
    auto layer = renderer->CreateLayer();
    layer->SetImage(Picture(ISurface::PIXEL_BITS_24));
    int frame = 0;
    for (auto _ : state) {
        // A new angle every frame, so that every frame resamples.
        CMatrix2D world;
        world.Translate(kWidth / 2.0f, kHeight / 2.0f);
        world.Rotate(0.1f + 0.001f * float(frame++ % 100));
        world.Translate(-kWidth / 2.0f, -kHeight / 2.0f);
        layer->Draw(world, 255);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RotatedLayerResampled)->Unit(benchmark::kMillisecond);

// One frame of the normal alpha loop; the argument is the instruction set.
void BlendLoop(benchmark::State& state) {
    const auto isa = BLEND_ISA(state.range(0));
    if (isa == BLEND_ISA_AVX2 && BestBlendIsa() != BLEND_ISA_AVX2) {
        state.SkipWithError("no AVX2 on this CPU");
        return;
    }
    auto picture = Picture(ISurface::PIXEL_BITS_32);
    std::vector<std::uint8_t> target(std::size_t(kWidth) * kHeight * 4, 0x80);
    const BlendRowFunction row = GetBlendRow(BLEND_NORMAL, true, false, isa);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            row(target.data() + std::size_t(y) * kWidth * 4, picture->GetLine(y), kWidth, 200, 0);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BlendLoop)
    ->ArgName("isa")
    ->Arg(BLEND_ISA_PLAIN)
    ->Arg(BLEND_ISA_SSE2)
    ->Arg(BLEND_ISA_AVX2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
