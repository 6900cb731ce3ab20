// One FreeType face sized by its cell height, shared by the engines that draw with FreeType.
// Glyphs render with hinting off into 8-bit coverage (or 1 bit when monochrome); a character the
// face does not map is a failure, never the face's missing-glyph box. Bold and italic can be
// synthesised for faces that lack them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/Font.h"

struct FT_FaceRec_;

namespace corvane {

class CFreeTypeFace {
public:
    CFreeTypeFace() = default;
    ~CFreeTypeFace();
    CFreeTypeFace(const CFreeTypeFace&) = delete;
    CFreeTypeFace& operator=(const CFreeTypeFace&) = delete;

    // A face from font bytes, which the object keeps alive. True on failure.
    bool OpenMemory(std::shared_ptr<const std::vector<std::uint8_t>> bytes, int index);
    // A face from an OS file path. True on failure.
    bool OpenPath(const std::string& path, int index);
    bool IsOpen() const { return m_face != nullptr; }
    // Requests the size as a cell height of `size` pixels and computes the metrics. True on
    // failure.
    bool SetCellSize(int size);
    // Synthesised styles applied to every glyph rendered from now on.
    void SetSynthesis(bool bold, bool italic) {
        m_embolden = bold;
        m_oblique = italic;
    }
    // Renders the code point; the bitmap stays valid until the next call.
    bool Render(std::uint32_t codePoint, bool monochrome, CFont::CGlyph& glyph);
    // The horizontal advance of the code point in whole pixels; -1 when the face lacks it.
    int Advance(std::uint32_t codePoint);
    // Whether the face itself is bold or italic.
    bool IsBold() const;
    bool IsItalic() const;

    int Baseline() const { return m_baseline; }
    int AverageWidth() const { return m_averageWidth; }
    int UnderlineSize() const { return m_underlineSize; }
    int UnderlinePosition() const { return m_underlinePosition; }
    int StrikeoutSize() const { return m_strikeoutSize; }
    int StrikeoutPosition() const { return m_strikeoutPosition; }

private:
    void Close();

    FT_FaceRec_* m_face = nullptr;
    std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
    int m_size = 0;
    int m_baseline = 0;
    int m_averageWidth = 0;
    int m_underlineSize = 0;
    int m_underlinePosition = 0;
    int m_strikeoutSize = 0;
    int m_strikeoutPosition = 0;
    bool m_embolden = false;
    bool m_oblique = false;
};

}  // namespace corvane
