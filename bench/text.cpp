// The glyph renderer with the default Japanese face (an installed font through the alias set) at
// size 24: the first rendering of 2,000 distinct kanji, from an empty glyph cache each time, and
// the cached path, where every glyph asked for has been drawn before.
#include <benchmark/benchmark.h>

#include <memory>

#include "graphics/Surface.h"
#include "text/FontRenderer.h"
#include "text/FreeTypeFont.h"

namespace {

using namespace corvane;

constexpr int kGlyphs = 2000;
constexpr std::uint32_t kFirstKanji = 0x4E00;

class CMemorySurfaces : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> CreateSurface() override { return std::make_shared<CSurface>(); }
};

std::unique_ptr<CFontRenderer> MakeRenderer() {
    auto renderer = std::make_unique<CFontRenderer>(
        std::make_shared<CMemorySurfaces>(),
        std::vector<std::shared_ptr<CFont>>{
            std::make_shared<CSystemFont>(PlatformFontCatalogue())});
    renderer->SetEncoding(2);
    renderer->SelectFont("ＭＳ ゴシック", 128, 24, false, false, false, false, false);
    return renderer;
}

void BM_FirstRendering2000(benchmark::State& state) {
    auto renderer = MakeRenderer();
    for (auto _ : state) {
        state.PauseTiming();
        CFontRenderer::ResetCaches();
        state.ResumeTiming();
        for (std::uint32_t i = 0; i < kGlyphs; ++i)
            benchmark::DoNotOptimize(renderer->Render(kFirstKanji + i, 0xFFFFFF, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_FirstRendering2000)->Unit(benchmark::kMillisecond);

void BM_CachedGlyph(benchmark::State& state) {
    auto renderer = MakeRenderer();
    CFontRenderer::ResetCaches();
    for (std::uint32_t i = 0; i < kGlyphs; ++i) renderer->Render(kFirstKanji + i, 0xFFFFFF, 0, 0);
    std::uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer->Render(kFirstKanji + i, 0xFFFFFF, 0, 0));
        i = i + 1 == kGlyphs ? 0 : i + 1;
    }
}
BENCHMARK(BM_CachedGlyph)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
