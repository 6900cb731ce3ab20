// The tags that edit the macro file list: the files whose labels act as tags.
#include <algorithm>

#include "engine/Corvane.h"

namespace corvane {
namespace {

void TagMacroAdd(CCorvane& engine, const CScriptBlock& block, bool) {
    std::vector<std::string>& files = engine.MacroFiles();
    const std::string& file = block.GetParam("file");
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
}

void TagMacroDelete(CCorvane& engine, const CScriptBlock& block, bool) {
    std::vector<std::string>& files = engine.MacroFiles();
    const auto it = std::find(files.begin(), files.end(), block.GetParam("file"));
    if (it != files.end()) files.erase(it);
}

// The parameters each tag reads (engine/TagParameters.h).
const CTagParameterRow MACRO_TAG_PARAMETERS[] = {
    {"macroadd", "file:script"},
    {"macrodel", "file"},
};

}  // namespace

void RegisterMacroTags(CCorvane& engine) {
    engine.RegisterTag("macroadd", TagMacroAdd);
    engine.RegisterTag("macrodel", TagMacroDelete);
    engine.DescribeTags(MACRO_TAG_PARAMETERS);
}

}  // namespace corvane
