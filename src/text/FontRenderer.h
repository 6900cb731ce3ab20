// The glyph renderer of a message layer. It selects a font through its engines (a game font file,
// a pre-rendered `.rft` font, an installed font, tried in that order), and renders characters
// into finished cells — shadow, outline, body, underline and strikeout drawn — on shared 32-bit
// atlas surfaces. Cells are cached for the whole run by (face, colours, style, size, code), so
// each distinct glyph is drawn once; a glyph an engine cannot provide gives an empty cell that is
// not cached. Every write stays inside its cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/SurfaceManager.h"
#include "text/Font.h"
#include "text/FontCatalogue.h"
#include "text/RenderedFont.h"

namespace corvane {

class CFontRenderer {
public:
    // A rectangle of a shared surface; empty when it has no surface.
    struct CClippedSurface {
        std::shared_ptr<ISurface> surface;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool IsEmpty() const { return surface == nullptr; }
    };

    // Shelf packing into 512 x 512 surfaces with 1-pixel gaps. A full surface is replaced by a
    // new one and stays alive while cells refer to it; a cell larger than a surface gets a
    // surface of its own.
    class CAtlas {
    public:
        static constexpr int WIDTH = 512;
        static constexpr int HEIGHT = 512;

        explicit CAtlas(std::shared_ptr<ISurfaceFactory> factory) : m_factory(std::move(factory)) {}
        // An empty clipped surface when no surface can be made.
        CClippedSurface Allocate(int width, int height);

    private:
        std::shared_ptr<ISurface> NewSurface(int width, int height);

        std::shared_ptr<ISurfaceFactory> m_factory;
        std::shared_ptr<ISurface> m_surface;
        int m_x = 0;
        int m_y = 0;
        int m_shelfHeight = 0;
    };

    // Style byte bits.
    enum STYLE : std::uint8_t {
        STYLE_BOLD = 1,
        STYLE_ITALIC = 2,
        STYLE_UNDERLINE = 4,
        STYLE_STRIKEOUT = 8,
        STYLE_SHADOW = 16,
        STYLE_OUTLINE = 32,
        STYLE_MONOCHROME = 64,
    };

    // The engines in trial order; atlas surfaces come from `surfaces`.
    CFontRenderer(std::shared_ptr<ISurfaceFactory> surfaces,
                  std::vector<std::shared_ptr<CFont>> engines);
    // The engine's standard set: game font files and `.rft` files through `files`, glyph images
    // decoded by `images` (which the `.rft` engine limits to glyph sizes) with rejected ones
    // told to `rejected`, installed fonts from `catalogue`.
    static std::vector<std::shared_ptr<CFont>> StandardEngines(
        std::shared_ptr<CFileFactory> files, std::shared_ptr<IImageLoader> images,
        std::shared_ptr<IFontCatalogue> catalogue, CRenderedFont::CRejectionReporter rejected = {});

    // Stores the request, then makes the first engine that accepts it current. True when none
    // does; the previous engine then stays current.
    bool SelectFont(const std::string& face, int charset, std::uint8_t size, bool bold, bool italic,
                    bool underline, bool strikeout, bool monochrome);
    void SetShadow(bool on) { SetStyle(STYLE_SHADOW, on); }
    void SetOutline(bool on) { SetStyle(STYLE_OUTLINE, on); }
    const std::string& GetFace() const { return m_face; }
    std::uint8_t GetSize() const { return m_size; }
    bool IsBold() const { return (m_style & STYLE_BOLD) != 0; }
    bool IsItalic() const { return (m_style & STYLE_ITALIC) != 0; }
    bool IsUnderline() const { return (m_style & STYLE_UNDERLINE) != 0; }
    bool IsStrikeout() const { return (m_style & STYLE_STRIKEOUT) != 0; }
    // The engine that draws now, or null before the first successful selection.
    const std::shared_ptr<CFont>& GetCurrentFont() const { return m_current; }

    // 0 Shift_JIS, 1 EUC-JP, 2 UTF-8; handed to every engine.
    void SetEncoding(int encoding);
    int GetEncoding() const { return m_encoding; }
    // The code of the character at `p`: lead * 256 + trail for two-byte characters, UTF-8 as its
    // first UTF-16 code unit; 0 at or past `end` and for other encodings. Never reads at `end`.
    std::uint32_t DecodeChar(const char* p, const char* end) const;

    // The finished cell of `code` in the colours (0xRRGGBB) and the current style; empty when no
    // engine is current, the code is 0, or the engine cannot provide the character.
    CClippedSurface Render(std::uint32_t code, std::uint32_t color, std::uint32_t shadowColor,
                           std::uint32_t outlineColor);

    // Bytes of every atlas surface made in the run (width * height * 4 each).
    static std::int64_t AtlasBytes();
    // Empties the process-wide glyph cache and atlas table and resets the byte counter; the
    // surfaces stay alive while cells refer to them. For tests and benchmarks.
    static void ResetCaches();

private:
    void SetStyle(std::uint8_t bit, bool on) { m_style = on ? (m_style | bit) : (m_style & ~bit); }

    std::shared_ptr<ISurfaceFactory> m_surfaces;
    std::vector<std::shared_ptr<CFont>> m_engines;
    std::shared_ptr<CFont> m_current;
    int m_encoding = 0;
    std::string m_face;
    std::uint8_t m_size = 0;
    std::uint8_t m_style = 0;
};

}  // namespace corvane
