/*
 * Keeps each layer's stack and the layer's property set in step: whenever a function changes a
 * stack's back entry, it writes that same entry into the layer. Layers are found by name, so any
 * name reaching Stack makes an empty stack for it.
 */
#include "text/FontStacks.h"

namespace corvane {

void CFontStacks::Reset(int charset) {
    m_default = CFontProperty::Defaults(charset);
    m_stacks.clear();
}

void CFontStacks::Activate(IFontLayer& layer) {
    CStack& stack = Stack(layer.GetName());
    // A layer that already has entries keeps its stack and its current set; only the first
    // activation seeds them.
    if (!stack.empty()) return;
    stack.push_back(m_default);
    layer.Property() = m_default;
}

void ApplyFontTag(CFontStacks& stacks, IFontLayer& layer, const ScriptParams& params) {
    // Starts from the layer's present set, so attributes absent from params keep their values.
    CFontProperty set(layer.Property());
    set.Parse(params);
    layer.Property() = set;
    CFontStacks::CStack& stack = stacks.Stack(layer.GetName());
    auto keep = params.find("stack");
    // An empty stack always gets a push, even with stack=0, so back() is never read from an empty
    // deque.
    if (stack.empty() || keep == params.end() || keep->second != "0")
        stack.push_back(std::move(set));
    else
        stack.back() = std::move(set);
}

bool PopFontTag(CFontStacks& stacks, IFontLayer& layer) {
    CFontStacks::CStack& stack = stacks.Stack(layer.GetName());
    // The bottom entry is never popped; true reports an unpaired tag to the caller.
    if (stack.size() <= 1) return true;
    stack.pop_back();
    layer.Property() = stack.back();
    return false;
}

void ResetFontTag(CFontStacks& stacks, IFontLayer& layer) {
    layer.Property() = stacks.Default();
    CFontStacks::CStack& stack = stacks.Stack(layer.GetName());
    stack.clear();
    stack.push_back(stacks.Default());
}

void DefaultFontTag(CFontStacks& stacks, const ScriptParams& params) {
    stacks.Default().Parse(params);
}

}  // namespace corvane
