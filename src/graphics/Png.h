// PNG through libpng. Grey images (without a transparency chunk) decode to one byte per pixel;
// RGB, and palettes without transparency, to blue-green-red with a filler byte of 255; any image
// with an alpha channel or a transparency chunk to blue-green-red-alpha. 16-bit samples are
// stripped to 8 bits and interlaced images come out whole. libpng errors become failure results.
#pragma once

#include "graphics/ImageLoaders.h"

namespace corvane {

class CPng : public IImageLoader {
public:
    void GetExtensions(std::vector<std::string>& extensions) const override;
    bool LoadMemory(ISurface& surface, const std::uint8_t* data, std::size_t size) override;
    // Appends the surface as an 8-bit PNG (grey, RGB or RGB with alpha by its format) with the
    // None row filter and zlib level `level` (-1 for zlib's default). True on failure, with
    // `out` restored to its former size.
    bool Encode(ISurface& surface, std::vector<std::uint8_t>& out, int level);
};

}  // namespace corvane
