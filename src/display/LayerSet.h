// The layer tree. A node has a fore page (what the screen shows) and a back page (what layer tags
// edit); both start as the same content and children list, and the first edit of the back page
// copies them (copy-on-write). Commit makes the back page the fore page again, recursively.
// Children are kept in byte-wise name order, which is the drawing order; the prepare pass visits
// them last to first so that the top-most layer sees the pointer first. Layer paths are names
// joined by "."; only group nodes have children, and no node lies deeper than MAX_PATH_DEPTH.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "display/DisplayObject.h"
#include "display/Layer.h"
#include "display/TweenTable.h"

namespace corvane {

class CLayerSet;
using LayerNode = std::shared_ptr<CLayerSet>;

class CLayerSet {
public:
    enum KIND : int { KIND_GROUP = 0, KIND_OBJECT = 1, KIND_IMAGE = 2 };
    using Children = std::map<std::string, LayerNode>;

    // The group's own properties, applied to all its children.
    class CPropertyHolder : public CDisplayObject {
    public:
        explicit CPropertyHolder(CLayerSet* node) : m_node(node) {}
        std::shared_ptr<IDisplayObject> Clone(bool copyValues) const override;

    protected:
        void OnPrepare(const CMatrix2D& world, float alpha, int dirty) override;
        void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override;

    private:
        CLayerSet* m_node;
    };

    // A group node when `content` is null, otherwise an image node (an ILayer) or an object node.
    explicit CLayerSet(std::shared_ptr<IDisplayObject> content = nullptr);
    virtual ~CLayerSet() = default;
    CLayerSet(const CLayerSet&) = delete;
    CLayerSet& operator=(const CLayerSet&) = delete;

    // A path names at most this many levels ("a.b" is two): the tree stays shallow enough for
    // the passes that walk it recursively, whatever ids a script writes.
    static constexpr std::size_t MAX_PATH_DEPTH = 64;
    // The number of levels `path` names.
    static std::size_t PathDepth(std::string_view path);

    KIND GetKind() const { return m_kind; }
    // The node at `path` among the back children, or null.
    LayerNode Find(std::string_view path) const;
    // Stores `node` at `path` (null removes it), creating missing groups on the way; does nothing
    // through an image or object node, nor for a path deeper than MAX_PATH_DEPTH.
    void SetChild(std::string_view path, LayerNode node);
    const Children& ForeChildren() const { return *m_foreChildren; }
    const Children& BackChildren() const { return *m_backChildren; }
    IDisplayObject& ForeContent() const { return *m_foreContent; }
    const IDisplayObject& BackContent() const { return *m_backContent; }
    // The back content, copied from the fore content first when they are one.
    IDisplayObject& BackContentForWriting();
    // The image content of a page, or null for groups and object nodes.
    ILayer* ForeLayer() const { return dynamic_cast<ILayer*>(m_foreContent.get()); }
    ILayer* BackLayer() const { return dynamic_cast<ILayer*>(m_backContent.get()); }
    // Runs `set` on the fore content and, when it differs, the back content.
    void SetOnBothPages(const std::function<void(IDisplayObject&)>& set);
    // Runs `set` on both pages' image content (nothing for groups and object nodes).
    void SetOnBothLayers(const std::function<void(ILayer&)>& set);
    void Commit();
    // Every node under this one: full paths (prefix + name) to nodes, back page.
    void Enumerate(const std::string& prefix, std::map<std::string, LayerNode>& out) const;

    void Prepare(const CMatrix2D& parent, float alpha) { m_foreContent->Prepare(parent, alpha); }
    // Draws the fore page, or the back page (back children with their back pages) when `back`.
    void Draw(const CMatrix2D& parent, float alpha, CDrawList& list, bool back = false);

    // Event-enabled switching: both pages of an image node; every fore (and differing back)
    // child of a group.
    void SetEventEnabled(int kind, bool enabled);

protected:
    // A new empty group of this node's class.
    virtual LayerNode NewGroup() const { return std::make_shared<CLayerSet>(); }

private:
    void PrepareChildren(const CMatrix2D& world, float alpha);
    void DrawChildren(const CMatrix2D& world, float alpha, CDrawList& list);
    Children& BackChildrenForWriting();

    KIND m_kind;
    std::shared_ptr<IDisplayObject> m_foreContent;
    std::shared_ptr<IDisplayObject> m_backContent;
    std::shared_ptr<Children> m_foreChildren;
    std::shared_ptr<Children> m_backChildren;
    bool m_drawingBack = false;
};

// The engine's node: adds the shown alpha (where a fade-in returns to), property application from
// tag parameters and the suspension of dragging.
class CCorvaneLayer : public CLayerSet {
public:
    using CLayerSet::CLayerSet;

    int ShownAlpha() const { return m_shownAlpha; }
    void SetShownAlpha(int alpha) { m_shownAlpha = alpha; }
    // Direct nodes take property edits on their fore content and need no commit.
    void SetDirect(bool direct) { m_direct = direct; }
    // Converts and sets each common property present in `params` on the back content.
    void ApplyProperties(const ScriptParams& params);
    // Clears draggable where it is set, remembering it per page; false sets it back. Groups
    // pass the call to every back child.
    void SuspendDragging(bool suspend);
    // The keys of the tweens acting on this node. Keys of tweens that ended by themselves are
    // dropped as new ones arrive; stopping or finishing them empties the set.
    void AddTweenKey(CTweenTable& table, CTweenTable::Key key);
    void StopTweens(CTweenTable& table);
    void FinishTweens(CTweenTable& table);
    const std::set<CTweenTable::Key>& TweenKeys() const { return m_tweenKeys; }

protected:
    LayerNode NewGroup() const override { return std::make_shared<CCorvaneLayer>(); }

private:
    int m_shownAlpha = 255;
    bool m_direct = false;
    bool m_dragSuspended[2] = {false, false};
    std::set<CTweenTable::Key> m_tweenKeys;
};

// One integer property of a display object, as tweens set it.
using PropertySet = void (*)(IDisplayObject& object, int value);
// A tween setter writing a property of `node` on both pages. It holds the node weakly: a tween
// never keeps a layer alive.
std::function<void(int)> NodePropertySetter(const std::shared_ptr<CCorvaneLayer>& node,
                                            PropertySet set);

// The tween-key set operations shared by layer nodes and message layers.
void AddTweenKey(std::set<CTweenTable::Key>& keys, CTweenTable& table, CTweenTable::Key key);
// Empties `keys` first, so that ends that reach the set again find it empty.
void EndTweens(std::set<CTweenTable::Key>& keys, CTweenTable& table, bool finish);

// Common properties from tag parameters, one converter per name (also used for message layers).
void ApplyDisplayProperties(IDisplayObject& object, const ScriptParams& params);
// Percent to 16.16: (v / 100) * 65536 + (v % 100) * 65536 / 100 in integers.
std::int32_t PercentToScale(std::int32_t percent);

}  // namespace corvane
