// The engine's font state: the default property set that `fontdefault` changes and one font
// stack per message layer, whose back entry is the set in force on that layer. A stack, once a
// layer has been made current, never loses its bottom entry. The tag logic works on a layer
// through IFontLayer, which the message layer implements; the functions never fail on bad
// values (Parse reads them as its rules say) and report the one script error they know through
// their result.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "text/FontProperty.h"

namespace corvane {

// A message layer as the font tags see it: its name and the property set it lays text out with.
class IFontLayer {
public:
    virtual ~IFontLayer() = default;
    virtual const std::string& GetName() const = 0;
    virtual CTextProperty& Property() = 0;
};

class CFontStacks {
public:
    using CStack = std::deque<CFontProperty>;

    // The default set gets its faces in the script character set `charset` (CHARSET_*).
    explicit CFontStacks(int charset = 0) { Reset(charset); }

    // Back to the default set of `charset` and no stacks.
    void Reset(int charset);
    CFontProperty& Default() { return m_default; }
    const CFontProperty& Default() const { return m_default; }
    // The layer's stack; an empty one for a layer never made current.
    CStack& Stack(const std::string& layer) { return m_stacks[layer]; }
    const std::map<std::string, CStack>& Stacks() const { return m_stacks; }
    // A layer becomes current (chgmsg): on first use its stack gets a copy of the default set,
    // which is also written into the layer.
    void Activate(IFontLayer& layer);

    // The layer the tags work on, borrowed; null when no message layer is current.
    void SetCurrent(IFontLayer* layer) { m_current = layer; }
    IFontLayer* Current() const { return m_current; }

private:
    CFontProperty m_default;
    std::map<std::string, CStack> m_stacks;
    IFontLayer* m_current = nullptr;
};

// `font`: the layer's set with `params` parsed into it, written back, then pushed, or put in
// place of the top entry when `stack` is "0" and the stack is not empty.
void ApplyFontTag(CFontStacks& stacks, IFontLayer& layer, const ScriptParams& params);
// `/font`: pops one entry and writes the new top into the layer. True, with nothing changed,
// when the stack holds one entry or none.
bool PopFontTag(CFontStacks& stacks, IFontLayer& layer);
// `fontinit`: the default set into the layer, and the stack reduced to that one entry.
void ResetFontTag(CFontStacks& stacks, IFontLayer& layer);
// `fontdefault`: `params` parsed into the default set.
void DefaultFontTag(CFontStacks& stacks, const ScriptParams& params);

class CCorvane;
// Registers `font`, `/font`, `fontinit` and `fontdefault` on the engine's font stacks.
void RegisterFontTags(CCorvane& engine);

}  // namespace corvane
