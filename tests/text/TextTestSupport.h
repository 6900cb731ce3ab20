// Small font engines and surfaces for the glyph renderer's tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Surface.h"
#include "graphics/SurfaceManager.h"
#include "text/Font.h"
#include "text/FontRenderer.h"
#include "text/MessageLayers.h"

namespace corvane::testing_text {

// Plain system-memory surfaces, counted.
class CMemorySurfaces : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> CreateSurface() override {
        ++made;
        return std::make_shared<CSurface>();
    }
    int made = 0;
};

// An engine whose glyph is a rectangle of ink of one coverage, placed and sized as told. It
// accepts only the face it was made for and counts the glyphs asked of it.
class CBoxFont : public CFont {
public:
    explicit CBoxFont(std::string face = "box") : m_face(std::move(face)) {}

    bool Select(const std::string& face, int, std::uint8_t size, bool, bool, bool) override {
        if (face != m_face) return true;
        m_size = size;
        return false;
    }
    bool GetGlyph(std::uint32_t code, CGlyph& glyph) override {
        ++asked;
        if (code == missingCode) return true;
        const int pitch = bytesPerPixel == 0 ? (inkWidth + 7) / 8 : inkWidth * bytesPerPixel;
        m_ink.assign(static_cast<std::size_t>(pitch) * inkRows, 0);
        for (std::size_t i = 0; i < m_ink.size(); ++i)
            m_ink[i] = bytesPerPixel == 4 ? inkPixel[i % 4] : coverage;
        glyph = CGlyph{};
        glyph.bitmap = inkWidth > 0 && inkRows > 0 ? m_ink.data() : nullptr;
        glyph.cellWidth = cellWidth;
        glyph.cellHeight = cellHeight;
        glyph.left = left;
        glyph.top = top;
        glyph.width = inkWidth;
        glyph.rows = inkRows;
        glyph.bytesPerPixel = bytesPerPixel;
        glyph.pitch = pitch;
        return false;
    }
    void SetUnderline(int size, int position) { SetBands(0, 0, size, position); }
    void SetStrikeout(int size, int position) { SetBands(size, position, 0, 0); }

    int cellWidth = 4;
    int cellHeight = 4;
    int left = 0;
    int top = 0;
    int inkWidth = 1;
    int inkRows = 1;
    int bytesPerPixel = 1;  // 0: one bit per pixel, every byte `coverage`
    std::uint8_t coverage = 255;
    std::uint8_t inkPixel[4] = {0x10, 0x20, 0x30, 0x80};  // blue, green, red, alpha
    std::uint32_t missingCode = 0xFFFFFFFF;
    int asked = 0;

private:
    std::string m_face;
    std::vector<std::uint8_t> m_ink;
};

// Message layers over `display` whose glyphs come from a box font in the default face, every
// character a cell of `cell` x `cell` pixels.
inline std::shared_ptr<CMessageLayers> InstallBoxFontMessageLayers(
    CCorvane& engine, std::shared_ptr<CDisplay> display, int cell = 24) {
    auto surfaces = std::make_shared<CMemorySurfaces>();
    return InstallMessageLayers(engine, std::move(display), [surfaces, cell] {
        auto font = std::make_shared<CBoxFont>(DEFAULT_FONT_FACE_UTF8);
        font->cellWidth = font->cellHeight = cell;
        return std::make_shared<CFontRenderer>(surfaces, std::vector<std::shared_ptr<CFont>>{font});
    });
}

// The text of the current message layer's page, lines joined by "/".
inline std::string PageText(CMessageLayers& layers) {
    std::string text;
    const CTextLayer& layer = layers.Current();
    for (std::size_t i = 0; i < layer.Lines().size(); ++i) {
        if (i > 0) text += "/";
        for (const auto& block : layer.Lines()[i]->Blocks()) text += block->GetText();
    }
    return text;
}

}  // namespace corvane::testing_text
