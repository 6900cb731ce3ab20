// Bounds on decoded images. A compressed file of a few bytes can describe an image of gigabytes,
// so every decoder checks the size its header gives against limits like these before it
// allocates anything for the pixels, and the surface cache bounds what all held images take.
#pragma once

#include <cstdint>

#include "graphics/Surface.h"

namespace corvane {

// The longest side of any decoded image (also the usual largest GPU texture).
constexpr std::int64_t MAX_IMAGE_SIDE = 16384;
// The pixel bytes of one decoded image (bytes per pixel x width x height): 8192 x 8192 at 32
// bits, or 16384 x 16384 at 8 bits.
constexpr std::int64_t MAX_IMAGE_BYTES = std::int64_t{256} << 20;
// The surface cache's budget for the bytes of every image it holds, in use or kept for reuse,
// unless SURFACE_CACHE_SIZE asks for more: 64 full-HD screens' worth of 32-bit images.
constexpr std::int64_t MAX_HELD_IMAGE_BYTES = std::int64_t{512} << 20;

// A progressive JPEG may hold any number of scans, each of which can cost a pass over the whole
// image for a few bytes of file; real images have about ten. libjpeg-turbo's fuzzers stop at 100.
constexpr int MAX_JPEG_SCANS = 100;
// What libjpeg's whole-image buffers may take (progressive and multi-scan files keep every
// coefficient, two bytes a sample); beyond it the decode fails instead of allocating.
constexpr std::int64_t MAX_JPEG_WORK_BYTES = MAX_IMAGE_BYTES;

// The bounds one load checks headers against.
struct CImageLimits {
    std::int64_t maxSide = MAX_IMAGE_SIDE;
    std::int64_t maxBytes = MAX_IMAGE_BYTES;

    // Whether an image of this size and format stays inside the limits (false for sizes below 0).
    bool Admits(std::int64_t width, std::int64_t height, ISurface::PIXEL_BITS bits) const {
        if (width < 0 || height < 0 || width > maxSide || height > maxSide) return false;
        return width * height * BytesPerPixel(bits) <= maxBytes;
    }
};

// An image a load refused for its size: the size its header gave, in the format it would have
// had. Empty (0 x 0) when nothing was refused.
struct CImageRefusal {
    std::int64_t width = 0;
    std::int64_t height = 0;
    ISurface::PIXEL_BITS bits = ISurface::PIXEL_BITS_32;

    bool IsEmpty() const { return width == 0 && height == 0; }
    std::int64_t Bytes() const { return width * height * BytesPerPixel(bits); }
};

}  // namespace corvane
