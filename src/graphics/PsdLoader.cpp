#include "graphics/PsdLoader.h"

#include <algorithm>
#include <cstring>

namespace corvane {
namespace {

// A big-endian reader that never passes the end: a read past it marks the reader failed.
class CReader {
public:
    CReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint32_t Read(int bytes) {
        if (Remaining() < std::size_t(bytes)) {
            m_failed = true;
            m_position = m_size;
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = (value << 8) | m_data[m_position++];
        return value;
    }
    void Skip(std::size_t bytes) {
        if (Remaining() < bytes) m_failed = true;
        m_position += std::min(bytes, Remaining());
    }
    std::size_t Remaining() const { return m_size - m_position; }
    const std::uint8_t* Here() const { return m_data + m_position; }
    bool Failed() const { return m_failed; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    bool m_failed = false;
};

struct CPsdHeader {
    int channels = 0;
    int width = 0;
    int height = 0;
    int compression = 0;
};

// Reads and checks every field up to the image data; true on failure.
bool ReadHeader(CReader& reader, CPsdHeader& header) {
    if (reader.Read(4) != 0x38425053) return true;  // "8BPS"
    const std::uint32_t version = reader.Read(2);
    reader.Skip(6);
    header.channels = int(reader.Read(2));
    const std::uint32_t height = reader.Read(4);
    const std::uint32_t width = reader.Read(4);
    const std::uint32_t depth = reader.Read(2);
    const std::uint32_t mode = reader.Read(2);
    for (int section = 0; section < 3; ++section) reader.Skip(reader.Read(4));
    header.compression = int(reader.Read(2));
    // Version 2 documents have 8-byte section lengths; they are not read.
    if (reader.Failed() || version != 1 || depth != 8 || mode != 3) return true;
    if (header.channels != 3 && header.channels != 4) return true;
    if (header.compression != 0 && header.compression != 1) return true;
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return true;
    header.width = int(width);
    header.height = int(height);
    return false;
}

// Byte n of each 4-byte pixel that plane n (red, green, blue, alpha) lands in.
constexpr int kPlaneByte[4] = {2, 1, 0, 3};

// The fewest bytes a PackBits row of `width` pixels takes: a header byte and one value for each
// run of up to 128 pixels.
std::size_t SmallestPackedRow(int width) {
    return 2 * ((std::size_t(width) + 127) / 128);
}

// True when the image data cannot be what the header and the run-length table say: shorter
// than the raw planes; a row table that runs past the file; or packed rows too few bytes to
// describe the image even at PackBits' best ratio (rows may end early, but not all of them).
// Checked before the surface is made, so that a short file cannot make a large surface.
bool DataMissing(const CReader& reader, const CPsdHeader& header) {
    if (header.compression == 0) {
        const std::size_t plane = std::size_t(header.width) * header.height;
        return reader.Remaining() / header.channels < plane;
    }
    const std::size_t rows = std::size_t(header.channels) * header.height;
    if (reader.Remaining() / 2 < rows) return true;
    const std::uint8_t* table = reader.Here();
    std::size_t total = 0;
    for (std::size_t i = 0; i < rows; ++i)
        total += std::size_t(table[2 * i]) << 8 | table[2 * i + 1];
    return total > reader.Remaining() - rows * 2 || total < rows * SmallestPackedRow(header.width);
}

void ReadRawPlanes(const CReader& reader, const CPsdHeader& header, ISurface& surface) {
    const std::size_t plane = std::size_t(header.width) * header.height;
    for (int n = 0; n < header.channels; ++n) {
        const std::uint8_t* source = reader.Here() + n * plane;
        for (int y = 0; y < header.height; ++y) {
            std::uint8_t* row = surface.GetLine(y) + kPlaneByte[n];
            const std::uint8_t* in = source + std::size_t(y) * header.width;
            for (int x = 0; x < header.width; ++x) row[x * 4] = in[x];
        }
    }
}

// One PackBits row of `count` bytes into every fourth byte of `row`; runs that would pass the
// row's end are cut there.
void UnpackRow(const std::uint8_t* in, std::size_t count, std::uint8_t* row, int width) {
    std::size_t used = 0;
    int x = 0;
    while (used < count && x < width) {
        const std::uint8_t head = in[used++];
        if (head < 128) {
            const std::size_t literal = std::min<std::size_t>(head + 1, count - used);
            for (std::size_t i = 0; i < literal && x < width; ++i) row[4 * x++] = in[used + i];
            used += literal;
        } else {
            if (used >= count) break;
            const std::uint8_t value = in[used++];
            for (int i = 0; i < 257 - head && x < width; ++i) row[4 * x++] = value;
        }
    }
}

void ReadPackedPlanes(const CReader& reader, const CPsdHeader& header, ISurface& surface) {
    const std::size_t rows = std::size_t(header.channels) * header.height;
    const std::uint8_t* table = reader.Here();
    std::size_t offset = rows * 2;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t count = std::size_t(table[2 * i]) << 8 | table[2 * i + 1];
        const int n = int(i / header.height);
        const int y = int(i % header.height);
        UnpackRow(reader.Here() + offset, count, surface.GetLine(y) + kPlaneByte[n], header.width);
        offset += count;
    }
}

// Un-mattes the colours and makes the image opaque when its alpha plane is missing or empty.
void FinishAlpha(const CPsdHeader& header, ISurface& surface, bool unmatte) {
    bool anyAlpha = false;
    for (int y = 0; y < header.height && header.channels == 4; ++y) {
        std::uint8_t* pixel = surface.GetLine(y);
        for (int x = 0; x < header.width; ++x, pixel += 4) {
            const std::uint8_t a = pixel[3];
            anyAlpha = anyAlpha || a != 0;
            if (!unmatte || a == 0 || a == 255) continue;
            for (int c = 0; c < 3; ++c) pixel[c] = CPsdLoader::Unmatte(pixel[c], a);
        }
    }
    if (anyAlpha) return;
    for (int y = 0; y < header.height; ++y) {
        std::uint8_t* pixel = surface.GetLine(y);
        for (int x = 0; x < header.width; ++x) pixel[4 * x + 3] = 255;
    }
}

}  // namespace

void CPsdLoader::GetExtensions(std::vector<std::string>& extensions) const {
    extensions = {"psd", "PSD"};
}

std::uint8_t CPsdLoader::Unmatte(std::uint8_t colour, std::uint8_t alpha) {
    const int value = ((int(colour) - 255) * 256) / int(alpha) + 255;
    return std::uint8_t(std::clamp(value, 0, 255));
}

bool CPsdLoader::LoadMemory(ISurface& surface, const std::uint8_t* data, std::size_t size) {
    ForgetRefusal();
    if (!data) return true;
    CReader reader(data, size);
    CPsdHeader header;
    if (ReadHeader(reader, header)) return true;
    const ISurface::PIXEL_BITS bits =
        header.channels == 3 ? ISurface::PIXEL_BITS_24 : ISurface::PIXEL_BITS_32;
    if (Refuses(header.width, header.height, bits) || DataMissing(reader, header) ||
        surface.Create(header.width, header.height, bits, 0)) {
        return true;
    }
    surface.Lock();
    for (int y = 0; y < header.height; ++y) {
        if (!surface.GetLine(y)) {
            surface.Unlock();
            return true;
        }
    }
    if (header.compression == 0) {
        ReadRawPlanes(reader, header, surface);
    } else {
        ReadPackedPlanes(reader, header, surface);
    }
    FinishAlpha(header, surface, m_unmatte);
    surface.ContentWritten();
    surface.Unlock();
    return false;
}

}  // namespace corvane
