// Until message layers draw text, a text block's text goes to the debug log at level 0, so that
// a headless run still shows what the game says.
#include "engine/Corvane.h"

namespace corvane {

void RegisterPrintLogTag(CCorvane& engine) {
    engine.RegisterTag("print", [](CCorvane& target, const CScriptBlock& block, bool restoring) {
        if (!restoring) target.Log().Write(0, block.GetParam("data"));
    });
}

}  // namespace corvane
