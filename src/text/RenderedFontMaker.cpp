/*
 * Turns a selected font engine into the bytes of an `.rft` file. MakeRenderedFont fixes the
 * character set and colour mode from the magic, walks every code of that magic's ranges and asks
 * the engine for each wanted glyph. Each inked cell is stored as a PNG under its code. For "rft3"
 * it also stores property text under code 0. BuildRenderedFont then lays out the index and data
 * with the same ranges the reader uses.
 */
#include "text/RenderedFontMaker.h"

#include <algorithm>
#include <map>
#include <string>

#include "graphics/Png.h"
#include "graphics/Surface.h"

namespace corvane {
namespace {

// The glyph's cell as an image, ink placed at its offset and cut at the cell's edges.
bool EncodeCell(const CFont::CGlyph& glyph, bool color32, std::uint32_t color,
                std::vector<std::uint8_t>& png) {
    CSurface image;
    if (image.Create(glyph.cellWidth, glyph.cellHeight,
                     color32 ? ISurface::PIXEL_BITS_32 : ISurface::PIXEL_BITS_8, 0))
        return true;
    // The ink is clipped to the cell. With cellHeight 24, top 20 and rows 8, only 4 rows are
    // drawn; a top past the cell gives a negative count and no rows.
    const int rows = std::min(glyph.rows, glyph.cellHeight - glyph.top);
    const int width = std::min(glyph.width, glyph.cellWidth - glyph.left);
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* line = image.GetLine(glyph.top + y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t coverage = glyph.CoverageAt(x, y);
            // An 8-bit image takes the coverage as the pixel value.
            if (!color32) {
                line[glyph.left + x] = coverage;
                continue;
            }
            std::uint8_t* pixel = line + 4 * (glyph.left + x);
            // Byte 0 gets the low byte of the colour: 0xFF8000 is stored as 0x00, 0x80, 0xFF, with
            // the coverage in byte 3.
            pixel[0] = static_cast<std::uint8_t>(color);
            pixel[1] = static_cast<std::uint8_t>(color >> 8);
            pixel[2] = static_cast<std::uint8_t>(color >> 16);
            pixel[3] = coverage;
        }
    }
    image.ContentWritten();
    return CPng().Encode(image, png, 9);
}

std::string PropertyText(const CFont& font, const CRenderedFontOptions& options) {
    // The lines end in CRLF. CHARSET, the four band keys and COLOR_32 are the keys the reader's
    // Open and Select look up.
    return "[FONT]\r\nCHARSET=" + std::string(options.utf8 ? "UTF-8" : "SHIFT_JIS") +
           "\r\nSTRIKEOUT_SIZE=" + std::to_string(font.GetStrikeoutSize()) +
           "\r\nSTRIKEOUT_POSITION=" + std::to_string(font.GetStrikeoutPosition()) +
           "\r\nUNDERSCORE_SIZE=" + std::to_string(font.GetUnderlineSize()) +
           "\r\nUNDERSCORE_POSITION=" + std::to_string(font.GetUnderlinePosition()) +
           "\r\nCOLOR_32=" + (options.color32 ? "1" : "0") + "\r\n";
}

bool Wanted(const CRenderedFontOptions& options, std::uint32_t code) {
    // An empty list selects every code.
    if (options.ranges.empty()) return true;
    for (const CCodeRange& range : options.ranges)
        if (code >= range.first && code <= range.last) return true;
    return false;
}

}  // namespace

bool MakeRenderedFont(CFont& font, const CRenderedFontOptions& options,
                      std::vector<std::uint8_t>& out) {
    if (options.magic < 0 || options.magic > 3) return true;
    // UTF-8 codes exist only in "rft3". "rft2" is always colour, and "rft0" and "rft1" never are.
    const bool utf8 = options.magic == 3 && options.utf8;
    const bool color32 = options.magic == 2 || (options.magic == 3 && options.color32);
    font.SetEncoding(utf8 ? 2 : 0);
    std::map<std::uint32_t, std::vector<std::uint8_t>> entries;
    if (options.magic == 3) {
        // Built from the resolved flags, so CHARSET and COLOR_32 describe what the file really
        // holds even when the options asked for something the magic does not allow.
        const std::string text = PropertyText(font, {options.magic, utf8, color32, 0, {}});
        entries[0].assign(text.begin(), text.end());
    }
    for (const CCodeRange& range : RenderedFontRanges(options.magic, utf8)) {
        // Starting at 1 keeps code 0, the property slot of the "rft3" tables, free of glyphs. The
        // other tables start above 1 anyway.
        for (std::uint32_t code = std::max<std::uint32_t>(range.first, 1); code <= range.last;
             ++code) {
            CFont::CGlyph glyph;
            // Skipped codes get no entry: glyphs the engine fails on, blanks without a bitmap, and
            // empty cells.
            if (!Wanted(options, code) || font.GetGlyph(code, glyph) || glyph.bitmap == nullptr ||
                glyph.cellWidth < 1 || glyph.cellHeight < 1)
                continue;
            // entries[code] is created before encoding, and a failed encode fails the whole make.
            if (EncodeCell(glyph, color32, options.color, entries[code])) return true;
        }
    }
    return BuildRenderedFont(options.magic, utf8, entries, out);
}

}  // namespace corvane
