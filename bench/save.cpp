// Saving and loading a slot of a busy scene: 200 layers of one small picture, each with a
// property tag, and a full page of Japanese text on the message layer, in the installed default
// face. Save writes the slot file (through a temporary file and a flush); load reads it and
// rebuilds the scene by replaying its records. Target: under 20 ms each in a release build.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "display/Display.h"
#include "display/LayerTags.h"
#include "engine/Corvane.h"
#include "graphics/Png.h"
#include "graphics/Surface.h"
#include "input/Input.h"
#include "save/SaveData.h"
#include "shell/DynamicVariables.h"
#include "storage/File.h"
#include "text/MessageLayers.h"

namespace {

using namespace corvane;
using bench::CNoKeys;
using bench::CSetClock;

constexpr int LAYERS = 200;

void WriteScene(const std::filesystem::path& folder) {
    CSurface tile;
    tile.Create(32, 32, ISurface::PIXEL_BITS_32, 0);
    tile.Fill(0xFF308040u);
    std::vector<std::uint8_t> png;
    CPng().Encode(tile, png, 1);
    std::ofstream(folder / "tile.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::ofstream out(folder / "main.iet", std::ios::binary);
    out << "[chgmsg id=msg]\n[font left=16 top=16 width=1248 height=220 size=28]\n";
    for (int i = 0; i < LAYERS; ++i) {
        out << "[lyc id=layer" << i << " file=tile]\n[lyprop id=layer" << i << " left=" << (i * 6)
            << " top=" << (i * 3) << " alpha=200]\n";
    }
    for (int line = 0; line < 6; ++line) {
        out << "第" << line << "行。朝の光が窓から差し込み、机の上の手紙を照らしていた。"
            << "[ruby text=かのじょ]彼女[/ruby]はそれを手に取った。[rt]\n";
    }
    out << "@\n";
}

// One engine with the scene loaded and waiting, shared by both benchmarks.
struct CScene {
    CNoKeys keys;
    CInput input{keys};
    CSetClock clock;
    std::unique_ptr<CCorvane> engine;
    std::shared_ptr<CSaveData> save;

    CScene() {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "corvane_bench_save";
        std::filesystem::create_directories(folder / "save");
        WriteScene(folder);
        storage::SetDataFolder(folder.string());
        storage::SetCharset(2);
        CDynamicVariables& settings = CDynamicVariables::Instance();
        settings.SetString("ini.Boot", "main.iet");
        settings.SetString("ini.Charset", "utf-8");
        settings.SetInt("ini.Width", 1280);
        settings.SetInt("ini.Height", 720);
        settings.SetString("SaveDataPath", (folder / "save").string());
        engine = std::make_unique<CCorvane>(input, clock);
        std::shared_ptr<CDisplay> display = InstallDisplay(*engine, nullptr);
        save = InstallSaveData(*engine, display, InstallMessageLayers(*engine, display));
        if (engine->Boot()) return;
        engine->Step(clock.now);
    }
    bool Ready() const { return engine->Status() == CCorvane::ClickWait; }
};

CScene& Scene() {
    static CScene scene;
    return scene;
}

void SaveSlot(benchmark::State& state) {
    CScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError("the scene does not reach its click wait");
        return;
    }
    for (auto _ : state) {
        if (scene.save->SaveSlot("bench.dat")) state.SkipWithError("the slot was not written");
    }
}
BENCHMARK(SaveSlot)->Unit(benchmark::kMillisecond);

void LoadSlot(benchmark::State& state) {
    CScene& scene = Scene();
    if (!scene.Ready() || scene.save->SaveSlot("bench.dat")) {
        state.SkipWithError("no slot to load");
        return;
    }
    for (auto _ : state) {
        if (scene.save->ReadSaveFile("bench.dat")) state.SkipWithError("the slot did not load");
    }
    if (scene.save->LayerTags().Lists().size() != LAYERS) {
        state.SkipWithError("the load did not bring every layer back");
    }
}
BENCHMARK(LoadSlot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
