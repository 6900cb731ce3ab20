// Image files made at test time with libpng and libjpeg, and Photoshop documents by bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Surface.h"

namespace corvane::test {

using Bytes = std::vector<std::uint8_t>;

struct CPngLayout {
    int width = 0;
    int height = 0;
    int colourType = 0;  // PNG_COLOR_TYPE_*
    int depth = 8;
    bool interlaced = false;
    Bytes palette;       // RGB triples for palette images
    Bytes transparency;  // tRNS entries: per palette index, or one 16-bit sample per channel
    Bytes samples;       // packed rows as the file stores them (big-endian 16-bit samples)
};

Bytes WritePng(const CPngLayout& layout);

// How a JPEG is coded: baseline; progressive by libjpeg's usual script (about ten scans); or
// progressive with a scan for each AC coefficient of each component (190 scans in colour).
enum class JPEG_CODING { BASELINE, PROGRESSIVE, SCAN_PER_COEFFICIENT };

// components 1 (grey) or 3 (RGB); samples are width x height x components bytes.
Bytes WriteJpeg(int width, int height, int components, const Bytes& samples, int quality = 100,
                JPEG_CODING coding = JPEG_CODING::BASELINE);

// A PSD: header fields, the three skipped sections, compression and the image data.
struct CPsdLayout {
    std::uint16_t version = 1;
    std::uint16_t channels = 4;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t depth = 8;
    std::uint16_t mode = 3;
    std::uint16_t compression = 0;
    Bytes image;  // planes as stored (raw planes, or the row-count table then packed rows)
};

Bytes WritePsd(const CPsdLayout& layout);

// The surface's pixels, row after row, read between Lock and Unlock.
Bytes SurfaceBytes(ISurface& surface);

}  // namespace corvane::test
