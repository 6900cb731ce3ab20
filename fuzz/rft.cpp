// Pre-rendered `.rft` fonts: the input is the file FACE_24.rft, selected in both character sets,
// plain and with every style whose drawing reads the font's own band sizes (underline,
// strikeout, shadow, outline), and a set of characters rendered into atlas cells: blanks, codes
// at the ends of the code ranges, and codes past them.
#include "graphics/ImageLoaders.h"
#include "support/FuzzSupport.h"
#include "text/FontRenderer.h"
#include "text/RenderedFont.h"

using namespace corvane;

namespace {

class CPlainSurfaces : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> CreateSurface() override { return std::make_shared<CSurface>(); }
};

constexpr std::uint32_t CODES[] = {0x20,   0x21,   0x41,   0x42,   0x7E,   0x7F,
                                   0xA1,   0xDF,   0x3000, 0x3042, 0x8140, 0x82A0,
                                   0x9FFC, 0xE040, 0xEAA4, 0xF9FC, 0xFFFF, 0x10000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Glyph cells are cached by face name: each character set selects a face name of its own,
    // so that its cells are drawn from the file, and the caches are emptied once for the input.
    const std::vector<std::uint8_t> bytes(data, data + size);
    auto images = std::make_shared<CImageLoaders>(CImageLoaders::CFileReader{});
    images->AddStandardLoaders();
    for (int encoding : {0, 2}) {
        const std::string face = encoding == 0 ? "S" : "U";
        auto files = std::make_shared<fuzz::CMemoryFileFactory>(face + "_24.rft", bytes);
        CFontRenderer renderer(std::make_shared<CPlainSurfaces>(),
                               {std::make_shared<CRenderedFont>(files, images)});
        renderer.SetEncoding(encoding);
        for (bool styled : {false, true}) {
            if (renderer.SelectFont(face, 128, 24, styled, styled, styled, styled, false)) break;
            renderer.SetShadow(styled);
            renderer.SetOutline(styled);
            for (std::uint32_t code : CODES) renderer.Render(code, 0xFFFFFF, 0x000000, 0x808080);
        }
    }
    CFontRenderer::ResetCaches();
    CRenderedFontFile::ForgetFiles();
    return 0;
}
