// The tags that change the key roles and move the pointer.
#include "engine/Corvane.h"

namespace corvane {
namespace {

void TagKeyConfig(CCorvane& engine, const CScriptBlock& block, bool) {
    // Without "role" nothing is configured and a level-1 message naming the tag is logged.
    if (!block.HasParam("role")) {
        engine.Log().Write(
            1, block.ToDisplayString(engine.CurrentFile(),
                                     engine.Messages().Get(ENGINE_MESSAGE::ROLE_REQUIRED)));
        return;
    }
    // "keys" is passed on as written, even when absent.
    engine.KeyConfig().Configure(LeadingInt(block.GetParam("role")), block.GetParam("keys"));
}

void TagMouse(CCorvane& engine, const CScriptBlock& block, bool) {
    // Both coordinates are required; if either is missing, the pointer stays put and nothing is
    // logged.
    if (!block.HasParam("left") || !block.HasParam("top")) return;
    engine.Input().SetCursor(LeadingInt(block.GetParam("left")), LeadingInt(block.GetParam("top")));
}

}  // namespace

void RegisterInputTags(CCorvane& engine) {
    engine.RegisterTag("keyconfig", TagKeyConfig);
    engine.RegisterTag("mouse", TagMouse);
    engine.DescribeTag("keyconfig", "role keys");
    engine.DescribeTag("mouse", "left top");
}

}  // namespace corvane
