#include "graphics/Mja.h"

#include <algorithm>
#include <cstring>

#include "graphics/Surface.h"
#include "storage/File.h"

namespace corvane {
namespace {

// Reads a 32-bit little-endian value; true when four bytes cannot be read.
bool ReadUint32(CFile& file, std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (file.Read(bytes, 4) != 4) return true;
    value = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
            std::uint32_t(bytes[3]) << 24;
    return false;
}

// Reads exactly `size` bytes at `offset` into `buffer`; true on failure.
bool ReadAt(CFile& file, std::int64_t offset, std::uint32_t size,
            std::vector<std::uint8_t>& buffer) {
    return file.Seek(offset, 0) != 0 || file.Read(buffer.data(), size) != size;
}

}  // namespace

bool CMja::Open(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file, bool loop) {
    m_frames.clear();
    m_fps = 0;
    m_started = false;
    m_shown = -1;
    if (!surface || !file) return true;
    std::uint8_t header[4];
    if (file->Read(header, 4) != 4 || std::memcmp(header, "MJA", 3) != 0) return true;
    m_flags = header[3];
    std::uint32_t fps = 0;
    if (ReadUint32(*file, fps) || fps == 0) return true;
    m_file = std::move(file);
    m_surface = std::move(surface);
    if (ReadIndex()) return true;
    std::uint32_t largestColour = 0, largestAlpha = 0;
    for (const CFrame& frame : m_frames) {
        largestColour = std::max(largestColour, frame.colourSize);
        largestAlpha = std::max(largestAlpha, frame.alphaSize);
    }
    m_colour.assign(largestColour, 0);
    m_alpha.assign(largestAlpha, 0);
    m_loop = loop;
    // A frame that does not decode leaves the surface empty; the movie still plays.
    Decode(0);
    m_fps = fps;
    return false;
}

bool CMja::ReadIndex() {
    const std::int64_t end = m_file->Size();
    for (;;) {
        std::uint32_t colourSize = 0, alphaSize = 0;
        if (ReadUint32(*m_file, colourSize)) break;
        const std::int64_t offset = m_file->Tell();
        std::int64_t next = offset + colourSize;
        if (HasAlpha()) {
            if (next + 4 > end || m_file->Seek(next, 0) != 0 || ReadUint32(*m_file, alphaSize)) {
                break;
            }
            next += 4 + std::int64_t(alphaSize);
        }
        if (next > end || m_file->Seek(next, 0) != 0) break;
        m_frames.push_back({offset, colourSize, alphaSize});
    }
    return m_frames.empty();
}

bool CMja::Decode(std::size_t index) {
    const CFrame& frame = m_frames[index];
    m_shown = std::int64_t(index);
    if (ReadAt(*m_file, frame.offset, frame.colourSize, m_colour)) return true;
    if (!HasAlpha()) {
        return m_jpg.DecodeMemory(*m_surface, m_colour.data(), frame.colourSize, nullptr, 0);
    }
    const std::int64_t alphaOffset = frame.offset + frame.colourSize + 4;
    if (ReadAt(*m_file, alphaOffset, frame.alphaSize, m_alpha)) return true;
    return m_jpg.DecodeMemory(*m_surface, m_colour.data(), frame.colourSize, m_alpha.data(),
                              frame.alphaSize);
}

void CMja::Update() {
    if (m_fps == 0) return;
    const std::uint32_t now = m_clock();
    if (!m_started) {
        m_started = true;
        m_start = now;
        return;
    }
    // Integers throughout: at 30 fps one second is frame 30, which 1000 / 33.33 ms misses.
    const std::uint64_t elapsed = std::uint32_t(now - m_start);
    std::uint64_t index = elapsed * m_fps / 1000;
    const std::uint64_t last = m_frames.size() - 1;
    if (index >= last) {
        if (m_loop) {
            m_start = now;
        } else {
            m_fps = 0;
        }
        index = last;
    }
    // A failed frame leaves the surface as it is; the next one is tried when it is due.
    if (std::int64_t(index) != m_shown) Decode(std::size_t(index));
}

}  // namespace corvane
