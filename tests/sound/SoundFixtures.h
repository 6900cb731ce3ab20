// Sound fixtures the tests make themselves: WAV files whose every sample holds one value, so that
// what the mixer outputs can be predicted exactly, and a data folder per test for the loaders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../engine/EngineFixture.h"
#include "sound/Sound.h"
#include "storage/File.h"

namespace corvane::test_sound {

// `frames` sample frames with every sample `value` (8-bit: the unsigned byte; 16-bit: signed).
inline std::vector<std::uint8_t> ConstantPcm(const CAudioFormat& format, int value, int frames) {
    std::vector<std::uint8_t> pcm;
    for (int i = 0; i < frames * format.channels; ++i) {
        pcm.push_back(std::uint8_t(value));
        if (format.bits == 16) pcm.push_back(std::uint8_t(value >> 8));
    }
    return pcm;
}

inline std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::string ConstantWave(const CAudioFormat& format, int value, int frames) {
    const std::vector<std::uint8_t> pcm = ConstantPcm(format, value, frames);
    return AsText(MakeWaveFile(format, pcm.data(), pcm.size()));
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The demo's sounds, made by corvane-demoart: real Ogg Vorbis files for the decoder.
inline const std::filesystem::path DEMO =
    std::filesystem::path(CORVANE_SOURCE_DIR) / "examples/demo";

// A fresh data folder for the storage layer per test.
class SoundFolderTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = testing_engine::PrepareGameFolder("corvane_sound"); }
    void TearDown() override {
        storage::SetDataFolder("");
        storage::Reset();
        CDynamicVariables::Destroy();
    }
    void Put(const std::string& name, const std::string& bytes) {
        WriteFile(m_folder / name, bytes);
    }

    std::filesystem::path m_folder;
};

}  // namespace corvane::test_sound
