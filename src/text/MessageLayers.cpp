/*
 * Keeps the engine's named message layers, the current one, and the click-wait glyph shown during
 * a wait. Each name maps to a CMessageLayer that is either attached to the display's layer tree or
 * drawn by an overlay after the tree. Switch creates a layer on first use, moves it between the
 * two, and points the font stacks and the message tag log at it. ShowGlyph and HideGlyph pair up:
 * showing records the glyph's tree layer and owning message layer, and a homing glyph's node is
 * lent from the tree root to a holder until hiding returns it. InstallMessageLayers wires this
 * into the engine's services and tags.
 */
#include "text/MessageLayers.h"

#include <cstdio>

#include "display/Display.h"
#include "encoding/Encoding.h"
#include "engine/Corvane.h"
#include "graphics/ImageLoaders.h"
#include "storage/File.h"
#include "text/FontRenderer.h"
#include "text/LinkTags.h"
#include "text/RenderedFont.h"

namespace corvane {
namespace {

// Messages as UTF-8 templates: the font file, the character code in hexadecimal, then the size.
constexpr const char* GLYPH_TOO_LARGE_MESSAGE =
    "%s: 文字 0x%s の字形画像が大きすぎます（%d×%d）。字形は一辺%dピクセルまでです。";
constexpr const char* GLYPH_BROKEN_MESSAGE = "%s: 文字 0x%s の字形画像が読み込めません。";

// Logs a glyph of a pre-rendered font that was rejected (once: it is not decoded again).
void ReportRejectedGlyph(CCorvane& engine, const CGlyphRejection& rejection) {
    // Level 1 is checked first, so a disabled log costs no conversion or formatting.
    if (!engine.Log().IsEnabled(1)) return;
    char code[16];
    // Upper-case hexadecimal without a prefix, so code 8364 gives 20AC. Sixteen bytes hold any
    // 32-bit value.
    std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(rejection.code));
    // A non-empty refusal carries the rejected size, and only the too-large template prints it.
    const bool tooLarge = !rejection.refusal.IsEmpty();
    // The template is converted from UTF-8 into the encoding of the engine's charset, with '?' for
    // anything it cannot hold.
    const std::string text =
        ConvertTextLossy(tooLarge ? GLYPH_TOO_LARGE_MESSAGE : GLYPH_BROKEN_MESSAGE, ENCODING::UTF8,
                         EncodingOfCharset(engine.Charset()), "?");
    engine.Log().Format(1, text,
                        {rejection.fileName, code, rejection.refusal.width,
                         rejection.refusal.height, MAX_GLYPH_CELL_SIDE});
}

}  // namespace

// Draws the message layers that are not layered, after the layer tree, in name order; the
// prepare pass goes the other way so that the top-most layer sees the pointer first.
class CMessageLayers::COverlay : public CDisplayObject {
public:
    explicit COverlay(CMessageLayers& owner) : m_owner(owner) {}

protected:
    // This pass goes in reverse name order and the drawing pass below goes forward. Layered
    // entries are skipped, because the tree reaches them itself.
    void OnPrepare(const CMatrix2D& world, float alpha, int) override {
        const auto& registry = m_owner.m_registry;
        for (auto it = registry.rbegin(); it != registry.rend(); ++it) {
            if (!it->second.layered) it->second.layer->Prepare(world, alpha);
        }
    }
    void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override {
        for (const auto& [name, entry] : m_owner.m_registry) {
            if (!entry.layered) entry.layer->Draw(world, alpha, list);
        }
    }

private:
    CMessageLayers& m_owner;
};

// Holds a homing glyph's layer node while the text shows it after its last character.
class CMessageLayers::CGlyphHolder : public CDisplayObject {
public:
    // Empty except between a homing ShowGlyph and the matching HideGlyph.
    LayerNode node;

protected:
    void OnPrepare(const CMatrix2D& world, float alpha, int) override {
        if (node) node->Prepare(world, alpha);
    }
    void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override {
        if (node) node->Draw(world, alpha, list);
    }
};

CMessageLayers::CMessageLayers(CCorvane& engine, std::shared_ptr<CDisplay> display,
                               std::shared_ptr<CMessageTagLog> tagLog,
                               CFontRendererMaker makeFontRenderer)
    : m_engine(engine),
      m_display(std::move(display)),
      m_tagLog(std::move(tagLog)),
      m_makeFontRenderer(std::move(makeFontRenderer)),
      m_glyphHolder(std::make_shared<CGlyphHolder>()) {
    // With no maker given, each call builds a font renderer from its own pack file factory for
    // font files and images, the platform's font catalogue, and a report of rejected glyphs to the
    // engine's log.
    if (!m_makeFontRenderer) {
        std::shared_ptr<IGraphicsRenderer> renderer = m_display->SharedRenderer();
        // A raw pointer is captured, so the maker relies on the engine outliving the font
        // renderers it makes.
        CCorvane* owner = &m_engine;
        m_makeFontRenderer = [renderer, owner] {
            auto files = std::make_shared<CCorvanePackFileFactory>();
            return std::make_shared<CFontRenderer>(
                renderer, CFontRenderer::StandardEngines(
                              files, CImageLoaders::CreateStandard(files), PlatformFontCatalogue(),
                              [owner](const CGlyphRejection& rejection) {
                                  ReportRejectedGlyph(*owner, rejection);
                              }));
        };
    }
    m_display->AddOverlay(std::make_shared<COverlay>(*this));
    // Reset ends by switching to the unnamed layer, so a current layer exists from construction
    // on.
    Reset();
}

void CMessageLayers::Reset() {
    // Everything is cleared before the switch, which then creates a fresh unnamed layer outside
    // the tree.
    m_registry.clear();
    m_stack.clear();
    m_tweens.clear();
    m_backlogTweens = {};
    m_glyphs.clear();
    m_ruby = {};
    m_shownGlyph.clear();
    m_glyphLayer.clear();
    m_glyphHolder->node.reset();
    m_tagLog->Clear();
    m_current.clear();
    Switch("", LAYERED_KEEP);
}

std::shared_ptr<CMessageLayers::CMessageLayer> CMessageLayers::MakeLayer(const std::string& name) {
    // Each layer gets its own font renderer from the maker, along with the display's renderer,
    // tweens and input.
    auto layer =
        std::make_shared<CMessageLayer>(name, m_display->SharedRenderer(), m_makeFontRenderer(),
                                        m_display->Tweens(), m_display->Input());
    layer->SetEncoding(m_engine.Charset());
    // Random delays draw from the engine's generator, which var and Lua share.
    CCorvane& engine = m_engine;
    layer->SetRandomSource(
        [&engine](std::uint32_t bound) { return std::uint32_t(engine.Random()() % bound); });
    return layer;
}

void CMessageLayers::AttachNode(const std::string& name,
                                const std::shared_ptr<CMessageLayer>& layer) {
    auto node = std::make_shared<CCorvaneLayer>(layer);
    node->SetDirect(true);
    m_display->Root()->SetChild(name, node);
}

void CMessageLayers::Switch(const std::string& name, LAYERED request) {
    auto it = m_registry.find(name);
    // A new name is layered only for LAYERED_ON. LAYERED_KEEP and any other request make it an
    // overlay layer.
    if (it == m_registry.end()) {
        CEntry entry{MakeLayer(name), request == LAYERED_ON};
        if (entry.layered) AttachNode(name, entry.layer);
        it = m_registry.emplace(name, std::move(entry)).first;
    } else if (request != LAYERED_KEEP) {
        CEntry& entry = it->second;
        if (entry.layered) {
            m_display->Root()->SetChild(name, nullptr);
            // The tree's fore page may still show the old object until the next commit, so the
            // registry takes a copy that keeps the page's lines and links.
            auto copy = std::dynamic_pointer_cast<CMessageLayer>(entry.layer->Clone(true));
            // Clone(true) moves the links into the copy. If the cast fails, the original object
            // stays registered.
            if (copy) entry.layer = std::move(copy);
        }
        // The entry is attached again whenever it stays or becomes layered, so a
        // layered-to-layered request also yields a fresh node.
        entry.layered = request == LAYERED_ON;
        if (entry.layered) AttachNode(name, entry.layer);
    }
    m_current = name;
    CMessageLayer& layer = *it->second.layer;
    CFontStacks& fonts = m_engine.FontStacks();
    fonts.SetCurrent(&layer);
    m_tagLog->SetCurrentLayer(name);
    // A layer's font stack is activated and recorded for the page only while it is empty, which
    // keeps fonts set up on earlier visits.
    if (fonts.Stack(name).empty()) {
        fonts.Activate(layer);
        m_tagLog->SetPageFonts(name, fonts.Stack(name));
    }
}

// The pointer is owned by the registry and stops being valid once Reset, or a switch out of the
// tree, replaces the object.
IDisplayObject* CMessageLayers::FindMessageLayer(const std::string& name) {
    const auto it = m_registry.find(name);
    return it == m_registry.end() ? nullptr : it->second.layer.get();
}

void CMessageLayers::PlayInTweens(bool skipping) {
    // Skipping plays an empty list instead of the in-tweens.
    Current().PlayTweens(skipping ? CTweenList{} : TweenLists()[LIST_IN], true);
}

void CMessageLayers::PlayShowTweens() {
    Current().PlayTweens(TweenLists()[LIST_SHOW], false);
}

void CMessageLayers::PlayHideTweens() {
    Current().PlayTweens(TweenLists()[LIST_HIDE], false);
}

bool CMessageLayers::NextIsNewPage() {
    const CCorvane::CCaret& caret = m_engine.Caret();
    // Tags queued ahead of the caret come first, and only the front one decides.
    if (!caret.pending.empty()) return caret.pending.front().GetName() == "rp";
    const CCorvane::CScript* script = m_engine.FindScript(caret.file);
    // A missing script, or a caret outside the script's blocks, counts as no new page.
    if (script == nullptr || caret.index < 0 ||
        static_cast<std::size_t>(caret.index) >= script->blocks.size()) {
        return false;
    }
    return script->blocks[static_cast<std::size_t>(caret.index)]->GetName() == "rp";
}

void CMessageLayers::ShowGlyph() {
    // Only one glyph shows at a time, and the caret's noGlyph flag suppresses it for this wait.
    if (!m_shownGlyph.empty() || m_engine.Caret().noGlyph) return;
    const CGlyphInfo& info = GlyphInfo();
    const bool page = NextIsNewPage();
    // A wait before a new page uses the page glyph's layer and offset, and any other wait uses the
    // ordinary ones.
    const bool has = page ? info.hasPageLayer : info.hasLayer;
    const std::string& name = page ? info.pageLayer : info.layer;
    if (!has || name.empty()) return;
    m_shownGlyph = name;
    m_glyphLayer = m_current;
    const std::shared_ptr<CCorvaneLayer> node = m_display->FindNode(name);
    if (!node) return;
    // A glyph that is not homing just becomes visible on both pages at its own place in the tree.
    if (!info.homing) {
        node->SetOnBothPages([](IDisplayObject& object) { object.SetVisible(true); });
        return;
    }
    // A homing glyph takes its offset, is committed, and its node is lent to the holder that the
    // current message layer draws.
    IDisplayObject& glyph = node->BackContentForWriting();
    glyph.SetLeft(page ? info.pageOffsetX : info.offsetX, true);
    glyph.SetTop(page ? info.pageOffsetY : info.offsetY, true);
    glyph.SetVisible(true);
    node->Commit();
    m_glyphHolder->node = node;
    Current().SetGlyph(m_glyphHolder);
    const std::shared_ptr<CCorvaneLayer>& root = m_display->Root();
    // Removing the node from the root and committing keeps the tree from drawing the glyph a
    // second time.
    root->SetChild(name, nullptr);
    root->Commit();
}

void CMessageLayers::HideTreeLayer(const std::string& name) {
    if (const std::shared_ptr<CCorvaneLayer> node = m_display->FindNode(name)) {
        node->SetOnBothPages([](IDisplayObject& object) { object.SetVisible(false); });
    }
}

void CMessageLayers::HideGlyph() {
    // The suppression flag resets on every call, so it lasts for one wait only.
    m_engine.Caret().noGlyph = false;
    if (m_shownGlyph.empty()) return;
    const auto owner = m_registry.find(m_glyphLayer);
    // operator[] yields default settings, with homing false, for a layer that has none.
    const bool homing = m_glyphs[m_glyphLayer].homing;
    // The node goes back to the root, hidden, under the glyph layer's name, and the owning message
    // layer stops drawing the holder.
    if (homing && m_glyphHolder->node) {
        LayerNode node = std::move(m_glyphHolder->node);
        node->SetOnBothPages([](IDisplayObject& object) { object.SetVisible(false); });
        if (owner != m_registry.end()) owner->second.layer->SetGlyph(nullptr);
        m_display->Root()->SetChild(m_shownGlyph, std::move(node));
    } else if (!homing) {
        HideTreeLayer(m_shownGlyph);
    }
    // A glyph whose layer was never found is forgotten too, so the next wait can show one.
    m_shownGlyph.clear();
    m_glyphLayer.clear();
}

std::shared_ptr<CMessageLayers> InstallMessageLayers(
    CCorvane& engine, std::shared_ptr<CDisplay> display,
    CMessageLayers::CFontRendererMaker makeFontRenderer) {
    // The tag log is placed in the services before the layers are made, so the tags and the layers
    // share one log.
    auto tagLog = std::make_shared<CMessageTagLog>();
    engine.Services().messageTagLog = tagLog;
    auto layers = std::make_shared<CMessageLayers>(engine, std::move(display), std::move(tagLog),
                                                   std::move(makeFontRenderer));
    engine.Services().messages = layers;
    RegisterMessageTags(engine, layers);
    std::weak_ptr<CMessageLayers> weak = layers;
    // The link tags hold the layers weakly. Once the layers are gone, each tag finds no layer and
    // does nothing.
    RegisterLinkTags(engine, [weak]() -> CLinkableTextLayer* {
        const std::shared_ptr<CMessageLayers> owner = weak.lock();
        return owner ? &owner->Current() : nullptr;
    });
    return layers;
}

}  // namespace corvane
