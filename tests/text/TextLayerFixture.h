// A text layer over a fixed-metric font, for exact layouts: every glyph cell is `size` high,
// `size` wide for a multi-byte character and half that for a single-byte one, so at size 24 a
// kana advances 24 pixels, a Latin letter 12 and, at ruby size 8, a ruby kana 8. The layout dump
// reads each line as "text@x" per block after a commit, in UTF-8 whatever the layer's encoding.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/TweenTable.h"
#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "graphics/SoftwareRenderer.h"
#include "text/FontRenderer.h"
#include "text/TextLayer.h"
#include "text/TextTestSupport.h"

namespace corvane::testing_text {

class CFixedFont : public CFont {
public:
    bool Select(const std::string&, int, std::uint8_t size, bool, bool, bool) override {
        m_size = size;
        return false;
    }
    bool GetGlyph(std::uint32_t code, CGlyph& glyph) override {
        const bool narrow = code < 0x80 || (GetEncoding() != CHARSET_UTF8 && code < 0x100);
        glyph = CGlyph{};
        glyph.cellWidth = narrow ? m_size / 2 : m_size;
        glyph.cellHeight = m_size;
        glyph.width = glyph.cellWidth;
        glyph.rows = glyph.cellHeight;
        glyph.pitch = glyph.width;
        m_ink.assign(static_cast<std::size_t>(glyph.pitch) * glyph.rows, 255);
        glyph.bitmap = m_ink.empty() ? nullptr : m_ink.data();
        return false;
    }

private:
    std::vector<std::uint8_t> m_ink;
};

// `utf8` in the script character set `encoding`.
inline std::string Encode(const std::string& utf8, int encoding) {
    if (encoding == CHARSET_UTF8) return utf8;
    std::string out;
    EXPECT_FALSE(ConvertText(utf8, ENCODING::UTF8, EncodingOfCharset(encoding), out)) << utf8;
    return out;
}

inline std::string ToUtf8(const std::string& text, int encoding) {
    return ConvertTextLossy(text, EncodingOfCharset(encoding), ENCODING::UTF8, "?");
}

// Line `index` as "text@x" per block, "text/ruby@x" for ruby groups and "<indent>@x" for the
// indent spacer; commits the layout first.
inline std::string DumpLine(CTextLayer& layer, std::size_t index) {
    layer.CommitIfNeeded();
    std::string dump;
    for (const auto& block : layer.Lines().at(index)->Blocks()) {
        if (!dump.empty()) dump += ' ';
        if (block->IsEmpty()) {
            dump += "<indent>";
        } else {
            dump += ToUtf8(block->GetText(), layer.GetEncoding());
            if (!block->GetRuby().empty())
                dump += "/" + ToUtf8(block->GetRuby(), layer.GetEncoding());
        }
        dump += "@" + std::to_string(block->GetLayoutX());
    }
    return dump;
}

// Every line of the page, dumped.
inline std::vector<std::string> DumpLines(CTextLayer& layer) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < layer.Lines().size(); ++i) lines.push_back(DumpLine(layer, i));
    return lines;
}

// A 640 x 480 software renderer, the fixed font and a tween table; each test makes its layers.
class TextLayerTest : public ::testing::Test {
protected:
    void SetUp() override { CFontRenderer::ResetCaches(); }
    void TearDown() override { CFontRenderer::ResetCaches(); }

    // A layer in `encoding` with the default sizes (24, ruby 8) and the text area given.
    std::shared_ptr<CTextLayer> MakeLayer(int encoding, int width = 240, int height = 480) {
        auto fonts = std::make_shared<CFontRenderer>(
            m_surfaces, std::vector<std::shared_ptr<CFont>>{std::make_shared<CFixedFont>()});
        auto layer = std::make_shared<CTextLayer>("message0", m_renderer, fonts, m_tweens);
        layer->SetEncoding(encoding);
        layer->Property().width = width;
        layer->Property().height = height;
        return layer;
    }

    std::shared_ptr<CSoftwareRenderer> m_renderer = std::make_shared<CSoftwareRenderer>();
    std::shared_ptr<CMemorySurfaces> m_surfaces = std::make_shared<CMemorySurfaces>();
    CTweenTable m_tweens;
};

// The two script character sets every layout runs in.
constexpr int LAYOUT_ENCODINGS[] = {CHARSET_SJIS, CHARSET_UTF8};

}  // namespace corvane::testing_text
