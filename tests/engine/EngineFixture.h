// An engine over a fresh data folder per test, with a hand-driven clock and keyboard, the log
// captured line by line, and a `mark` tag that records its `id` parameter with the frame number.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Corvane.h"
#include "input/Input.h"
#include "shell/DynamicVariables.h"
#include "storage/File.h"

namespace corvane::testing_engine {

class CKeySource : public IInputSource {
public:
    std::set<int> down;
    int cursorX = -1, cursorY = -1;
    bool IsKeyDown(int code) const override { return down.count(code) != 0; }
    void EndSample() override {}
    void GetCursor(int& x, int& y) const override { x = y = 0; }
    void GetClientSize(int& width, int& height) const override {
        width = 800;
        height = 600;
    }
    bool IsForeground() const override { return true; }
    void MoveCursor(int x, int y) override {
        cursorX = x;
        cursorY = y;
    }
};

class CManualClock : public IClock {
public:
    std::uint32_t now = 1000;
    std::uint32_t NowMs() override { return now; }
    void SleepMs(std::uint32_t) override {}
};

class CCaptureSink : public ILogSink {
public:
    std::vector<std::string> lines;
    void Write(int, std::string_view line) override { lines.emplace_back(line); }
};

// Makes an empty data folder for the running test under `area`, points storage at it and fills
// the start-up dictionary with the settings of a small UTF-8 game booting main.iet.
inline std::filesystem::path PrepareGameFolder(const std::string& area) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / area /
        (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    storage::SetDataFolder(folder.string());
    storage::SetPrimaryPackPath("");
    storage::SetCharset(2);
    storage::Reset();
    CDynamicVariables::Destroy();
    CDynamicVariables& settings = CDynamicVariables::Instance();
    settings.SetString("ini.Boot", "main.iet");
    settings.SetString("ini.Charset", "UTF-8");
    settings.SetInt("ini.DebugMode", 1);
    settings.SetInt("ini.DebugLevel", 2);
    return folder;
}

class EngineTest : public ::testing::Test {
protected:
    static constexpr int VK_LBUTTON = 1;
    static constexpr int VK_RBUTTON = 2;
    static constexpr int VK_A = 65;

    void SetUp() override {
        m_folder = PrepareGameFolder("corvane_engine");
        m_input = std::make_unique<CInput>(m_keys);
        MakeEngine();
    }

    // A new engine with nothing loaded (an engine keeps its scripts across boots), and the
    // records of earlier runs cleared.
    void MakeEngine() {
        m_engine.reset();
        m_engine = std::make_unique<CCorvane>(*m_input, m_clock);
        m_engine->Log().SetConsole(m_log);
        m_engine->SetBlockCapForTests(100000);
        m_engine->RegisterTag("mark", [this](CCorvane&, const CScriptBlock& block, bool) {
            marks.push_back(block.GetParam("id"));
            markFrames.push_back(frame);
        });
        marks.clear();
        markFrames.clear();
        m_log->lines.clear();
        frame = 0;
    }

    void TearDown() override {
        m_engine.reset();
        storage::SetDataFolder("");
        storage::Reset();
        CDynamicVariables::Destroy();
    }

    // Writes a file (path with `/`) under the data folder.
    void Put(const std::string& relative, const std::string& text) {
        const std::filesystem::path path = m_folder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Boots with `main` as the boot script; fails the test when booting fails.
    void BootWith(const std::string& main) {
        Put("main.iet", main);
        ASSERT_FALSE(m_engine->Boot());
    }

    // One frame: `keys` held during it, the clock advanced by `ms` first.
    void Frame(std::set<int> keys = {}, std::uint32_t ms = 16) {
        m_clock.now += ms;
        m_keys.down = std::move(keys);
        m_input->Update(m_clock.now);
        ++frame;
        m_engine->Step(m_clock.now);
    }
    // A click: the left button held for one frame, then released.
    void Click() {
        Frame({VK_LBUTTON});
        Frame();
    }

    CCorvane& Engine() { return *m_engine; }
    const std::vector<std::string>& LogLines() const { return m_log->lines; }
    bool Logged(const std::string& line) const {
        for (const std::string& l : m_log->lines) {
            if (l == line) return true;
        }
        return false;
    }

    std::vector<std::string> marks;
    std::vector<int> markFrames;
    int frame = 0;
    CManualClock m_clock;
    CKeySource m_keys;
    std::filesystem::path m_folder;
    std::unique_ptr<CInput> m_input;
    std::shared_ptr<CCaptureSink> m_log = std::make_shared<CCaptureSink>();
    std::unique_ptr<CCorvane> m_engine;
};

}  // namespace corvane::testing_engine
