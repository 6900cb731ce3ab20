// Message-layer text layout over any bytes, in both script character sets, with the engine's
// font engines and the installed Japanese font. Four option bytes lead the input: the character
// set and alignment, the text area's width and height, the font size, and the spacings; the rest
// is text, where a line feed starts a new line and "|BASE|RUBY|" prints a ruby group. A full page
// is cleared and printing goes on, so that every unit of the text is laid out once.
#include "display/TweenTable.h"
#include "encoding/Charset.h"
#include "graphics/SoftwareRenderer.h"
#include "support/FuzzSupport.h"
#include "text/FontRenderer.h"
#include "text/TextLayer.h"

using namespace corvane;

namespace {

// Prints `text`, clearing the page whenever it is full; a unit wider than the text area is left
// out.
void PrintAll(CTextLayer& layer, const std::string& text) {
    std::size_t from = 0;
    bool clearedAt = false;
    while (from < text.size()) {
        std::size_t stop = 0;
        const int result = layer.Print(text.substr(from), stop);
        if (result >= 0) return;
        if (result == CTextLayer::PRINT_OVERFLOW && !clearedAt) {
            layer.ClearPageNow();
            clearedAt = true;
            from += stop;
            continue;
        }
        // Too wide, or too high even for an empty page: skip the unit's first byte.
        from += stop + 1;
        clearedAt = false;
    }
}

void Lay(CTextLayer& layer, std::string_view text) {
    while (!text.empty()) {
        const std::size_t special = text.find_first_of("\n|");
        PrintAll(layer, std::string(text.substr(0, special)));
        if (special == std::string_view::npos) break;
        const char mark = text[special];
        text.remove_prefix(special + 1);
        if (mark == '\n') {
            layer.NewLine();
            continue;
        }
        const std::size_t baseEnd = text.find('|');
        const std::size_t rubyEnd =
            baseEnd == std::string_view::npos ? baseEnd : text.find('|', baseEnd + 1);
        if (rubyEnd == std::string_view::npos) continue;
        if (layer.PrintBlock(std::string(text.substr(0, baseEnd)),
                             std::string(text.substr(baseEnd + 1, rubyEnd - baseEnd - 1))) ==
            CTextLayer::PRINT_OVERFLOW) {
            layer.ClearPageNow();
        }
        text.remove_prefix(rubyEnd + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto renderer = std::make_shared<CSoftwareRenderer>();
    static const auto fonts = [] {
        auto files = std::make_shared<CCorvanePackFileFactory>();
        return std::make_shared<CFontRenderer>(
            renderer, CFontRenderer::StandardEngines(files, CImageLoaders::CreateStandard(files),
                                                     PlatformFontCatalogue()));
    }();
    // Glyph cells are cached for the whole run, which is faster than drawing every input's glyphs
    // again; a run that has drawn many distinct codes, sizes and styles starts again.
    if (CFontRenderer::AtlasBytes() > 256 << 20) CFontRenderer::ResetCaches();
    std::string_view input = fuzz::AsText(data, size);
    const int options = fuzz::TakeChoice(input, 256);
    const int area = fuzz::TakeChoice(input, 256);
    const int fontSize = fuzz::TakeChoice(input, 256);
    const int spacing = fuzz::TakeChoice(input, 256);

    CTweenTable tweens;
    auto layer = std::make_shared<CTextLayer>("message0", renderer, fonts, tweens);
    layer->SetEncoding((options & 1) != 0 ? CHARSET_UTF8 : CHARSET_SJIS);
    if ((options & 2) != 0) layer->SetIndentPairs({{"(", ")"}, {"\"", "\""}}, (options & 4) != 0);
    CTextLayer::CProperty& property = layer->Property();
    property.face = property.rubyface = "IPAGothic";
    property.align = (options >> 3) & 3;
    property.vertical = (options & 32) != 0;
    property.hung = (options & 64) != 0;
    property.style = (options & 128) != 0 ? TEXT_STYLE_SHADOW | TEXT_STYLE_OUTLINE : 0;
    property.width = (area & 15) * 40;
    property.height = (area >> 4) * 30;
    property.size = static_cast<std::uint8_t>(fontSize % 64);
    property.rubysize = static_cast<std::uint8_t>(fontSize / 64 * 6);
    property.spacetop = property.spacebottom = (spacing & 15) - 4;
    property.spacemiddle = ((spacing >> 4) & 3) - 1;
    property.kerning = property.rubykerning = (spacing >> 6) - 1;

    Lay(*layer, input);
    layer->CommitIfNeeded();
    std::deque<int> chars, blocks;
    std::deque<float> ruby;
    layer->BuildSequences(0, chars, ruby, blocks);
    return 0;
}
