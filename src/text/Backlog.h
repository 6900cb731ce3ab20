// The backlog: the pages the player has read, kept as the text tags that built them (with the font
// states each page started with and an optional annotation) and laid out again whenever they are
// shown, one page at a time into a message layer. Voice tags on a page become links that play the
// voice again. At most MAX_PAGES pages are kept, the newest. Opening fails, with a log line, when
// there is no page or no message layer of the backlog's name; nothing else here fails.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/DisplayObject.h"
#include "engine/EngineServices.h"
#include "save/Serializer.h"
#include "text/FontProperty.h"
#include "text/LinkableTextLayer.h"

namespace corvane {

class CCorvane;
class CDisplay;
class CMessageLayers;

struct CPointF {
    float x = 0, y = 0;
};

// Whether two convex polygons (corners in order, either winding) have a point in common; touching
// edges count.
bool ConvexPolygonsIntersect(const std::vector<CPointF>& a, const std::vector<CPointF>& b);

// In the scrolling view, bound into the layer tree, all pages stand one below the other with
// margins; only the pages inside the game screen are laid out, each into its own clone of the
// message layer that was current when the view was bound, and the game scrolls by moving it.
class CBackLog : public CDisplayObject,
                 public IBacklog,
                 public ISerializable,
                 public std::enable_shared_from_this<CBackLog> {
public:
    using CFontStack = std::deque<CFontProperty>;
    using CTags = std::vector<CScriptBlock>;

    // One stored page: the box its text covered (top left at 0, 0) and its annotation.
    class CPage : public ISerializable {
    public:
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        std::string annotation;

        float Height() const { return maxY - minY + 1; }
        // Elements 0 to 3 the box, 4 the annotation.
        void Serialize(CSerializer& serializer) const override;
        void Deserialize(CSerializer& serializer) override;
    };

    // What save data keeps of the backlog: the pages, their font states and tags (one entry
    // each per page) and the four animation lists of a page change.
    struct CContent : ISerializable {
        std::deque<CPage> pages;
        std::deque<CFontStack> fonts;
        std::deque<CTags> tags;
        std::array<std::vector<CTextLayer::CTweenInfo>, 4> tweens;
        // Elements: 7 the pages, 1 their font states, 2 their tags, 3 to 6 the animation lists.
        void Serialize(CSerializer& serializer) const override;
        // Lists that disagree in length keep their common part, at most MAX_PAGES of the newest.
        void Deserialize(CSerializer& serializer) override;
    };

    static constexpr std::size_t MAX_PAGES = 101;
    // The animation lists of a page change, in the message layers' backlog list order.
    enum TWEEN_LIST : int { DOWN_IN, DOWN_OUT, UP_IN, UP_OUT };

    // `engine` outlives the backlog; `layers` gives the message layer of the backlog's name;
    // `display` where the game screen lies (null: the scrolling view shows nothing).
    CBackLog(CCorvane& engine, std::shared_ptr<CMessageLayers> layers,
             std::shared_ptr<CDisplay> display = nullptr);

    // The one view of the backlog, whichever page of the layer tree shows it.
    std::shared_ptr<IDisplayObject> Clone(bool) const override {
        return std::const_pointer_cast<CBackLog>(shared_from_this());
    }

    // Stores the page that `layer` shows: `record` its tags, `fonts` the font stack it began
    // with. A page without any `print` is not kept; beyond MAX_PAGES the oldest goes.
    void AddPage(CLinkableTextLayer& layer, const CFontStack& fonts, const CTags& record,
                 const std::string& annotation);
    // Removes every page.
    void Clear();
    // Lays one page out into `layer`: its fonts as a stack, then its tags.
    void RenderPage(CLinkableTextLayer& layer, const CFontStack& fonts, const CTags& tags,
                    bool resetTop);

    // IBacklog. Reset puts the settings back to their boot values and keeps the pages.
    void Reset() override;
    bool Open(const std::string& layer) override;
    void Close() override;
    bool Scroll(bool back) override;
    const std::set<std::string>& HiddenLayers() const override { return m_hideList; }
    int PageCount() const override { return static_cast<int>(m_pages.size()); }
    bool PageRecords(int page, bool allfont, std::vector<std::string>& records) override;

    // The saved form is that of CContent.
    void Serialize(CSerializer& serializer) const override { Content().Serialize(serializer); }
    void Deserialize(CSerializer& serializer) override;
    CContent Content() const;
    // Replaces the pages and the animation lists; the view closes.
    void Restore(CContent content);

    const std::deque<CPage>& Pages() const { return m_pages; }
    const std::deque<CFontStack>& PageFonts() const { return m_pageFonts; }
    const std::deque<CTags>& PageTags() const { return m_pageTags; }
    // The page shown in the paged view, or -1.
    int CurrentPage() const { return m_current; }
    bool IsOpen() const { return m_current >= 0 || m_first >= 0; }

    // The scrolling view. Bind starts it with a clone of `templateLayer` (no pages: nothing is
    // bound, true); Unbind ends it.
    bool Bind(const CLinkableTextLayer& templateLayer);
    void Unbind();
    // Forgets the laid-out pages and the view offset, and closes the paged view; true when there
    // are no pages.
    bool ResetView();
    // The laid-out page range of the scrolling view (the shown page in the paged view), -1 when
    // none.
    int FirstDisplayed() const { return m_first >= 0 ? m_first : m_current; }
    int LastDisplayed() const { return m_first >= 0 ? m_last : m_current; }
    int ScrollMax() const { return m_scrollMax; }
    // The page's place in the scrolling view; 0 before the view first laid pages out.
    float PageOffset(int page) const;
    int marginTop = 0, marginMiddle = 0, marginBottom = 0;

    // Settings of the backlog tags.
    bool recording = true;
    bool includeFonts = true;
    std::set<std::string>& HideList() { return m_hideList; }

protected:
    void OnPrepare(const CMatrix2D& world, float alpha, int dirty) override;
    void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override;

private:
    // The game screen's corners in the backlog's own coordinates.
    std::vector<CPointF> VisibleArea(const CMatrix2D& world) const;
    bool IsPageVisible(int page, const std::vector<CPointF>& area) const;
    void LayOutPage(int page);
    // Gives every page its offset; the height of all pages with their margins.
    float PlacePages();
    void ShowPage(int page, TWEEN_LIST out, TWEEN_LIST in);
    // Opens a link on `layer` that plays the voice of `tag` again.
    void OpenVoiceLink(CLinkableTextLayer& layer, const CScriptBlock& tag);

    CCorvane& m_engine;
    // Not owned: the backlog can sit in the display's layer tree, which must not keep it alive.
    std::weak_ptr<CMessageLayers> m_layers;
    std::deque<CPage> m_pages;
    std::deque<CFontStack> m_pageFonts;
    std::deque<CTags> m_pageTags;
    std::set<std::string> m_hideList;
    int m_current = -1;
    // The paged view's layer and the property set it had before the backlog opened.
    std::shared_ptr<CLinkableTextLayer> m_layer;
    CTextProperty m_layerProperty;
    std::weak_ptr<CDisplay> m_display;
    std::shared_ptr<CLinkableTextLayer> m_template;
    std::vector<float> m_offsets;
    std::map<int, std::shared_ptr<CLinkableTextLayer>> m_pageLayers;
    int m_first = -1, m_last = -1;
    int m_scrollMax = 0;
};

// Makes the backlog the engine's backlog service, hands it to the message layers for `rp`, and
// registers `backlog`, `backloglayer` and `writebacklog`.
std::shared_ptr<CBackLog> InstallBacklog(CCorvane& engine, std::shared_ptr<CMessageLayers> layers,
                                         std::shared_ptr<CDisplay> display);

}  // namespace corvane
