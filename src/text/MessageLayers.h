// The message-layer service: every message layer made so far by name (never removed), which one
// the message tags act on and the stack of `chgmsg`, the four animation lists and the click-wait
// glyph settings of each layer, the open ruby group, and the click-wait glyph on screen. A layer
// that is not layered is drawn by the display after the layer tree; a layered one is a direct
// node of the tree, put on its back page. After Reset the layer "" is current, so a current
// layer always exists. Nothing here fails: bad names and values leave things as they are.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "display/LayerSet.h"
#include "engine/EngineServices.h"
#include "text/GlyphInfo.h"
#include "text/LinkableTextLayer.h"
#include "text/MessageTagLog.h"

namespace corvane {

class CBackLog;
class CCorvane;
class CDisplay;

class CMessageLayers : public IMessageLayers {
public:
    using CMessageLayer = CLinkableTextLayer;
    using CTweenList = CTextLayer::CTweenList;
    // Makes the glyph renderer of a new layer.
    using CFontRendererMaker = std::function<std::shared_ptr<CFontRenderer>()>;

    enum TWEEN_LIST : int { LIST_IN, LIST_OUT, LIST_SHOW, LIST_HIDE, LIST_COUNT };
    using CTweenLists = std::array<CTweenList, LIST_COUNT>;
    // What a switch does to the layered flag of a layer.
    enum LAYERED : int { LAYERED_KEEP, LAYERED_OFF, LAYERED_ON };

    struct CEntry {
        std::shared_ptr<CMessageLayer> layer;
        bool layered = false;
    };

    // The text of a ruby group between `ruby` and `/ruby`. `mark` is the size of the layer's
    // page record before the `ruby` tag; `carried` says that the group's opening records stayed
    // on an earlier page because the group overflowed.
    struct CRubyCapture {
        bool active = false;
        std::string base;
        std::string ruby;
        std::string layer;
        std::size_t mark = 0;
        bool carried = false;
    };

    // `engine` and `display` outlive the service; `makeFontRenderer` null selects the engine's
    // standard font engines over the game's files and the installed fonts.
    CMessageLayers(CCorvane& engine, std::shared_ptr<CDisplay> display,
                   std::shared_ptr<CMessageTagLog> tagLog,
                   CFontRendererMaker makeFontRenderer = nullptr);

    // IMessageLayers
    void Reset() override;
    bool IsInTweenDone() override { return Current().IsInTweenDone(); }
    bool IsOutTweenDone() override { return Current().IsOutTweenDone(); }
    void FinishInTweens() override { Current().FinishInTweens(); }
    void PlayInTweens(bool skipping) override;
    void PlayShowTweens() override;
    void PlayHideTweens() override;
    void StopInTweens() override { Current().StopInTweens(); }
    void ShowGlyph() override;
    void HideGlyph() override;
    void EnableLinks() override { Current().EnableLinks(); }
    void DisableLinks() override { Current().DisableLinks(); }
    IDisplayObject* FindMessageLayer(const std::string& name) override;
    std::shared_ptr<CTextLayer> CurrentTextLayer() override {
        return m_registry.at(m_current).layer;
    }
    void SetAutomodeIndicator(const std::string& layer) override;
    void ShowAutomodeIndicator(bool visible) override;
    void FadeBacklogLayer(bool in) override;
    int ContentWidth() override { return Current().GetContentWidth(); }
    int ContentHeight() override { return Current().GetContentHeight(); }

    // The layer the message tags act on.
    CMessageLayer& Current() { return *m_registry.at(m_current).layer; }
    const std::string& CurrentName() const { return m_current; }
    // Makes `name` current, creating it when needed and applying the layered request; the font
    // tags and the tag log follow. A new layer's font stack starts from the default set.
    void Switch(const std::string& name, LAYERED request);
    std::deque<std::string>& Stack() { return m_stack; }
    const std::map<std::string, CEntry>& Registry() const { return m_registry; }

    CTweenLists& TweenLists() { return m_tweens[m_current]; }
    std::map<std::string, CTweenLists>& AllTweenLists() { return m_tweens; }
    // The backlog's four lists: down in, down out, up in, up out.
    CTweenLists& BacklogTweenLists() { return m_backlogTweens; }
    CGlyphInfo& GlyphInfo() { return m_glyphs[m_current]; }
    std::map<std::string, CGlyphInfo>& GlyphInfos() { return m_glyphs; }
    const std::string& ShownGlyph() const { return m_shownGlyph; }
    // Makes the layer `name` of the layer tree invisible on both pages, when it exists.
    void HideTreeLayer(const std::string& name);
    CRubyCapture& Ruby() { return m_ruby; }
    // Per message layer, the layer shown while automode is on and the layer faded in while the
    // backlog is open over it; a layer without an entry has none.
    std::map<std::string, std::string>& AutomodeIndicators() { return m_automodeIndicators; }
    std::map<std::string, std::string>& BacklogLayers() { return m_backlogLayers; }
    // The backlog that `rp` hands finished pages to; held weakly, as the backlog holds this.
    void SetBacklog(const std::shared_ptr<CBackLog>& backlog) { m_backlog = backlog; }
    std::shared_ptr<CBackLog> Backlog() const { return m_backlog.lock(); }
    // The message layer `name`, or null.
    std::shared_ptr<CMessageLayer> FindLayer(const std::string& name) const;
    CMessageTagLog& TagLog() { return *m_tagLog; }
    // A glyph renderer as message layers get one.
    std::shared_ptr<CFontRenderer> MakeFontRenderer() { return m_makeFontRenderer(); }

private:
    class COverlay;
    class CGlyphHolder;

    std::shared_ptr<CMessageLayer> MakeLayer(const std::string& name);
    // Stores the layer as a direct node of the tree's back page.
    void AttachNode(const std::string& name, const std::shared_ptr<CMessageLayer>& layer);
    // Whether the block the script runs next is an `rp` tag.
    bool NextIsNewPage();

    CCorvane& m_engine;
    std::shared_ptr<CDisplay> m_display;
    std::shared_ptr<CMessageTagLog> m_tagLog;
    CFontRendererMaker m_makeFontRenderer;
    std::map<std::string, CEntry> m_registry;
    std::string m_current;
    std::deque<std::string> m_stack;
    std::map<std::string, CTweenLists> m_tweens;
    CTweenLists m_backlogTweens;
    std::map<std::string, CGlyphInfo> m_glyphs;
    CRubyCapture m_ruby;
    std::map<std::string, std::string> m_automodeIndicators;
    std::map<std::string, std::string> m_backlogLayers;
    std::weak_ptr<CBackLog> m_backlog;
    std::string m_shownGlyph;
    // The message layer the shown glyph belongs to.
    std::string m_glyphLayer;
    std::shared_ptr<CGlyphHolder> m_glyphHolder;
};

// Makes the message-layer service over the engine's display (InstallDisplay first) with an
// in-memory message tag log, and registers the message and link tags on it.
std::shared_ptr<CMessageLayers> InstallMessageLayers(
    CCorvane& engine, std::shared_ptr<CDisplay> display,
    CMessageLayers::CFontRendererMaker makeFontRenderer = nullptr);

// `print`, `rt`, `rp`, `ruby`, `/ruby`, `indent`, `prohibit`, `scetween`, `scein`, `sceout`,
// `glyph`, `chgmsg` and `/chgmsg` on the service.
void RegisterMessageTags(CCorvane& engine, std::shared_ptr<CMessageLayers> layers);

}  // namespace corvane
