/*
 * Packed system-memory surfaces. Allocate empties the surface before checking anything, so a
 * failed Create leaves it 0 x 0 without pixels. Every accessor reaches the bytes through GetLine,
 * which returns null for a surface without pixels.
 */
#include "graphics/Surface.h"

#include <climits>
#include <cstring>

namespace corvane {

int BytesPerPixel(ISurface::PIXEL_BITS bits) {
    // 24-bit pixels take 4 bytes too, so only 8-bit surfaces differ.
    return bits == ISurface::PIXEL_BITS_8 ? 1 : 4;
}

bool CSurface::Allocate(int width, int height, PIXEL_BITS bits, int usage, bool withPixels) {
    m_pixels.reset();
    m_width = 0;
    m_height = 0;
    ++m_version;
    if (bits != PIXEL_BITS_8 && bits != PIXEL_BITS_24 && bits != PIXEL_BITS_32) return true;
    if (width < 0 || height < 0) return true;
    // The byte count must fit an int: GetByteSize and the cache budget count in ints.
    const long long pixels = static_cast<long long>(width) * height;
    // For 32 bits the cap is INT_MAX / 4 = 536870911 pixels: 23170 x 23170 (536848900) passes,
    // 23171 x 23171 (536895241) fails.
    if (pixels > INT_MAX / BytesPerPixel(bits)) return true;
    const long long bytes = pixels * BytesPerPixel(bits);
    // A zero width or height succeeds with no pixels, so GetLine returns null for that surface.
    if (withPixels && bytes > 0) {
        // calloc: new surfaces are zero-filled, and large blocks come zeroed from the system
        // without being touched.
        m_pixels.reset(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1)));
        if (!m_pixels) return true;
    }
    m_width = width;
    m_height = height;
    m_bits = bits;
    m_usage = usage;
    return false;
}

bool CSurface::Create(int width, int height, PIXEL_BITS bits, int usage) {
    return Allocate(width, height, bits, usage, true);
}

std::uint8_t* CSurface::GetLine(int y) {
    if (!m_pixels || y < 0 || y >= m_height) return nullptr;
    return m_pixels.get() + static_cast<std::size_t>(y) * GetPitch();
}

std::uint32_t CSurface::GetPixel(CPoint point) {
    const std::uint8_t* row = GetLine(point.y);
    if (!row || point.x < 0 || point.x >= GetWidth()) return 0xFFFFFFFFu;
    if (GetBytesPerPixel() == 1) return row[point.x];
    std::uint32_t value;
    // memcpy reads the word without an aligned load, in the machine's byte order.
    std::memcpy(&value, row + point.x * 4, 4);
    return value;
}

void CSurface::Fill(std::uint32_t value) {
    ++m_version;
    // The version advances even when there are no pixels to write.
    if (!GetLine(0)) return;
    for (int y = 0; y < GetHeight(); ++y) {
        std::uint8_t* row = GetLine(y);
        if (GetBytesPerPixel() == 1) {
            std::memset(row, static_cast<std::uint8_t>(value), GetWidth());
            continue;
        }
        for (int x = 0; x < GetWidth(); ++x) std::memcpy(row + x * 4, &value, 4);
    }
}

void CSurface::Clear() {
    ++m_version;
    if (!GetLine(0)) return;
    // Whole pitch rows are zeroed, including the unused byte of 24-bit pixels.
    for (int y = 0; y < GetHeight(); ++y) std::memset(GetLine(y), 0, GetPitch());
}

}  // namespace corvane
