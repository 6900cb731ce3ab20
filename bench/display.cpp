// The display at 1280x720 on the software renderer: a typical scene (an opaque background, three
// character sprites with alpha, a message window) composed per frame through the screen
// composer; the same scene when nothing changed, which the window shows again without composing
// ("ratio" is the unchanged frame's time over the composed frame's, both timed in alternation);
// and the pointer pass over 500 clickable layers.
#include "display/Display.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "graphics/ScreenComposer.h"
#include "graphics/SoftwareRenderer.h"
#include "input/Input.h"
#include "shell/DynamicVariables.h"

namespace corvane {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::shared_ptr<ISurface> Picture(int width, int height, ISurface::PIXEL_BITS bits, int seed) {
    auto surface = std::make_shared<CSurface>();
    surface->Create(width, height, bits, 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = surface->GetLine(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = std::uint8_t(x + seed);
            row[4 * x + 1] = std::uint8_t(y * seed);
            row[4 * x + 2] = std::uint8_t(x + y);
            // Sprites: transparent margins, soft edges, an opaque body.
            const int edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
            row[4 * x + 3] = std::uint8_t(edge < 16 ? edge * 16 : 255);
        }
    }
    surface->ContentWritten();
    return surface;
}

class CNoEvents : public ILayerEventSink {
public:
    void Fire(int, bool, const CScriptBlock&) override { ++fired; }
    int fired = 0;
};

class CStillPointer : public IInputSource {
public:
    bool IsKeyDown(int code) const override { return code == CInput::VK_LBUTTON; }
    void EndSample() override {}
    void GetCursor(int& x, int& y) const override {
        x = 640;
        y = 360;
    }
    void GetClientSize(int& width, int& height) const override {
        width = kWidth;
        height = kHeight;
    }
    bool IsForeground() const override { return true; }
    void MoveCursor(int, int) override {}
};

struct CScene {
    std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
    std::unique_ptr<CDisplay> display;
    std::unique_ptr<CScreenComposer> screen;

    explicit CScene(CInput* input) {
        CDynamicVariables::Instance().SetInt("ini.Width", kWidth);
        CDynamicVariables::Instance().SetInt("ini.Height", kHeight);
        renderer->Initialize(kWidth, kHeight);
        display = std::make_unique<CDisplay>(renderer, input);
        screen = std::make_unique<CScreenComposer>(renderer);
    }

    std::shared_ptr<CLayer> Add(const std::string& id, std::shared_ptr<ISurface> image, int left,
                                int top) {
        auto layer = std::make_shared<CLayer>(renderer, display->Input());
        layer->SetImage(std::move(image));
        layer->SetLeft(left, true);
        layer->SetTop(top, true);
        display->Root()->SetChild(id, std::make_shared<CCorvaneLayer>(layer));
        return layer;
    }

    // The typical scene of a story game.
    void Typical() {
        Add("bg", Picture(kWidth, kHeight, ISurface::PIXEL_BITS_24, 1), 0, 0);
        for (int i = 0; i < 3; ++i) {
            Add("chara" + std::to_string(i), Picture(400, 640, ISurface::PIXEL_BITS_32, 3 + i),
                40 + 420 * i, 80);
        }
        auto window = Picture(1200, 200, ISurface::PIXEL_BITS_32, 7);
        Add("msg", window, 40, 500)->SetAlpha(200);
        display->Root()->Commit();
    }

    void Frame() {
        if (!screen->NeedsCompose() && !display->HasVisibleChanges()) {
            screen->PresentAgain();
        } else {
            screen->DrawFrame(false, [this] { display->Draw(); });
        }
    }
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A frame in which a sprite moved by one pixel: the whole scene is composed.
void ComposedFrame(benchmark::State& state) {
    CScene scene(nullptr);
    scene.Typical();
    CLayerSet& sprite = *scene.display->Root()->Find("chara1");
    int step = 0;
    for (auto _ : state) {
        sprite.SetOnBothPages([&](IDisplayObject& o) { o.SetLeft(460 + (++step & 1), true); });
        scene.Frame();
    }
}
BENCHMARK(ComposedFrame)->Unit(benchmark::kMicrosecond);

// Frames in which nothing changed.
void UnchangedFrame(benchmark::State& state) {
    CScene scene(nullptr);
    scene.Typical();
    scene.Frame();
    scene.Frame();
    scene.Frame();
    for (auto _ : state) scene.Frame();
}
BENCHMARK(UnchangedFrame)->Unit(benchmark::kMicrosecond);

// Both in alternation in one run, so that the ratio compares like with like.
void UnchangedAgainstComposed(benchmark::State& state) {
    CScene scene(nullptr);
    scene.Typical();
    CLayerSet& sprite = *scene.display->Root()->Find("chara1");
    scene.Frame();
    scene.Frame();
    double composed = 0, unchanged = 0;
    int step = 0;
    for (auto _ : state) {
        sprite.SetOnBothPages([&](IDisplayObject& o) { o.SetLeft(460 + (++step & 1), true); });
        const auto t0 = std::chrono::steady_clock::now();
        scene.Frame();
        const auto t1 = std::chrono::steady_clock::now();
        scene.Frame();
        const auto t2 = std::chrono::steady_clock::now();
        composed += Seconds(t1 - t0);
        unchanged += Seconds(t2 - t1);
    }
    state.counters["composed_us"] = composed / double(state.iterations()) * 1e6;
    state.counters["unchanged_us"] = unchanged / double(state.iterations()) * 1e6;
    state.counters["ratio"] = unchanged / composed;
}
BENCHMARK(UnchangedAgainstComposed)->Unit(benchmark::kMicrosecond);

// The prepare pass over 500 clickable 32x32 layers, the pointer resting on one of them with the
// button held (hit tests run on every layer, no click edge).
void PointerPass500(benchmark::State& state) {
    CStillPointer pointer;
    CInput input(pointer);
    input.Update(1000);
    input.Update(1016);
    CScene scene(&input);
    auto sink = std::make_shared<CNoEvents>();
    auto image = Picture(32, 32, ISurface::PIXEL_BITS_32, 5);
    for (int i = 0; i < 500; ++i) {
        // Appended rather than concatenated: GCC 12 warns falsely on "b" + to_string here.
        std::string id = "b";
        id += std::to_string(1000 + i);
        auto layer = scene.Add(id, image, (i % 40) * 32, (i / 40) * 36);
        layer->SetClickableThreshold(1);
        layer->SetEventHandler(ILayer::EVENT_CLICK,
                               std::make_shared<CLayerHandler>(sink, ILayer::EVENT_CLICK, false,
                                                               CScriptBlock("mark")));
    }
    scene.display->Root()->Commit();
    for (auto _ : state) scene.display->Prepare();
    state.counters["layers"] = 500;
}
BENCHMARK(PointerPass500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
