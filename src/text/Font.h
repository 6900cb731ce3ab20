// A font engine: turns one character code into a glyph bitmap with the metrics that place it in
// its cell. Engines are tried in a fixed order for every selection; the first that accepts it
// draws until the next selection. Operations that can fail return true on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

// The largest glyph cell, in pixels a side; a font file that gives a larger one holds bad data.
constexpr int MAX_GLYPH_CELL_SIDE = 4096;

class CFont {
public:
    // One glyph as an engine hands it out. The ink is `rows` rows of `pitch` bytes placed at
    // (left, top) inside a cell of cellWidth x cellHeight (the cell width is the advance).
    // bytesPerPixel: 1 coverage, 4 blue-green-red-alpha, 0 one bit per pixel (most significant
    // bit first). The bitmap belongs to the engine and is valid until its next call; a blank
    // may come without one.
    struct CGlyph {
        const std::uint8_t* bitmap = nullptr;
        int cellWidth = 0;
        int cellHeight = 0;
        int left = 0;
        int top = 0;
        int width = 0;
        int rows = 0;
        int bytesPerPixel = 1;
        int pitch = 0;

        // The coverage of ink pixel (x, y): the byte, the alpha byte, or 255 for a set bit.
        std::uint8_t CoverageAt(int x, int y) const {
            const std::uint8_t* row = bitmap + static_cast<std::size_t>(y) * pitch;
            switch (bytesPerPixel) {
                case 0:
                    return (row[x >> 3] >> (7 - (x & 7)) & 1) != 0 ? 255 : 0;
                case 4:
                    return row[4 * x + 3];
                default:
                    return row[x];
            }
        }
    };

    virtual ~CFont() = default;
    // `face` is in the script character set of the encoding; `charset` is the platform's
    // character-set hint.
    virtual bool Select(const std::string& face, int charset, std::uint8_t size, bool bold,
                        bool italic, bool monochrome) = 0;
    // True when the engine cannot provide the character; `glyph` is then unspecified.
    virtual bool GetGlyph(std::uint32_t code, CGlyph& glyph) = 0;
    virtual std::uint8_t GetSize() const { return m_size; }
    // Bands in rows from the cell top; a size of 0 draws nothing.
    virtual int GetStrikeoutSize() const { return m_strikeoutSize; }
    virtual int GetStrikeoutPosition() const { return m_strikeoutPosition; }
    virtual int GetUnderlineSize() const { return m_underlineSize; }
    virtual int GetUnderlinePosition() const { return m_underlinePosition; }
    // 0 Shift_JIS, 1 EUC-JP, 2 UTF-8 (UTF-16 code units as codes).
    void SetEncoding(int encoding) { m_encoding = encoding; }
    int GetEncoding() const { return m_encoding; }

protected:
    void SetBands(int strikeoutSize, int strikeoutPosition, int underlineSize,
                  int underlinePosition) {
        m_strikeoutSize = strikeoutSize;
        m_strikeoutPosition = strikeoutPosition;
        m_underlineSize = underlineSize;
        m_underlinePosition = underlinePosition;
    }

    std::uint8_t m_size = 0;
    int m_strikeoutSize = 0;
    int m_strikeoutPosition = 0;
    int m_underlineSize = 0;
    int m_underlinePosition = 0;
    int m_encoding = 0;
};

// Spaces, which need no ink: 0x20, 0x3000, and 0x8140 in Shift_JIS.
inline bool IsBlankCode(std::uint32_t code, int encoding) {
    return code == 0x20 || code == 0x3000 || (encoding == 0 && code == 0x8140);
}

// The Unicode code point of a character code of `encoding` (two-byte Shift_JIS and EUC-JP codes
// as lead * 256 + trail, half-width katakana included); 0 when it has none.
std::uint32_t CodeToUnicode(std::uint32_t code, int encoding);

}  // namespace corvane
