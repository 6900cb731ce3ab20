// Surfaces: rectangles of pixels in one of three formats. Rows run top to bottom; a 32-bit pixel
// value handed to or returned by an operation is the little-endian word 0xAARRGGBB with straight
// alpha. Every surface carries a content version that each write operation advances, so that
// prepared or uploaded copies elsewhere can tell when they are stale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "graphics/Geometry.h"

namespace corvane {

// Usage flags given to Create.
enum SURFACE_USAGE : int {
    SURFACE_RENDER_TARGET = 1,  // the GPU draws into it; only GPU surfaces give it a meaning
};

class ISurface : public ISize {
public:
    enum PIXEL_BITS : int {
        PIXEL_BITS_8 = 0,   // one byte: an alpha mask, a grey image or an alpha-only texture
        PIXEL_BITS_24 = 1,  // blue, green, red, unused; drawn opaque
        PIXEL_BITS_32 = 2,  // blue, green, red, straight alpha
    };

    // Sizes the surface anew with zeroed pixels. Returns true on failure: an unknown format, a
    // negative size, a byte count beyond INT_MAX or no memory; the surface then has no pixels.
    virtual bool Create(int width, int height, PIXEL_BITS bits, int usage) = 0;
    virtual PIXEL_BITS GetPixelBits() const = 0;
    virtual int GetBytesPerPixel() const = 0;
    virtual int GetPitch() const = 0;
    // Bytes per pixel times width times height, whatever the storage really takes.
    virtual int GetByteSize() const = 0;
    // Makes the pixels addressable; Unlock ends that and counts as a write.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Address of row y, or null when the surface has no addressable pixels or y is outside it.
    virtual std::uint8_t* GetLine(int y) = 0;
    // The 1 or 4 bytes at the point widened to 32 bits; 0xFFFFFFFF when the row has no address
    // or the point lies outside the surface.
    virtual std::uint32_t GetPixel(CPoint point) = 0;
    // Every pixel gets the value (an 8-bit pixel its low byte).
    virtual void Fill(std::uint32_t value) = 0;
    // Every byte of every row becomes 0.
    virtual void Clear() = 0;
    // Producers call this after writing pixels through GetLine.
    virtual void ContentWritten() = 0;
    // Called before the surface is given to a layer.
    virtual void BeforeAttach() = 0;
    // Advanced by Create, Unlock, Fill, Clear and ContentWritten; never goes back.
    virtual std::uint64_t GetContentVersion() const = 0;
};

int BytesPerPixel(ISurface::PIXEL_BITS bits);

// A surface whose pixels live in one packed array in system memory (pitch = bytes per pixel x
// width). A new surface is 32-bit, 0 x 0, without pixels.
class CSurface : public ISurface {
public:
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    bool Create(int width, int height, PIXEL_BITS bits, int usage) override;
    PIXEL_BITS GetPixelBits() const override { return m_bits; }
    int GetBytesPerPixel() const override { return BytesPerPixel(m_bits); }
    int GetPitch() const override { return GetBytesPerPixel() * m_width; }
    int GetByteSize() const override { return GetBytesPerPixel() * m_width * m_height; }
    void Lock() override {}
    void Unlock() override { ++m_version; }
    std::uint8_t* GetLine(int y) override;
    std::uint32_t GetPixel(CPoint point) override;
    void Fill(std::uint32_t value) override;
    void Clear() override;
    void ContentWritten() override { ++m_version; }
    void BeforeAttach() override {}
    std::uint64_t GetContentVersion() const override { return m_version; }

protected:
    struct CFreeDeleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    // Drops the pixels and sizes the surface; true on failure, as Create.
    bool Allocate(int width, int height, PIXEL_BITS bits, int usage, bool withPixels);
    int GetUsage() const { return m_usage; }
    void AdvanceVersion() { ++m_version; }

private:
    std::unique_ptr<std::uint8_t, CFreeDeleter> m_pixels;
    int m_width = 0;
    int m_height = 0;
    PIXEL_BITS m_bits = PIXEL_BITS_32;
    int m_usage = 0;
    std::uint64_t m_version = 0;
};

}  // namespace corvane
