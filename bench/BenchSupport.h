// What engine benchmarks share: a game folder of their own, an input source with no keys pressed,
// a clock that reads what the benchmark sets, and booting the generated script in command skip.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "engine/Corvane.h"
#include "input/InputSource.h"
#include "shell/DynamicVariables.h"
#include "shell/Fps.h"
#include "storage/File.h"

namespace corvane::bench {

// Makes the folder `name` under the temporary folder the data folder of a UTF-8 game that boots
// main.iet, and returns it; the benchmark writes main.iet there and removes the folder.
inline std::filesystem::path UseGameFolder(const char* name) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder);
    storage::SetDataFolder(folder.string());
    storage::SetCharset(2);
    CDynamicVariables::Instance().SetString("ini.Boot", "main.iet");
    CDynamicVariables::Instance().SetString("ini.Charset", "utf-8");
    return folder;
}

class CNoKeys : public IInputSource {
public:
    bool IsKeyDown(int) const override { return false; }
    void EndSample() override {}
    void GetCursor(int& x, int& y) const override { x = y = 0; }
    void GetClientSize(int& width, int& height) const override { width = height = 0; }
    bool IsForeground() const override { return true; }
    void MoveCursor(int, int) override {}
};

class CSetClock : public IClock {
public:
    std::uint32_t now = 1000;
    std::uint32_t NowMs() override { return now; }
    void SleepMs(std::uint32_t) override {}
};

// Boots the engine (timing paused) and turns command skip on; true, with the benchmark marked
// failed, when the script does not load.
inline bool BootSkipping(CCorvane& engine, benchmark::State& state) {
    state.PauseTiming();
    if (engine.Boot()) {
        state.SkipWithError("the generated script does not load");
        return true;
    }
    engine.SetCommandSkip(true, true);
    return false;
}

}  // namespace corvane::bench
