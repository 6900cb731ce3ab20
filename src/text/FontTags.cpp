// The font tags on the engine's font stacks and the current message layer.
#include <array>
#include <functional>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "engine/Corvane.h"
#include "text/FontStacks.h"

namespace corvane {
namespace {

constexpr const char* UNPAIRED_FONT_UTF8 = "%s(%d): [%s] 対になるfontタグが見つかりません。";

// The message in the script character set, converted once per character set.
const std::string& UnpairedFontMessage(int charset) {
    static std::array<std::string, 3> texts;
    std::string& text = texts.at(charset == CHARSET_SJIS || charset == CHARSET_EUCJP ? charset : 2);
    if (text.empty())
        text =
            ConvertTextLossy(UNPAIRED_FONT_UTF8, ENCODING::UTF8, EncodingOfCharset(charset), "?");
    return text;
}

// A tag that changes the current message layer; without one it does nothing. `run` returns true
// when the tag changed nothing and so is not recorded.
using CLayerTag = std::function<bool(CCorvane&, CFontStacks&, IFontLayer&, const CScriptBlock&)>;

struct CFontTagRow {
    const char* name;
    CLayerTag run;
};

const std::array<CFontTagRow, 3> LAYER_TAGS = {{
    {"font",
     [](CCorvane&, CFontStacks& stacks, IFontLayer& layer, const CScriptBlock& block) {
         ApplyFontTag(stacks, layer, block.GetParams());
         return false;
     }},
    {"/font",
     [](CCorvane& engine, CFontStacks& stacks, IFontLayer& layer, const CScriptBlock& block) {
         if (!PopFontTag(stacks, layer)) return false;
         engine.Log().Format(3, UnpairedFontMessage(engine.Charset()),
                             {engine.CurrentFile(), block.GetLine(), block.GetName()});
         return true;
     }},
    {"fontinit",
     [](CCorvane&, CFontStacks& stacks, IFontLayer& layer, const CScriptBlock&) {
         ResetFontTag(stacks, layer);
         return false;
     }},
}};

}  // namespace

void RegisterFontTags(CCorvane& engine) {
    for (const CFontTagRow& row : LAYER_TAGS) {
        const CLayerTag& run = row.run;
        engine.RegisterTag(row.name,
                           [&run](CCorvane& engine, const CScriptBlock& block, bool restoring) {
                               CFontStacks& stacks = engine.FontStacks();
                               IFontLayer* layer = stacks.Current();
                               if (layer == nullptr) return;
                               if (!run(engine, stacks, *layer, block) && !restoring)
                                   engine.Services().messageTagLog->Record(block);
                           });
    }
    engine.RegisterTag("fontdefault", [](CCorvane& engine, const CScriptBlock& block, bool) {
        DefaultFontTag(engine.FontStacks(), block.GetParams());
    });
    const std::string properties = CFontProperty::ParameterNames();
    engine.DescribeTag("font", properties + " stack");
    engine.DescribeTag("fontdefault", properties);
    engine.DescribeTag("/font", "");
    engine.DescribeTag("fontinit", "");
}

}  // namespace corvane
