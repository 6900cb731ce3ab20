// JPEG through libjpeg, from memory. A colour JPEG decodes to blue-green-red with a fourth byte
// of 255; a grey one to one byte per pixel. Given a separate grey alpha JPEG of the same size,
// the colour image becomes blue-green-red-alpha with the alpha image's values. The alpha image
// is decoded into a buffer that only grows and is kept between calls, so every user that
// decodes frames keeps its own CJpg. libjpeg's fatal errors become failure results, and so do
// image data that ends before the image does and files of more than MAX_JPEG_SCANS scans.
#pragma once

#include <vector>

#include "graphics/ImageLoaders.h"

namespace corvane {

class CJpg : public IImageLoader {
public:
    void GetExtensions(std::vector<std::string>& extensions) const override;
    bool LoadMemory(ISurface& surface, const std::uint8_t* data, std::size_t size) override {
        return DecodeMemory(surface, data, size, nullptr, 0);
    }
    // Fails on a colour image that is neither 3-component nor (without alpha) grey, and when
    // the alpha image's size differs from the colour image's.
    bool DecodeMemory(ISurface& surface, const std::uint8_t* data, std::size_t size,
                      const std::uint8_t* alpha, std::size_t alphaSize);

private:
    std::vector<std::uint8_t> m_alpha;
};

}  // namespace corvane
