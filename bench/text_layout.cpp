// A message page of 400 characters in the default Japanese face (an installed font through the
// alias set) at size 24 with ruby 8: cut, laid out, prepared, drawn and composed by the software
// renderer, with every glyph already in the glyph cache (the page is printed once before timing).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "display/DrawList.h"
#include "display/TweenTable.h"
#include "graphics/SoftwareRenderer.h"
#include "text/FontRenderer.h"
#include "text/FreeTypeFont.h"
#include "text/TextLayer.h"

namespace {

using namespace corvane;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// 400 characters of ordinary prose: kana, kanji, punctuation and a few Latin words.
std::string PageText() {
    const std::string sentence =
        "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
        "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。"
        "Hello, world.";
    std::string text;
    int count = 0;
    const char* end = sentence.data() + sentence.size();
    while (count < 400) {
        for (const char* p = sentence.data(); p < end && count < 400; ++count) {
            const int length = (static_cast<unsigned char>(*p) & 0x80) ? 3 : 1;
            text.append(p, std::size_t(length));
            p += length;
        }
    }
    return text;
}

void BM_LayOutAndDrawPage400(benchmark::State& state) {
    auto renderer = std::make_shared<CSoftwareRenderer>();
    if (renderer->Initialize(kWidth, kHeight)) {
        state.SkipWithError("renderer");
        return;
    }
    auto fonts = std::make_shared<CFontRenderer>(
        renderer, std::vector<std::shared_ptr<CFont>>{
                      std::make_shared<CSystemFont>(PlatformFontCatalogue())});
    CTweenTable tweens;
    CTextLayer layer("message0", renderer, fonts, tweens);
    layer.SetEncoding(2);
    layer.Property().width = kWidth;
    layer.Property().height = kHeight;
    const std::string text = PageText();
    CDrawList list;
    auto page = [&] {
        layer.ClearPageNow();
        layer.PrintText(text);
        layer.Prepare(CMatrix2D(), 255.0f);
        list.Clear();
        layer.Draw(CMatrix2D(), 255.0f, list);
        renderer->BeginFrame();
        renderer->ClearTarget();
        list.Compose();
    };
    page();
    if (layer.GetCharCount() != 400 || list.Items().size() != 400) {
        state.SkipWithError("the page does not show 400 glyphs (is the Japanese face installed?)");
        return;
    }
    for (auto _ : state) {
        page();
        benchmark::DoNotOptimize(list.Items().data());
    }
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_LayOutAndDrawPage400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
