// Makes pre-rendered `.rft` fonts from any font engine: each character of the chosen code ranges
// that the engine provides becomes a PNG image of its whole cell (8-bit coverage, or 32-bit
// colour with coverage as alpha for colour files). Blanks without ink are left out, since the
// reader measures them itself.
#pragma once

#include <cstdint>
#include <vector>

#include "text/Font.h"
#include "text/RenderedFont.h"

namespace corvane {

struct CRenderedFontOptions {
    int magic = 1;                   // "rft0" ... "rft3" as 0 ... 3
    bool utf8 = false;               // "rft3" only: codes are UTF-16 code units
    bool color32 = false;            // "rft3" only: colour glyphs ("rft2" always has them)
    std::uint32_t color = 0xFFFFFF;  // 0xRRGGBB of colour glyphs
    std::vector<CCodeRange> ranges;  // the codes to render; empty: every code of the magic
};

// `font` must be selected; its encoding is set to match the file's codes. True on failure (an
// unknown magic, an image that cannot be encoded, a file beyond 4 GiB).
bool MakeRenderedFont(CFont& font, const CRenderedFontOptions& options,
                      std::vector<std::uint8_t>& out);

}  // namespace corvane
