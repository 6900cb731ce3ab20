/*
 * Turns tag parameter strings into display-object property calls and implements the layer tree's
 * paging. Text is parsed by DecimalInt, Flag and ParseClip and applied through the PROPERTIES
 * table in table order. A group node prepares and draws through a CPropertyHolder that calls back
 * into the node's children; edits go to back pages copied on first write, and Commit publishes
 * them recursively. CCorvaneLayer adds property application, drag suspension and tween-key
 * tracking on top of these pages.
 */
#include "display/LayerSet.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "display/DrawList.h"

namespace corvane {
namespace {

// Leading decimal digits after optional spaces and a sign, clamped to int32; 0 without digits.
std::int32_t DecimalInt(std::string_view text) {
    // Only spaces are skipped; e.g. "  -12px" gives -12.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Accumulation stops once the value passes INT32_MAX, so the int64 cannot overflow;
        // "99999999999" clamps to INT32_MAX, and "-2147483648" reaches exactly INT32_MIN.
        if (value <= std::numeric_limits<std::int32_t>::max()) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return INT32_MAX;
    if (value < std::numeric_limits<std::int32_t>::min()) return INT32_MIN;
    return std::int32_t(value);
}

// Any text other than exactly "0" is true, including "00" or "false".
bool Flag(const std::string& text) {
    return text != "0";
}

// Exactly four comma-separated numbers x, y, w, h.
bool ParseClip(const std::string& text, CRect& clip) {
    // Returns true when the text is rejected, leaving clip untouched, and false once clip is set.
    std::vector<std::int32_t> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // A length of npos takes the rest of the text for the last part.
        const std::string_view part = std::string_view(text).substr(
            start, comma == std::string::npos ? comma : comma - start);
        std::size_t i = 0;
        while (i < part.size() && part[i] == ' ') ++i;
        if (i < part.size() && (part[i] == '-' || part[i] == '+')) ++i;
        // Each part must start with a digit after spaces and a sign; trailing text is allowed, so
        // "5px" reads as 5 but "x5" rejects the whole clip.
        if (i >= part.size() || part[i] < '0' || part[i] > '9') return true;
        values.push_back(DecimalInt(part));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // "1,2,3" or "1,2,3,4,5" are rejected, since only four values make a rectangle.
    if (values.size() != 4) return true;
    clip = CRect(values[0], values[1], values[2], values[3]);
    return false;
}

// Names are compared exactly and case-sensitively; an unknown name leaves the mode as it was.
const struct {
    const char* name;
    int mode;
} LAYER_MODES[] = {{"normal", 0}, {"add", 1}, {"multiply", 2}, {"screen", 4}};

using PropertySetter = void (*)(IDisplayObject&, const std::string&);
// Numeric properties go through DecimalInt, so a value with no leading digits sets 0 rather than
// being skipped; clip and layermode are the only entries that can ignore their text.
const struct {
    const char* name;
    PropertySetter set;
} PROPERTIES[] = {
    {"left", [](IDisplayObject& o, const std::string& v) { o.SetLeft(DecimalInt(v), true); }},
    {"top", [](IDisplayObject& o, const std::string& v) { o.SetTop(DecimalInt(v), true); }},
    {"alpha", [](IDisplayObject& o, const std::string& v) { o.SetAlpha(DecimalInt(v)); }},
    {"anchorx", [](IDisplayObject& o, const std::string& v) { o.SetAnchorX(DecimalInt(v)); }},
    {"anchory", [](IDisplayObject& o, const std::string& v) { o.SetAnchorY(DecimalInt(v)); }},
    {"rotate", [](IDisplayObject& o, const std::string& v) { o.SetRotate(DecimalInt(v)); }},
    {"xscale",
     [](IDisplayObject& o, const std::string& v) { o.SetXScale(PercentToScale(DecimalInt(v))); }},
    {"yscale",
     [](IDisplayObject& o, const std::string& v) { o.SetYScale(PercentToScale(DecimalInt(v))); }},
    {"reversex", [](IDisplayObject& o, const std::string& v) { o.SetReverseX(Flag(v)); }},
    {"reversey", [](IDisplayObject& o, const std::string& v) { o.SetReverseY(Flag(v)); }},
    {"visible", [](IDisplayObject& o, const std::string& v) { o.SetVisible(Flag(v)); }},
    {"clip",
     [](IDisplayObject& o, const std::string& v) {
         CRect clip;
         if (!ParseClip(v, clip)) o.SetClip(clip);
     }},
    {"layermode",
     [](IDisplayObject& o, const std::string& v) {
         for (const auto& mode : LAYER_MODES) {
             if (v == mode.name) o.SetLayerMode(mode.mode);
         }
     }},
};

// Takes the first name off `path` ("a" of "a.b.c", leaving "b.c"); true while more follow.
bool TakeFirstName(std::string_view& path, std::string& first) {
    // E.g. "a.b.c" gives first "a" and leaves "b.c"; "a" gives "a", empties the path and returns
    // false; "a..b" yields an empty middle name.
    const std::size_t dot = path.find('.');
    first.assign(path.substr(0, dot));
    path.remove_prefix(dot == std::string_view::npos ? path.size() : dot + 1);
    return dot != std::string_view::npos;
}

}  // namespace

std::int32_t PercentToScale(std::int32_t percent) {
    // Whole hundreds and the remainder are scaled separately to keep precision: 150 gives 65536 +
    // 32768 = 98304, and -150 gives -65536 - 32768 = -98304.
    const std::int64_t scale =
        std::int64_t(percent / 100) * 65536 + std::int64_t(percent % 100) * 65536 / 100;
    if (scale > INT32_MAX) return INT32_MAX;
    if (scale < INT32_MIN) return INT32_MIN;
    return std::int32_t(scale);
}

void ApplyDisplayProperties(IDisplayObject& object, const ScriptParams& params) {
    // Applied in table order, whatever order the parameters came in; absent names leave their
    // property alone.
    for (const auto& property : PROPERTIES) {
        auto it = params.find(property.name);
        if (it != params.end()) property.set(object, it->second);
    }
}

// --- Group content ------------------------------------------------------------------------------

std::shared_ptr<IDisplayObject> CLayerSet::CPropertyHolder::Clone(bool copyValues) const {
    // The copy points at the same node, so a cloned group page still prepares and draws that
    // node's children.
    auto copy = std::make_shared<CPropertyHolder>(m_node);
    if (copyValues) copy->CopyValuesFrom(*this);
    return copy;
}

// The group's own matrix and alpha become the parent values for every child.
void CLayerSet::CPropertyHolder::OnPrepare(const CMatrix2D& world, float alpha, int) {
    m_node->PrepareChildren(world, alpha);
}

void CLayerSet::CPropertyHolder::OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) {
    m_node->DrawChildren(world, alpha, list);
}

// --- Nodes --------------------------------------------------------------------------------------

CLayerSet::CLayerSet(std::shared_ptr<IDisplayObject> content)
    : m_kind(!content                                          ? KIND_GROUP
             : dynamic_cast<ILayer*>(content.get()) != nullptr ? KIND_IMAGE
                                                               : KIND_OBJECT),
      m_foreContent(content ? std::move(content) : std::make_shared<CPropertyHolder>(this)),
      m_backContent(m_foreContent),
      m_foreChildren(std::make_shared<Children>()),
      m_backChildren(m_foreChildren) {}

std::size_t CLayerSet::PathDepth(std::string_view path) {
    // Counts dots plus one: "a.b" is 2, and an empty path is 1.
    return 1 + static_cast<std::size_t>(std::count(path.begin(), path.end(), '.'));
}

LayerNode CLayerSet::Find(std::string_view path) const {
    const CLayerSet* group = this;
    std::string first;
    for (;;) {
        const bool more = TakeFirstName(path, first);
        auto it = group->m_backChildren->find(first);
        if (it == group->m_backChildren->end()) return nullptr;
        if (!more) return it->second;
        // A non-group in the middle of the path ends the search with null.
        if (it->second->GetKind() != KIND_GROUP) return nullptr;
        group = it->second.get();
    }
}

CLayerSet::Children& CLayerSet::BackChildrenForWriting() {
    // The copied map shares the child nodes themselves; only the list is duplicated, and each
    // child keeps its own pages.
    if (m_backChildren == m_foreChildren)
        m_backChildren = std::make_shared<Children>(*m_foreChildren);
    return *m_backChildren;
}

void CLayerSet::SetChild(std::string_view path, LayerNode node) {
    // Checked before the walk, so an over-deep path creates no groups either.
    if (PathDepth(path) > MAX_PATH_DEPTH) return;
    CLayerSet* group = this;
    std::string first;
    while (TakeFirstName(path, first)) {
        auto it = group->m_backChildren->find(first);
        LayerNode child;
        if (it == group->m_backChildren->end()) {
            // Removing through a missing group stops without creating it.
            if (!node) return;
            // NewGroup keeps intermediate groups of the caller's node class.
            child = group->NewGroup();
            group->BackChildrenForWriting()[first] = child;
        } else {
            child = it->second;
            if (child->GetKind() != KIND_GROUP) return;
        }
        group = child.get();
    }
    // Removing an absent name returns before copy-on-write, so no needless list copy is made.
    if (!node && !group->m_backChildren->count(first)) return;
    Children& children = group->BackChildrenForWriting();
    if (node) {
        children[first] = std::move(node);
    } else {
        children.erase(first);
    }
}

IDisplayObject& CLayerSet::BackContentForWriting() {
    // Cloning with values gives the back page its own object, so back edits no longer reach the
    // screen until Commit.
    if (m_backContent == m_foreContent) m_backContent = m_foreContent->Clone(true);
    return *m_backContent;
}

void CLayerSet::SetOnBothPages(const std::function<void(IDisplayObject&)>& set) {
    set(*m_foreContent);
    if (m_backContent != m_foreContent) set(*m_backContent);
}

void CLayerSet::SetOnBothLayers(const std::function<void(ILayer&)>& set) {
    if (ILayer* fore = ForeLayer()) set(*fore);
    if (m_backContent != m_foreContent) {
        if (ILayer* back = BackLayer()) set(*back);
    }
}

void CLayerSet::Commit() {
    // Children are committed before this node's pages switch; a child already removed from the
    // back list is not committed. Afterwards fore and back share pointers again, so the next edit
    // copies afresh.
    for (auto& [name, child] : *m_backChildren) child->Commit();
    m_foreContent = m_backContent;
    m_foreChildren = m_backChildren;
}

// Recurses only into groups, in map order, with paths extended by ".".
void CLayerSet::Enumerate(const std::string& prefix, std::map<std::string, LayerNode>& out) const {
    for (const auto& [name, child] : *m_backChildren) {
        out[prefix + name] = child;
        if (child->GetKind() == KIND_GROUP) child->Enumerate(prefix + name + ".", out);
    }
}

void CLayerSet::Draw(const CMatrix2D& parent, float alpha, CDrawList& list, bool back) {
    // DrawChildren reads this flag through the group's property holder, so the whole subtree draws
    // the same page; it is cleared after the draw.
    m_drawingBack = back;
    (back ? *m_backContent : *m_foreContent).Draw(parent, alpha, list);
    m_drawingBack = false;
}

// Children run last to first, so the top-most layer handles the pointer before those under it.
void CLayerSet::PrepareChildren(const CMatrix2D& world, float alpha) {
    // Copied so that a handler running in the pass cannot invalidate the walk.
    const std::shared_ptr<Children> children = m_foreChildren;
    for (auto it = children->rbegin(); it != children->rend(); ++it) {
        it->second->Prepare(world, alpha);
    }
}

void CLayerSet::DrawChildren(const CMatrix2D& world, float alpha, CDrawList& list) {
    const Children& children = m_drawingBack ? *m_backChildren : *m_foreChildren;
    // The back flag is passed down so nested groups pick their back children too.
    for (const auto& [name, child] : children) child->Draw(world, alpha, list, m_drawingBack);
}

void CLayerSet::SetEventEnabled(int kind, bool enabled) {
    if (m_kind != KIND_GROUP) {
        SetOnBothLayers([&](ILayer& layer) { layer.SetEventEnabled(kind, enabled); });
        return;
    }
    // A child shared by both lists is set twice to the same value.
    for (auto& [name, child] : *m_foreChildren) child->SetEventEnabled(kind, enabled);
    if (m_backChildren != m_foreChildren) {
        for (auto& [name, child] : *m_backChildren) child->SetEventEnabled(kind, enabled);
    }
}

// --- Engine nodes -------------------------------------------------------------------------------

void CCorvaneLayer::ApplyProperties(const ScriptParams& params) {
    // Direct nodes edit the fore page in place; others copy it to the back page on the first
    // write.
    ApplyDisplayProperties(m_direct ? ForeContent() : BackContentForWriting(), params);
}

void CCorvaneLayer::SuspendDragging(bool suspend) {
    // Only children that are CCorvaneLayer nodes take part in the recursion.
    if (GetKind() == KIND_GROUP) {
        for (auto& [name, child] : BackChildren()) {
            if (auto* node = dynamic_cast<CCorvaneLayer*>(child.get())) {
                node->SuspendDragging(suspend);
            }
        }
        return;
    }
    ILayer* pages[2] = {ForeLayer(), BackLayer()};
    // When both pages are one object it is handled once, under index 0.
    if (pages[1] == pages[0]) pages[1] = nullptr;
    for (int i = 0; i < 2; ++i) {
        if (!pages[i]) continue;
        // Only pages that were draggable are recorded, so resuming never makes a layer draggable
        // that was not; a repeated suspend keeps its record.
        if (suspend && pages[i]->GetDraggable()) {
            pages[i]->SetDraggable(false);
            m_dragSuspended[i] = true;
        } else if (!suspend && m_dragSuspended[i]) {
            pages[i]->SetDraggable(true);
            m_dragSuspended[i] = false;
        }
    }
}

void CCorvaneLayer::AddTweenKey(CTweenTable& table, CTweenTable::Key key) {
    corvane::AddTweenKey(m_tweenKeys, table, key);
}

void CCorvaneLayer::StopTweens(CTweenTable& table) {
    EndTweens(m_tweenKeys, table, false);
}

void CCorvaneLayer::FinishTweens(CTweenTable& table) {
    EndTweens(m_tweenKeys, table, true);
}

std::function<void(int)> NodePropertySetter(const std::shared_ptr<CCorvaneLayer>& node,
                                            PropertySet set) {
    std::weak_ptr<CCorvaneLayer> weak = node;
    // The lambda holds only the weak pointer; once the node is gone, each call does nothing.
    return [weak, set](int value) {
        if (std::shared_ptr<CCorvaneLayer> live = weak.lock()) {
            live->SetOnBothPages([&](IDisplayObject& object) { set(object, value); });
        }
    };
}

void AddTweenKey(std::set<CTweenTable::Key>& keys, CTweenTable& table, CTweenTable::Key key) {
    // Endless scripts start tween after tween on one layer: forget the ones that are over.
    std::erase_if(keys, [&](CTweenTable::Key old) { return !table.IsRunning(old); });
    keys.insert(key);
}

void EndTweens(std::set<CTweenTable::Key>& keys, CTweenTable& table, bool finish) {
    // Iterating the swapped-out set keeps the walk valid even if Stop or Finish adds keys to
    // `keys` again.
    std::set<CTweenTable::Key> ended;
    ended.swap(keys);
    for (const CTweenTable::Key key : ended) {
        if (finish) {
            table.Finish(key);
        } else {
            table.Stop(key);
        }
    }
}

}  // namespace corvane
