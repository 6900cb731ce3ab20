// The merged image of a Photoshop document: RGB mode, 8 bits, 3 or 4 channels, raw or
// run-length (PackBits) data. Every length, count and run is checked against the data, and
// run-length data too short to describe the whole image fails the document, so that the decoded
// size stays bounded by the file's; large documents (version 2) and other modes, depths or
// compressions fail. The merged image of a
// 4-channel document is stored blended against white, so colours are un-matted; a document
// whose alpha plane is empty is shown opaque.
#pragma once

#include "graphics/ImageLoaders.h"

namespace corvane {

class CPsdLoader : public IImageLoader {
public:
    void GetExtensions(std::vector<std::string>& extensions) const override;
    bool LoadMemory(ISurface& surface, const std::uint8_t* data, std::size_t size) override;

    // A colour byte of a pixel with alpha 1..254 taken back from its white-matted value.
    static std::uint8_t Unmatte(std::uint8_t colour, std::uint8_t alpha);

private:
    bool m_unmatte = true;
};

}  // namespace corvane
