// Helpers for storage tests: a fresh data folder per test and hand-built archive bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/File.h"

namespace corvane::testing_storage {

using Bytes = std::vector<std::uint8_t>;

inline Bytes U32(std::uint32_t value) {
    return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
            std::uint8_t(value >> 24)};
}

inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A u32 length, then the bytes.
inline Bytes Counted(const std::string& text) {
    Bytes out = U32(std::uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The pack key as the build setting gives it, parsed independently of the engine.
inline Bytes KeyFromSetting() {
    const std::string hex = CORVANE_PACK_KEY;
    Bytes key;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        key.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return key;
}

// Each test gets an empty data folder of its own, and storage starts from scratch in it.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::path(::testing::TempDir()) / "corvane_storage" /
                   (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        storage::SetDataFolder(m_folder.string());
        storage::SetPrimaryPackPath("");
        storage::SetCharset(0);
        storage::Reset();
    }
    void TearDown() override { storage::SetDataFolder(""); }

    // Writes `bytes` to `relative` (with `/`) under the data folder.
    std::string Put(const std::string& relative, const Bytes& bytes) {
        const std::filesystem::path path = m_folder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    static std::string ReadAll(CFile& file) {
        std::vector<std::uint8_t> bytes;
        EXPECT_FALSE(file.ReadAll(bytes)) << file.GetName();
        return std::string(bytes.begin(), bytes.end());
    }

    // Opens `name` through the engine's search and returns its bytes; "<missing>" when absent.
    static std::string Contents(const std::string& name) {
        CCorvanePackFile file;
        if (file.Open(name)) return "<missing>";
        return ReadAll(file);
    }

    std::filesystem::path m_folder;
};

}  // namespace corvane::testing_storage
