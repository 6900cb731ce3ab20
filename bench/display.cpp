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

#include "DisplayScene.h"
#include "input/Input.h"

namespace corvane {
namespace {

using bench::CScene;
using bench::kHeight;
using bench::kWidth;
using bench::Picture;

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
