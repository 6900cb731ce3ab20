// Helpers shared by the fuzz targets of fuzz/. Each target is one file that defines
// LLVMFuzzerTestOneInput (and, when it needs set-up, LLVMFuzzerInitialize); it is built twice: as
// a libFuzzer program by the clang fuzz build, and as a replay program under the normal test
// build (support/ReplayDriver.cpp), so both call the same entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/ImageLoaders.h"
#include "graphics/Surface.h"
#include "storage/File.h"

namespace corvane::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at its first NUL byte into two parts; without one, the first part is empty and
// the whole input is the second, so that plain text inputs reach the part that matters most.
inline std::pair<std::string_view, std::string_view> SplitAtNul(std::string_view input) {
    const std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos) return {{}, input};
    return {input.substr(0, nul), input.substr(nul + 1)};
}

// Takes one byte off the front of the input to choose between `count` variants (0 when empty).
inline int TakeChoice(std::string_view& input, int count) {
    if (input.empty()) return 0;
    const int choice = static_cast<unsigned char>(input.front()) % count;
    input.remove_prefix(1);
    return choice;
}

// A folder of the process's own below the system's temporary folder, made empty on first use
// and removed at exit; targets that must hand files to the engine by name write them here.
class CScratchFolder {
public:
    explicit CScratchFolder(const std::string& name) {
        m_path = std::filesystem::temp_directory_path() /
                 ("corvane-fuzz-" + name + "-" + std::to_string(std::random_device{}()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~CScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

    // Empties the folder.
    void Clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            std::filesystem::remove_all(entry.path());
    }
    // Writes `bytes` as the file `name` inside the folder.
    void Write(const std::string& name, std::string_view bytes) const {
        std::ofstream out(m_path / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path m_path;
};

// A file held in memory under one name, for readers that open files through a CFileFactory.
// Reads and seeks stay inside the bytes, as CFile's contract says.
class CMemoryFile : public CFile {
public:
    CMemoryFile(std::string name, std::shared_ptr<const std::vector<std::uint8_t>> bytes)
        : m_fileName(std::move(name)), m_bytes(std::move(bytes)) {}

    std::shared_ptr<CFile> Clone(bool withState) const override {
        auto copy = std::make_shared<CMemoryFile>(m_fileName, m_bytes);
        if (withState) {
            copy->m_open = m_open;
            copy->m_at = m_at;
        }
        return copy;
    }
    bool Open(const std::string& path) override {
        m_open = path == m_fileName;
        m_at = 0;
        return !m_open;
    }
    std::size_t Read(void* buffer, std::size_t count) override {
        if (!m_open) return 0;
        const std::size_t left = m_bytes->size() - m_at;
        if (count > left) count = left;
        std::copy_n(m_bytes->data() + m_at, count, static_cast<std::uint8_t*>(buffer));
        m_at += count;
        return count;
    }
    int Seek(std::int64_t offset, int origin) override {
        if (!m_open || origin < 0 || origin > 2) return -1;
        const std::int64_t size = Size();
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? Tell() : size;
        if (offset > size - base || base + offset < 0) return -1;
        m_at = static_cast<std::size_t>(base + offset);
        return 0;
    }
    std::int64_t Tell() override { return m_open ? static_cast<std::int64_t>(m_at) : -1; }
    std::int64_t Size() override {
        return m_open ? static_cast<std::int64_t>(m_bytes->size()) : -1;
    }
    int Close() override {
        if (!m_open) return -1;
        m_open = false;
        return 0;
    }

private:
    std::string m_fileName;
    std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
    bool m_open = false;
    std::size_t m_at = 0;
};

// Makes CMemoryFile objects that all see the same named bytes.
class CMemoryFileFactory : public CFileFactory {
public:
    CMemoryFileFactory(std::string name, std::vector<std::uint8_t> bytes)
        : m_name(std::move(name)),
          m_bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}
    std::shared_ptr<CFile> Create() const override {
        return std::make_shared<CMemoryFile>(m_name, m_bytes);
    }

private:
    std::string m_name;
    std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
};

// Decodes an image with `loader`; a decoded surface must be at least 1 x 1 and hold every byte
// its pitch promises on every line (AddressSanitizer checks the reads). Returns true on failure.
inline bool DecodeAndTouch(IImageLoader& loader, const std::uint8_t* data, std::size_t size,
                           CSurface& surface) {
    if (loader.LoadMemory(surface, data, size)) return true;
    if (surface.GetWidth() < 1 || surface.GetHeight() < 1) std::abort();
    unsigned sum = 0;
    for (int y = 0; y < surface.GetHeight(); ++y) {
        const std::uint8_t* line = surface.GetLine(y);
        if (line == nullptr) std::abort();
        sum += line[0] + line[surface.GetPitch() - 1];
    }
    return sum == 0xFFFFFFFF;  // keeps the reads
}

}  // namespace corvane::fuzz
