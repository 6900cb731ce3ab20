#include "lua/LuaHost.h"

namespace corvane {

void RegisterLuaTags(CCorvane& engine) {
    // A `lua` block's code ran when its script was loaded; the block itself does nothing.
    engine.RegisterTag("lua", [](CCorvane&, const CScriptBlock&, bool) {});
    // The function's arguments are the tag's other parameters.
    engine.DescribeTag("lua", "script");
    engine.DescribeTag("calllua", "function *");
    engine.RegisterTag("calllua", [](CCorvane& target, const CScriptBlock& block, bool) {
        std::string error;
        if (target.Services().lua->CallFunction(block.GetParam("function"), block.GetParams(),
                                                error)) {
            target.Log().Format(1, "%s(%d): [Lua] %s",
                                {target.CurrentFile(), block.GetLine(), error});
        }
    });
}

}  // namespace corvane
