/*
 * Wraps one FreeType face. Opening replaces any earlier face, and SetCellSize must succeed before
 * Render, since it fixes the pixel size and derives the baseline, line and width metrics that
 * Render uses to place each glyph bitmap in a cell. Opening, sizing and rendering report failure
 * as true; a failed resize leaves the previous size and metrics.
 */
#include "text/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>

namespace corvane {
namespace {

// One library for the process, never released: faces in process-wide registries may outlive
// any owner that could release it.
FT_Library Library() {
    // Initialised on first use; a failed init stays null for the whole run, and every open then
    // fails.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return library;
}

}  // namespace

CFreeTypeFace::~CFreeTypeFace() {
    Close();
}

void CFreeTypeFace::Close() {
    // m_size returns to 0, so Render refuses until the new face is sized; the bytes are released
    // only after FT_Done_Face, because a memory face reads them directly.
    if (m_face != nullptr) FT_Done_Face(m_face);
    m_face = nullptr;
    m_bytes.reset();
    m_size = 0;
}

bool CFreeTypeFace::OpenMemory(std::shared_ptr<const std::vector<std::uint8_t>> bytes, int index) {
    Close();
    if (Library() == nullptr || bytes == nullptr || bytes->empty()) return true;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(Library(), bytes->data(), static_cast<FT_Long>(bytes->size()), index,
                           &face) != 0)
        return true;
    m_face = face;
    // The face reads the vector's storage, so the shared pointer must live as long as m_face.
    m_bytes = std::move(bytes);
    return false;
}

bool CFreeTypeFace::OpenPath(const std::string& path, int index) {
    Close();
    if (Library() == nullptr) return true;
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), path.c_str(), index, &face) != 0) return true;
    m_face = face;
    return false;
}

bool CFreeTypeFace::SetCellSize(int size) {
    if (m_face == nullptr || size <= 0) return true;
    // Close resets m_size, so a newly opened face is always sized here.
    if (m_size == size) return false;
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_CELL;
    request.width = 0;
    // Cell-height request in 26.6 fixed point: 24 pixels becomes 1536; a width of 0 makes FreeType
    // scale horizontally like vertically.
    request.height = static_cast<FT_Long>(size) * 64;
    if (FT_Request_Size(m_face, &request) != 0) return true;
    m_size = size;
    const long ppem = m_face->size->metrics.y_ppem;
    const long units = m_face->units_per_EM;
    // Bitmap-only faces have no design units: their scaled metrics stand in.
    auto scale = [&](long value) { return static_cast<int>(units > 0 ? value * ppem / units : 0); };
    m_baseline =
        units > 0 ? scale(m_face->ascender) : static_cast<int>(m_face->size->metrics.ascender >> 6);
    m_underlineSize = std::max(1, scale(m_face->underline_thickness));
    // FreeType gives underline_position as negative below the baseline, so subtracting moves the
    // line down: baseline 18, position -2 gives row 20.
    m_underlinePosition = std::max(0, m_baseline - scale(m_face->underline_position));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
    // FreeType sets version 0xFFFF when the font has no OS/2 table.
    if (os2 != nullptr && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        m_strikeoutSize = std::max(1, scale(os2->yStrikeoutSize));
        m_strikeoutPosition = std::max(0, m_baseline - scale(os2->yStrikeoutPosition));
    } else {
        m_strikeoutSize = m_underlineSize;
        m_strikeoutPosition = std::max(0, m_baseline - size * 3 / 10);
    }
    m_averageWidth = os2 != nullptr && os2->version != 0xFFFF && os2->xAvgCharWidth > 0
                         ? scale(os2->xAvgCharWidth)
                         : (size + 1) / 2;
    return false;
}

bool CFreeTypeFace::Render(std::uint32_t codePoint, bool monochrome, CFont::CGlyph& glyph) {
    if (m_face == nullptr || m_size == 0) return true;
    const FT_UInt index = FT_Get_Char_Index(m_face, codePoint);
    if (index == 0) return true;
    if (FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING) != 0) return true;
    FT_GlyphSlot slot = m_face->glyph;
    // Applied to the loaded glyph before FT_Render_Glyph, so the bitmap includes the synthesised
    // styles.
    if (m_embolden) FT_GlyphSlot_Embolden(slot);
    if (m_oblique) FT_GlyphSlot_Oblique(slot);
    // Embedded bitmap glyphs are already rendered; only outlines pass through FT_Render_Glyph.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return true;
    const FT_Bitmap& bitmap = slot->bitmap;
    switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
            glyph.bytesPerPixel = 1;
            break;
        case FT_PIXEL_MODE_MONO:
            // 0 bytes per pixel marks packed 1-bit rows.
            glyph.bytesPerPixel = 0;
            break;
        case FT_PIXEL_MODE_BGRA:
            glyph.bytesPerPixel = 4;
            break;
        default:
            return true;
    }
    if (bitmap.pitch < 0) return true;
    // 26.6 advance rounded to the nearest pixel: 672 + 32 = 704 >> 6 = 11.
    const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // A blank glyph such as a space gets a null bitmap but still a cell as wide as its advance.
    glyph.bitmap = bitmap.rows > 0 && bitmap.width > 0 ? bitmap.buffer : nullptr;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.pitch = bitmap.pitch;
    // Negative bearings clamp to 0, so every bitmap starts inside the cell.
    glyph.left = std::max(0, slot->bitmap_left);
    glyph.top = std::max(0, m_baseline - slot->bitmap_top);
    glyph.cellWidth = std::max(advance, glyph.left + glyph.width);
    // At least the requested height, growing for glyphs that reach lower: top 4 with 20 rows at
    // size 22 gives 24.
    glyph.cellHeight = std::max(m_size, glyph.top + glyph.rows);
    return false;
}

int CFreeTypeFace::Advance(std::uint32_t codePoint) {
    if (m_face == nullptr) return -1;
    const FT_UInt index = FT_Get_Char_Index(m_face, codePoint);
    if (index == 0 || FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING) != 0) return -1;
    // This load also replaces the glyph slot, so the bitmap from an earlier Render call stops
    // being valid.
    return static_cast<int>((m_face->glyph->advance.x + 32) >> 6);
}

bool CFreeTypeFace::IsBold() const {
    return m_face != nullptr && (m_face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

bool CFreeTypeFace::IsItalic() const {
    return m_face != nullptr && (m_face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}

}  // namespace corvane
