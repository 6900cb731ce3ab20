// The frame loop's own cost per frame with an engine that does nothing, on the headless and the
// SDL platforms, and the processor time a waiting game window takes at 60 frames per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "platform/headless/Headless.h"
#include "shell/DynamicVariables.h"
#include "shell/MainWindow.h"
#include "shell/Platform.h"

namespace corvane {
namespace {

class CEmptyEngine : public IGameEngine {
public:
    bool Boot() override { return false; }
    void AdvanceTweens(std::uint32_t) override {}
    void Step(std::uint32_t) override {}
    void Draw() override {}
    bool IsEnded() const override { return false; }
    bool IsDialogOpen() const override { return false; }
    bool IsSkipping() const override { return false; }
    void ExitSave() override {}
    bool UsesSoftwareRenderer() const override { return false; }
    std::string VariableDump() const override { return ""; }
    void Layout(const CScreenLayout&, int, int) override {}
};

// Runs `frames` frames back to back on the real clock, or paces them through `inner` until
// `seconds` of wall time have passed.
class CBenchPacer : public IFramePacer {
public:
    CBenchPacer(IClock& clock, std::uint64_t frames, IFramePacer* inner, double seconds)
        : m_clock(clock),
          m_frames(frames),
          m_inner(inner),
          m_seconds(seconds),
          m_start(std::chrono::steady_clock::now()) {}
    bool Wait() override {
        if (!m_inner) return m_done++ >= m_frames;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_start;
        if (elapsed.count() >= m_seconds) return true;
        ++m_done;
        return m_inner->Wait();
    }
    bool SkipDraw() const override { return m_inner && m_inner->SkipDraw(); }
    void SetNoWait(bool noWait) override {
        if (m_inner) m_inner->SetNoWait(noWait);
    }
    std::uint32_t NowMs() override { return m_clock.NowMs(); }
    std::uint64_t Frames() const { return m_done; }

private:
    IClock& m_clock;
    std::uint64_t m_frames;
    IFramePacer* m_inner;
    double m_seconds;
    std::chrono::steady_clock::time_point m_start;
    std::uint64_t m_done = 0;
};

std::uint64_t RunWindow(CPlatform& platform, std::shared_ptr<CBenchPacer> pacer) {
    CDynamicVariables::Instance().SetInt("ini.Width", 640);
    CDynamicVariables::Instance().SetInt("ini.Height", 480);
    CMainWindow window(*platform.windows, *platform.input, pacer,
                       [](CMainWindow&) { return std::make_unique<CEmptyEngine>(); });
    if (window.Create(CWindow::CENTERED, CWindow::CENTERED, 640, 480, "", STYLE_CAPTION)) {
        return 0;
    }
    window.Run();
    CInput::Destroy();
    return pacer->Frames();
}

constexpr std::uint64_t FRAMES = 10000;

// Wall time per frame over FRAMES frames a run.
void MeasureFrames(benchmark::State& state, CPlatform& platform) {
    std::uint64_t frames = 0;
    std::chrono::duration<double, std::micro> spent{0};
    for (auto _ : state) {
        auto pacer = std::make_shared<CBenchPacer>(*platform.clock, FRAMES, nullptr, 0.0);
        const auto start = std::chrono::steady_clock::now();
        frames += RunWindow(platform, pacer);
        spent += std::chrono::steady_clock::now() - start;
    }
    state.counters["us_per_frame"] = frames ? spent.count() / double(frames) : 0.0;
}

void FrameLoopHeadless(benchmark::State& state) {
    std::string error;
    auto platform = CreateHeadlessPlatform("", 0, error);
    MeasureFrames(state, *platform);
}
BENCHMARK(FrameLoopHeadless)->Unit(benchmark::kMillisecond)->Iterations(5);

// SDL on the dummy driver unless SDL_VIDEODRIVER names another (x11 under Xvfb, say).
std::unique_ptr<CPlatform> DesktopPlatform(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string error;
    auto platform = CreateDesktopPlatform(error);
    if (!platform) state.SkipWithError(error.c_str());
    return platform;
}

void FrameLoopSdl(benchmark::State& state) {
    if (auto platform = DesktopPlatform(state)) MeasureFrames(state, *platform);
}
BENCHMARK(FrameLoopSdl)->Unit(benchmark::kMillisecond)->Iterations(5);

// A window at 60 frames per second whose engine waits: processor time over wall time.
void IdleWindowCpu(benchmark::State& state) {
    auto platform = DesktopPlatform(state);
    if (!platform) return;
    const double seconds = 3.0;
    double cpuPercent = 0, fps = 0;
    for (auto _ : state) {
        const std::clock_t cpuStart = std::clock();
        auto pacer =
            std::make_shared<CBenchPacer>(*platform->clock, 0, platform->pacer.get(), seconds);
        const std::uint64_t frames = RunWindow(*platform, pacer);
        const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        cpuPercent = 100.0 * cpu / seconds;
        fps = double(frames) / seconds;
    }
    state.counters["cpu_percent_of_a_core"] = cpuPercent;
    state.counters["frames_per_second"] = fps;
}
BENCHMARK(IdleWindowCpu)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
