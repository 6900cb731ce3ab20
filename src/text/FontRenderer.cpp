/*
 * Turns character codes into drawn glyph cells for text layers. SelectFont records the face, size
 * and style bits and keeps the first engine that accepts the selection; Render then draws with
 * that engine. A finished cell is a rectangle in a shared atlas surface, cached process-wide under
 * face, colours, style, size and code, so every renderer reuses the glyphs of every other. Drawing
 * goes through CCell, which builds the cell in 0xAARRGGBB words, laying shadow, then outline, then
 * body, before the rows are copied into the atlas. ResetCaches drops the cache and the atlases
 * together.
 */
#include "text/FontRenderer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "encoding/Charset.h"
#include "text/FreeTypeFont.h"
#include "text/RenderedFont.h"

namespace corvane {
namespace {

using CClipped = CFontRenderer::CClippedSurface;

struct CGlyphKey {
    std::string face;
    std::uint32_t color = 0;
    std::uint32_t shadowColor = 0;
    std::uint32_t outlineColor = 0;
    // For example style 8, size 24 and code 0x41 give (8 * 256 + 24) * 65536 + 0x41 = 135790657.
    std::uint64_t styleSizeCode = 0;  // (style * 256 + size) * 65536 + code
    bool operator==(const CGlyphKey&) const = default;
};

struct CGlyphKeyHash {
    std::size_t operator()(const CGlyphKey& key) const {
        std::size_t hash = std::hash<std::string>()(key.face);
        for (std::uint64_t part : {std::uint64_t{key.color}, std::uint64_t{key.shadowColor},
                                   std::uint64_t{key.outlineColor}, key.styleSizeCode})
            hash = (hash ^ std::hash<std::uint64_t>()(part)) * 0x100000001B3ull;
        return hash;
    }
};

// The process-wide tables every renderer shares.
struct CGlyphTables {
    std::unordered_map<CGlyphKey, CClipped, CGlyphKeyHash> cache;
    // One packing atlas per size bucket: sizes 0 to 7 share bucket 0, and size 24 uses bucket 3.
    std::map<int, CFontRenderer::CAtlas> atlases;  // by size / 8
    // Bytes of every atlas surface made since the last ResetCaches, at 4 bytes per pixel.
    std::int64_t atlasBytes = 0;
};

CGlyphTables& Tables() {
    // Created on first use and shared by every CFontRenderer.
    static CGlyphTables tables;
    return tables;
}

std::uint32_t Channel(std::uint32_t color, int shift) {
    return (color >> shift) & 0xFF;
}

std::uint32_t Pack(std::uint32_t alpha, std::uint32_t red, std::uint32_t green,
                   std::uint32_t blue) {
    return alpha << 24 | red << 16 | green << 8 | blue;
}

// One glyph cell being drawn, in 0xAARRGGBB words; every write outside the cell is dropped.
class CCell {
public:
    // The cell keeps references to the font and the glyph, so it must not outlive them; Render
    // uses it only within one call. The pixel buffer starts at zero, which is fully transparent.
    CCell(int width, int height, const CFont& font, const CFont::CGlyph& glyph, std::uint8_t style)
        : m_width(width),
          m_height(height),
          m_pixels(static_cast<std::size_t>(width) * height),
          m_font(font),
          m_glyph(glyph),
          m_style(style) {}

    const std::vector<std::uint32_t>& Pixels() const { return m_pixels; }

    void DrawShadow(std::uint32_t color, bool outline) {
        // The shadow sits 1 pixel down and right of the ink, or 3 when outlined, because the
        // outline moves the body by 1 and reaches 2 further.
        const int shift = outline ? 3 : 1;
        ForEachInk([&](int x, int y, std::uint32_t coverage, std::uint32_t) {
            // Colour channels are multiplied by the coverage: coverage 128 over 0xFF0000 gives
            // alpha 128 and red 255 * 128 >> 8 = 127.
            if (std::uint32_t* pixel = At(m_glyph.left + shift + x, m_glyph.top + shift + y))
                *pixel = Pack(coverage, Channel(color, 16) * coverage >> 8,
                              Channel(color, 8) * coverage >> 8, Channel(color, 0) * coverage >> 8);
        });
        ForEachBandRow(outline ? 3 : 1, 0, [&](int row) { FillRow(row, color); });
    }

    void DrawOutline(std::uint32_t color, bool overShadow) {
        // The mask holds, for each cell pixel, the strongest coverage any ink pixel spreads onto
        // it.
        std::vector<std::uint8_t> mask(m_pixels.size());
        auto raise = [&](int x, int y, std::uint32_t value) {
            if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
            std::uint8_t& cell = mask[static_cast<std::size_t>(y) * m_width + x];
            cell = static_cast<std::uint8_t>(std::max<std::uint32_t>(cell, value));
        };
        ForEachInk([&](int x, int y, std::uint32_t coverage, std::uint32_t) {
            // Each ink pixel reaches the 3 x 3 block from its own position to two pixels right and
            // down, centre left out, which surrounds the body DrawBody draws at offset 1.
            for (int dy = 0; dy <= 2; ++dy)
                for (int dx = 0; dx <= 2; ++dx)
                    if (dx != 1 || dy != 1)
                        raise(m_glyph.left + x + dx, m_glyph.top + y + dy, coverage);
        });
        // The outline of a band covers its rows and the two below, framing the body's band.
        ForEachBandRow(0, 2, [&](int row) {
            for (int x = 0; x < m_width; ++x) raise(x, row, 255);
        });
        for (std::size_t i = 0; i < mask.size(); ++i) {
            const std::uint32_t m = mask[i];
            if (m == 0) continue;
            std::uint32_t& pixel = m_pixels[i];
            if (!overShadow) {
                pixel = Pack(m, Channel(color, 16) * m >> 8, Channel(color, 8) * m >> 8,
                             Channel(color, 0) * m >> 8);
                continue;
            }
            // Over a shadow the outline is blended: the alpha becomes m + (255 - m) * oldAlpha /
            // 256 and each channel a weighted mix, so m = 255 gives nearly the pure outline
            // colour.
            auto mix = [&](int shift) {
                return Channel(color, shift) * m / 256 + Channel(pixel, shift) * (255 - m) / 256;
            };
            pixel = Pack(m + (255 - m) * Channel(pixel, 24) / 256, mix(16), mix(8), mix(0));
        }
    }

    void DrawBody(std::uint32_t color, bool composite, int offset) {
        const int left = m_glyph.left + offset;
        const int top = m_glyph.top + offset;
        ForEachInk([&](int x, int y, std::uint32_t coverage, std::uint32_t inkColor) {
            std::uint32_t* pixel = At(left + x, top + y);
            if (pixel == nullptr) return;
            const std::uint32_t body = m_glyph.bytesPerPixel == 4 ? inkColor : color;
            if (!composite) {
                *pixel =
                    m_glyph.bytesPerPixel == 4 ? inkColor : (coverage << 24 | (color & 0xFFFFFF));
                return;
            }
            // Zero coverage is skipped so that transparent ink leaves shadow and outline pixels
            // untouched.
            if (coverage == 0) return;
            *pixel = Composite(*pixel, body, coverage);
        });
        ForEachBandRow(offset, 0, [&](int row) { FillRow(row, color); });
    }

private:
    // Body over what the cell holds; the colour is taken back out of the blend by m * 255 / A,
    // clamped, which stays defined for every alpha.
    static std::uint32_t Composite(std::uint32_t old, std::uint32_t body, std::uint32_t a) {
        // Compositing a = 128 onto a transparent pixel gives alpha 128; a channel of 255 mixes to
        // 127, and 127 * 255 / 128 gives 253.
        const std::uint32_t alpha = a + ((255 - a) * Channel(old, 24) >> 8);
        if (alpha == 0) return old;
        if (alpha == 255) return Pack(255, Channel(body, 16), Channel(body, 8), Channel(body, 0));
        auto mix = [&](int shift) {
            const std::uint32_t m =
                Channel(body, shift) * a / 256 + (Channel(old, shift) * (255 - a) >> 8);
            return std::min<std::uint32_t>(255, m * 255 / alpha);
        };
        return Pack(alpha, mix(16), mix(8), mix(0));
    }

    std::uint32_t* At(int x, int y) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
        return &m_pixels[static_cast<std::size_t>(y) * m_width + x];
    }

    // Callers pass only rows that ForEachBandRow has checked to lie inside the cell.
    void FillRow(int row, std::uint32_t color) {
        std::fill_n(&m_pixels[static_cast<std::size_t>(row) * m_width], m_width,
                    0xFF000000u | (color & 0xFFFFFF));
    }

    // Calls `visit` with (x, y, coverage, 0xAARRGGBB of a colour pixel) for every ink pixel.
    template <class Visit>
    void ForEachInk(Visit visit) const {
        // A blank glyph may have no bitmap; nothing is then visited, and only the bands can draw.
        if (m_glyph.bitmap == nullptr) return;
        for (int y = 0; y < m_glyph.rows; ++y) {
            const std::uint8_t* row = m_glyph.bitmap + static_cast<std::size_t>(y) * m_glyph.pitch;
            for (int x = 0; x < m_glyph.width; ++x) {
                std::uint32_t color = 0;
                if (m_glyph.bytesPerPixel == 4) {
                    const std::uint8_t* p = row + 4 * x;
                    // The glyph stores blue, green, red, alpha; Pack puts them in 0xAARRGGBB
                    // order.
                    color = Pack(p[3], p[2], p[1], p[0]);
                }
                visit(x, y, std::uint32_t{m_glyph.CoverageAt(x, y)}, color);
            }
        }
    }

    // Calls `visit` for each cell row of the underline and strikeout bands that are on, each band
    // moved down by `offset` and `extra` rows longer; a band stops at its first row outside.
    template <class Visit>
    void ForEachBandRow(int offset, int extra, Visit visit) const {
        struct CBand {
            std::uint8_t bit;
            int size;
            int position;
        };
        const CBand bands[] = {
            {CFontRenderer::STYLE_UNDERLINE, m_font.GetUnderlineSize(),
             m_font.GetUnderlinePosition()},
            {CFontRenderer::STYLE_STRIKEOUT, m_font.GetStrikeoutSize(),
             m_font.GetStrikeoutPosition()},
        };
        for (const CBand& band : bands) {
            if ((m_style & band.bit) == 0 || band.size <= 0) continue;
            // Sizes and positions come from font files: any int, so the sums need more bits.
            const long long rows = static_cast<long long>(band.size) + extra;
            for (long long i = 0; i < rows; ++i) {
                const long long row = static_cast<long long>(band.position) + offset + i;
                // Reaching the first out-of-range row ends the band, so a band that starts above
                // the cell draws nothing: position -1 stops at i = 0.
                if (row < 0 || row >= m_height) break;
                visit(static_cast<int>(row));
            }
        }
    }

    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
    const CFont& m_font;
    const CFont::CGlyph& m_glyph;
    std::uint8_t m_style;
};

}  // namespace

std::shared_ptr<ISurface> CFontRenderer::CAtlas::NewSurface(int width, int height) {
    // Returns null when there is no factory or when Create returns true, which counts as failure
    // here; a new surface is cleared before use.
    std::shared_ptr<ISurface> surface = m_factory ? m_factory->CreateSurface() : nullptr;
    if (surface == nullptr || surface->Create(width, height, ISurface::PIXEL_BITS_32, 0))
        return nullptr;
    surface->Lock();
    surface->Clear();
    surface->Unlock();
    Tables().atlasBytes += static_cast<std::int64_t>(width) * height * 4;
    return surface;
}

// Shelf packing: cells go left to right with a one-pixel gap; when a row is full, a new shelf
// starts one pixel below the tallest cell of the row; when the surface is full, a new one is made.
// A cell larger than the atlas gets a surface of its own.
CFontRenderer::CClippedSurface CFontRenderer::CAtlas::Allocate(int width, int height) {
    CClippedSurface cell;
    if (width > WIDTH || height > HEIGHT) {
        cell.surface = NewSurface(width, height);
        cell.width = width;
        cell.height = height;
        return cell;
    }
    if (m_x + width > WIDTH) {
        m_x = 0;
        m_y += m_shelfHeight + 1;
        m_shelfHeight = 0;
    }
    if (m_surface == nullptr || m_y + height > HEIGHT) {
        m_surface = NewSurface(WIDTH, HEIGHT);
        m_x = m_y = m_shelfHeight = 0;
        // On failure m_surface stays null, so the next call tries to make a surface again.
        if (m_surface == nullptr) return cell;
    }
    cell = {m_surface, m_x, m_y, width, height};
    m_shelfHeight = std::max(m_shelfHeight, height);
    m_x += width + 1;
    return cell;
}

CFontRenderer::CFontRenderer(std::shared_ptr<ISurfaceFactory> surfaces,
                             std::vector<std::shared_ptr<CFont>> engines)
    : m_surfaces(std::move(surfaces)), m_engines(std::move(engines)) {}

std::vector<std::shared_ptr<CFont>> CFontRenderer::StandardEngines(
    std::shared_ptr<CFileFactory> files, std::shared_ptr<IImageLoader> images,
    std::shared_ptr<IFontCatalogue> catalogue, CRenderedFont::CRejectionReporter rejected) {
    // This order is the order in which SelectFont tries them.
    return {std::make_shared<CFreeTypeFont>(files),
            std::make_shared<CRenderedFont>(files, std::move(images), std::move(rejected)),
            std::make_shared<CSystemFont>(std::move(catalogue))};
}

bool CFontRenderer::SelectFont(const std::string& face, int charset, std::uint8_t size, bool bold,
                               bool italic, bool underline, bool strikeout, bool monochrome) {
    m_face = face;
    m_size = size;
    // The style bits, face and size change even when no engine accepts the selection.
    SetStyle(STYLE_BOLD, bold);
    SetStyle(STYLE_ITALIC, italic);
    SetStyle(STYLE_UNDERLINE, underline);
    SetStyle(STYLE_STRIKEOUT, strikeout);
    SetStyle(STYLE_MONOCHROME, monochrome);
    for (const std::shared_ptr<CFont>& engine : m_engines) {
        // Select returns true when the engine declines; the first that returns false becomes the
        // drawing engine. When all decline, m_current keeps the engine chosen before.
        if (!engine->Select(face, charset, size, bold, italic, monochrome)) {
            m_current = engine;
            return false;
        }
    }
    return true;
}

void CFontRenderer::SetEncoding(int encoding) {
    m_encoding = encoding;
    // Every engine gets the encoding, not only the current one, so a later SelectFont needs no new
    // call.
    for (const std::shared_ptr<CFont>& engine : m_engines) engine->SetEncoding(encoding);
}

std::uint32_t CFontRenderer::DecodeChar(const char* p, const char* end) const {
    if (p == nullptr || p >= end) return 0;
    const auto first = static_cast<unsigned char>(*p);
    if (m_encoding == CHARSET_SJIS || m_encoding == CHARSET_EUCJP) {
        // A lead byte with its trail gives lead * 256 + trail; a lead byte at the end of the text
        // is returned alone.
        if (IsLeadByte(first, m_encoding) && end - p >= 2)
            return first << 8 | static_cast<unsigned char>(p[1]);
        return first;
    }
    if (m_encoding != CHARSET_UTF8) return 0;
    const std::size_t length = CharLength(p, end, CHARSET_UTF8);
    const std::size_t expected = 1 + static_cast<std::size_t>(TrailingBytes(first, CHARSET_UTF8));
    if (first < 0x80) return first;
    // Malformed or truncated UTF-8 gives 0, which Render draws as nothing.
    if (length != expected || length < 2 || length > 4) return 0;
    // `0x7F >> length` keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for
    // three, 0x07 for four. For C3 A9 that gives 0x03 << 6 | 0x29 = 0xE9.
    std::uint32_t point = first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto trail = static_cast<unsigned char>(p[i]);
        if ((trail & 0xC0) != 0x80) return 0;
        point = point << 6 | (trail & 0x3F);
    }
    // Code points above 0xFFFF give only their high surrogate: U+20000 gives 0xD800 + (0x10000 >>
    // 10) = 0xD840.
    return point >= 0x10000 ? 0xD800 + ((point - 0x10000) >> 10) : point;
}

CFontRenderer::CClippedSurface CFontRenderer::Render(std::uint32_t code, std::uint32_t color,
                                                     std::uint32_t shadowColor,
                                                     std::uint32_t outlineColor) {
    if (m_current == nullptr || code == 0) return {};
    CGlyphTables& tables = Tables();
    // The look-up key reuses one string buffer, so that a cached glyph costs no allocation.
    static CGlyphKey key;
    key.face.assign(m_face);
    key.color = color;
    key.shadowColor = shadowColor;
    key.outlineColor = outlineColor;
    key.styleSizeCode = (std::uint64_t{m_style} * 256 + m_size) * 65536 + code;
    // A cached cell is returned as it stands, a blank one included.
    if (auto found = tables.cache.find(key); found != tables.cache.end()) return found->second;

    CFont::CGlyph glyph;
    // A glyph the engine cannot give is not cached, so the engine is asked again on the next call.
    if (m_current->GetGlyph(code, glyph)) return {};
    // Cells come from font files: a size no glyph can have is bad data, not a glyph.
    if (glyph.cellWidth > MAX_GLYPH_CELL_SIDE || glyph.cellHeight > MAX_GLYPH_CELL_SIDE) return {};
    const bool shadow = (m_style & STYLE_SHADOW) != 0;
    const bool outline = (m_style & STYLE_OUTLINE) != 0;
    // The shadow adds 1 pixel and the outline 2, so both together add 3, the same shift DrawShadow
    // uses.
    const int grow = (shadow ? 1 : 0) + (outline ? 2 : 0);
    const int width = std::max(0, glyph.cellWidth) + grow;
    const int height = std::max(0, glyph.cellHeight) + grow;

    // try_emplace builds an atlas only for a new bucket, so that bucket keeps the surface factory
    // of the renderer that first used it.
    auto atlas = tables.atlases.try_emplace(m_size / 8, m_surfaces).first;
    CClippedSurface cell = atlas->second.Allocate(width, height);
    // A failed allocation is not cached, so the glyph is drawn again on the next call.
    if (cell.IsEmpty()) return {};
    const bool decorated = (m_style & (STYLE_UNDERLINE | STYLE_STRIKEOUT)) != 0;
    // A plain space needs no ink and keeps the cleared atlas pixels; with underline or strikeout
    // it is drawn so that the bands appear.
    if ((!IsBlankCode(code, m_encoding) || decorated) && width > 0 && height > 0) {
        CCell pixels(width, height, *m_current, glyph, m_style);
        // The order matters: the outline blends over the shadow only when the shadow is already
        // drawn, and the body composites over both.
        if (shadow) pixels.DrawShadow(shadowColor, outline);
        if (outline) pixels.DrawOutline(outlineColor, shadow);
        pixels.DrawBody(color, shadow || outline, outline ? 1 : 0);
        cell.surface->Lock();
        for (int row = 0; row < height; ++row)
            if (std::uint8_t* line = cell.surface->GetLine(cell.y + row))
                std::memcpy(line + 4 * cell.x,
                            &pixels.Pixels()[static_cast<std::size_t>(row) * width],
                            4 * static_cast<std::size_t>(width));
        cell.surface->Unlock();
    }
    // Blank cells are cached too, so each blank code is placed only once per key.
    tables.cache.emplace(key, cell);
    return cell;
}

std::int64_t CFontRenderer::AtlasBytes() {
    return Tables().atlasBytes;
}

void CFontRenderer::ResetCaches() {
    CGlyphTables& tables = Tables();
    // The cache and the atlases are cleared together so that no cache entry points into an atlas
    // the packer has dropped; the next Render starts new surfaces.
    tables.cache.clear();
    tables.atlases.clear();
    tables.atlasBytes = 0;
}

}  // namespace corvane
