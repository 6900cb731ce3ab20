// An engine with an off-screen display, message layers drawn in a box font (a character is a
// 24 x 24 cell) and the save manager over a save folder of its own, in a fresh game folder per
// test. Two stand-in sound tags record themselves as the sound tags do: `bgm` as the music and
// `se id=...` as an effect (`sestop id=...` removes it); every run of them is noted with its
// restoring flag.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/Display.h"
#include "display/LayerTags.h"
#include "engine/EngineFixture.h"
#include "save/SaveData.h"
#include "text/MessageLayers.h"
#include "text/TextTestSupport.h"

namespace corvane::testing_save {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class SaveTest : public testing_engine::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_saveFolder = m_folder / "save";
        std::filesystem::create_directories(m_saveFolder);
        CDynamicVariables::Instance().SetString("SaveDataPath", m_saveFolder.string());
        Install();
    }

    void Install() {
        CFontRenderer::ResetCaches();
        m_display = InstallDisplay(Engine(), nullptr);
        m_layers = testing_text::InstallBoxFontMessageLayers(Engine(), m_display);
        m_save = InstallSaveData(Engine(), m_display, m_layers);
        const auto sound = [this](const std::string& channel, bool remove) {
            return [this, channel, remove](CCorvane& engine, const CScriptBlock& block,
                                           bool restoring) {
                const std::string id = channel == "id" ? block.GetParam("id") : channel;
                sounds.push_back(block.GetName() + ":" + id + (restoring ? ":restoring" : ""));
                if (restoring) return;
                if (remove) {
                    engine.Services().soundRecords->Remove(id);
                } else {
                    engine.Services().soundRecords->Record(id, block);
                }
            };
        };
        Engine().RegisterTag("bgm", sound("", false));
        Engine().RegisterTag("se", sound("id", false));
        Engine().RegisterTag("sestop", sound("id", true));
    }

    // A new engine booted with `main`, run until it waits.
    void Run(const std::string& main) {
        MakeEngine();
        Install();
        sounds.clear();
        BootWith(main);
        Frame();
        Frame();
    }

    Bytes SaveFile(const std::string& name) const { return ReadBytes(m_saveFolder / name); }
    void PutSaveFile(const std::string& name, const Bytes& bytes) const {
        WriteBytes(m_saveFolder / name, bytes);
    }
    std::string Var(const std::string& name) { return Engine().Variables().GetString(name); }
    std::string PageText() { return testing_text::PageText(*m_layers); }
    // Where the script stands: "file:index:status".
    std::string Position() {
        const CCorvane::CCaret& caret = Engine().Caret();
        return caret.file + ":" + std::to_string(caret.index) + ":" +
               std::to_string(int(caret.status));
    }

    std::vector<std::string> sounds;
    std::filesystem::path m_saveFolder;
    std::shared_ptr<CDisplay> m_display;
    std::shared_ptr<CMessageLayers> m_layers;
    std::shared_ptr<CSaveData> m_save;
};

}  // namespace corvane::testing_save
