/*
 * Makes the characters printed inside a link into pointer targets and turns their clicks and hover
 * into link actions and a pulsing highlight. Each CLinkableOneChar made while a link is open
 * carries a white additive image layer whose pointer events only set flags on the character.
 * CLinkableTextLayer gathers the characters of each placed block into its last COneLink. After
 * each prepare pass, every link reads and clears those flags, running its action on a click or
 * starting and ending the pulse tweens when hover changes. Disabling and enabling links drop and
 * re-register the highlight handlers of every linked character.
 */
#include "text/LinkableTextLayer.h"

#include "graphics/Blend.h"

namespace corvane {
namespace {

using CLinkableOneChar = CLinkableTextLayer::CLinkableOneChar;

// The highlight's pulse. It holds its highlight weakly and ends by itself once the highlight is
// gone, so an endless pulse on a page that has been cleared never lingers in the tween table.
class CPulseTween : public ITween {
public:
    explicit CPulseTween(const std::shared_ptr<CLayer>& highlight)
        : m_target(highlight),
          m_tween(
              [target = std::weak_ptr<CLayer>(highlight)](int alpha) {
                  // The setter holds only a weak reference, so a pulse that outlives its highlight
                  // writes nothing.
                  if (auto layer = target.lock()) layer->SetAlpha(alpha);
              },
              0, CLinkableOneChar::PULSE_ALPHA, CLinkableOneChar::PULSE_MS) {
        // A yoyo count of -1 keeps the tween swinging from 0 to 128 and back until HoverEnd sets a
        // finite count.
        m_tween.SetYoyoCount(-1);
    }

    bool Update(std::uint32_t nowMs) override {
        // Stopping once the highlight is gone lets IsEnded report the tween as done without
        // another Update.
        if (m_target.expired()) m_tween.Stop();
        return m_tween.IsEnded() || m_tween.Update(nowMs);
    }
    void Stop() override { m_tween.Stop(); }
    void Finish() override { m_tween.Finish(); }
    CIntTween& Tween() { return m_tween; }

private:
    std::weak_ptr<CLayer> m_target;
    CIntTween m_tween;
};

// Registration and unregistration walk this same list, so every handler set by one is cleared by
// the other.
constexpr int HIGHLIGHT_EVENTS[] = {ILayer::EVENT_CLICK, ILayer::EVENT_ROLLOVER,
                                    ILayer::EVENT_ROLLOUT};

}  // namespace

// --- COneLink ------------------------------------------------------------------------------

std::vector<std::shared_ptr<CLinkableOneChar>> CLinkableTextLayer::COneLink::Chars() const {
    std::vector<std::shared_ptr<CLinkableOneChar>> chars;
    chars.reserve(m_chars.size());
    for (const auto& weak : m_chars) {
        if (auto c = weak.lock()) chars.push_back(std::move(c));
    }
    return chars;
}

void CLinkableTextLayer::COneLink::Update() {
    const auto chars = Chars();
    bool clicked = false;
    bool hovered = false;
    for (const auto& c : chars) {
        // TakeClicked runs first on every character, so each click flag is cleared even after a
        // click was already found. Written as `clicked || ...`, it would leave later flags set for
        // the next frame.
        clicked = c->TakeClicked() || clicked;
        hovered = hovered || c->IsHovered();
    }
    if (clicked) {
        // Disabling clears the flags of every character of the layer, so of two links clicked
        // in one frame only the one opened first acts.
        m_layer->DisableLinks();
        m_hovered = false;
        // The action runs from a local copy, so the callable stays alive for the whole call
        // whatever the action does to this link or to the layer's list.
        const Action action = m_action;
        if (action) action();
        return;
    }
    // Pulses start and end only when the link's hover state changes. Moving the pointer from the
    // first character of a link to the second keeps m_hovered true and leaves the pulses running.
    if (!m_hovered && hovered) {
        for (const auto& c : chars) c->HoverStart();
        m_hovered = true;
    } else if (m_hovered && !hovered) {
        for (const auto& c : chars) c->HoverEnd();
        m_hovered = false;
    }
}

// --- CLinkableOneChar ----------------------------------------------------------------------

CLinkableOneChar::CLinkableOneChar(CLinkableTextLayer& layer, std::uint32_t code, bool ruby)
    : COneChar(layer, code, ruby), m_tweens(&layer.Tweens()) {
    // Only a character made while a link is open, on a layer with a renderer, gets a highlight.
    // Other characters have no events and never react.
    if (!layer.m_linkOpen || !layer.Renderer()) return;
    const CProperty& p = layer.Property();
    // The highlight covers the advance and the character's share of the line: the spacing above
    // it and, for main text, below it.
    const int width = GetAdvance();
    // For example, main text of size 24 with spacemiddle 4 and spacebottom 2 gives a 30-pixel-high
    // cover, and ruby of rubysize 10 with spacetop 3 gives 13.
    const int height = ruby ? p.rubysize + p.spacetop : p.size + p.spacemiddle + p.spacebottom;
    // Nothing to cover (no glyph, or kerning that eats the cell): no empty surface is made.
    if (width < 1 || height < 1) return;
    std::shared_ptr<ISurface> surface = layer.Renderer()->CreateSurface();
    // Create reports failure as true, and the character is then left without a highlight.
    if (!surface || surface->Create(width, height, ISurface::PIXEL_BITS_32, 0)) return;
    surface->Lock();
    // Opaque white, so with additive blending the highlight brightens the glyph by its current
    // alpha.
    surface->Fill(0xFFFFFFFFu);
    surface->ContentWritten();
    surface->Unlock();
    m_highlight = std::make_shared<CLayer>(layer.Renderer(), layer.m_input);
    m_highlight->SetImage(std::move(surface));
    // Raising the cover by the spacing above the character makes it start at the top of the
    // character's share of the line.
    m_highlight->SetTop(ruby ? -p.spacetop : -p.spacemiddle, true);
    m_highlight->SetAlpha(0);
    m_highlight->SetLayerMode(BLEND_ADD);
    // The sink calls back into this character, which owns it together with the highlight.
    m_sink = std::make_shared<CLayerCallbackSink>([this](int kind) {
        switch (kind) {
            case ILayer::EVENT_CLICK:
                OnClick();
                break;
            case ILayer::EVENT_ROLLOVER:
                OnRollOver();
                break;
            case ILayer::EVENT_ROLLOUT:
                OnRollOut();
                break;
            default:
                break;
        }
    });
    RegisterEvents();
}

void CLinkableOneChar::RegisterEvents() {
    if (!m_highlight) return;
    for (int kind : HIGHLIGHT_EVENTS) {
        m_highlight->SetEventHandler(kind, CLayerCallbackSink::Handler(m_sink, kind));
    }
}

void CLinkableOneChar::UnregisterEvents() {
    // Clearing the flags here is what lets DisableLinks drop clicks already taken in the same
    // frame.
    m_clicked = false;
    m_hovered = false;
    StopPulse();
    if (!m_highlight) return;
    // Alpha is reset because stopping the pulse can leave it mid-swing.
    m_highlight->SetAlpha(0);
    for (int kind : HIGHLIGHT_EVENTS) m_highlight->SetEventHandler(kind, nullptr);
}

void CLinkableOneChar::HoverStart() {
    StopPulse();
    if (!m_highlight) return;
    // Any earlier pulse was stopped just above, so each character has at most one registered
    // pulse. Its key is kept for HoverEnd and StopPulse.
    m_highlightTween = m_tweens->Register(std::make_unique<CPulseTween>(m_highlight));
}

void CLinkableOneChar::HoverEnd() {
    // Find yields null for a pulse that has ended or was never started, and the cast yields null
    // for any other tween type. Either way there is nothing to end.
    auto* pulse = dynamic_cast<CPulseTween*>(m_tweens->Find(m_highlightTween));
    if (!pulse) return;
    // One more swing down when rising; a falling swing simply completes.
    pulse->Tween().SetYoyoCount(pulse->Tween().IsReversed() ? 0 : 1);
}

void CLinkableOneChar::StopPulse() {
    // Key 0 stands for no pulse.
    if (m_highlightTween == 0) return;
    m_tweens->Stop(m_highlightTween);
    m_highlightTween = 0;
}

void CLinkableOneChar::OnPrepare(const CMatrix2D& world, float alpha, int dirty) {
    COneChar::OnPrepare(world, alpha, dirty);
    if (m_highlight) m_highlight->Prepare(world, alpha);
}

void CLinkableOneChar::OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) {
    COneChar::OnDraw(world, alpha, list);
    if (m_highlight) m_highlight->Draw(world, alpha, list);
}

// --- CLinkableTextLayer --------------------------------------------------------------------

CLinkableTextLayer::CLinkableTextLayer(std::string name,
                                       std::shared_ptr<IGraphicsRenderer> renderer,
                                       std::shared_ptr<CFontRenderer> fontRenderer,
                                       CTweenTable& tweens, CInput* input)
    : CTextLayer(std::move(name), std::move(renderer), std::move(fontRenderer), tweens),
      m_input(input) {}

// The copy always gets the same renderers, tween table, input and random source. It gets the
// values, the links and the open state only with copyValues.
std::shared_ptr<IDisplayObject> CLinkableTextLayer::Clone(bool copyValues) const {
    auto copy = std::make_shared<CLinkableTextLayer>(GetName(), Renderer(), FontRenderer(),
                                                     Tweens(), m_input);
    copy->SetRandomSource(RandomSource());
    if (!copyValues) return copy;
    copy->CopyStateFrom(*this);
    copy->m_linksEnabled = m_linksEnabled;
    // The links move to the copy and the source's list is emptied through its mutable members, so
    // only one layer updates them.
    copy->m_links = std::move(m_links);
    m_links.clear();
    copy->m_linkOpen = std::exchange(m_linkOpen, false);
    // Each link's back pointer moves to the copy, so a click disables the copy's links.
    for (const auto& link : copy->m_links) link->m_layer = copy.get();
    return copy;
}

int CLinkableTextLayer::AddBlock(std::shared_ptr<COneBlock> block) {
    ++m_addDepth;
    const int result = CTextLayer::AddBlock(block);
    --m_addDepth;
    // Only the outermost call appends, and only for a placed block. An overflowing block, a nested
    // placement by wrapping, no open link or no link at all leaves the links unchanged.
    if (result == ADD_OVERFLOW || m_addDepth != 0 || !m_linkOpen || m_links.empty()) return result;
    COneLink& link = *m_links.back();
    // Main and ruby characters both join the link. Characters of any other type are skipped by the
    // cast.
    for (const COneBlock::CharList* chars : {&block->Chars(), &block->RubyChars()}) {
        for (const auto& c : *chars) {
            if (auto linkable = std::dynamic_pointer_cast<CLinkableOneChar>(c)) {
                link.Append(linkable);
            }
        }
    }
    return result;
}

void CLinkableTextLayer::ClearPage(const CTweenList& outTweens) {
    CTextLayer::ClearPage(outTweens);
    // The links go with the page, and an open link closes, so text printed after the clear joins
    // no link.
    m_links.clear();
    m_linkOpen = false;
}

void CLinkableTextLayer::Commit() {
    if (m_linkOpen) EndLink();
    CTextLayer::Commit();
}

void CLinkableTextLayer::BeginLink(Action action) {
    // Opening a link while one is open ends the old one first, so links never nest and the new one
    // takes all following blocks.
    if (m_linkOpen) EndLink();
    m_links.push_back(std::make_shared<COneLink>(*this, std::move(action)));
    m_linkOpen = true;
}

void CLinkableTextLayer::EnableLinks() {
    // Characters without a highlight ignore this, since RegisterEvents returns early.
    ForEachChar([](CLinkableOneChar& c) { c.RegisterEvents(); });
}

void CLinkableTextLayer::DisableLinks() {
    ForEachChar([](CLinkableOneChar& c) { c.UnregisterEvents(); });
}

// Only characters that joined a link and still exist are visited.
void CLinkableTextLayer::ForEachChar(const std::function<void(CLinkableOneChar&)>& call) {
    for (const auto& link : m_links) {
        for (const auto& c : link->Chars()) call(*c);
    }
}

void CLinkableTextLayer::OnPrepare(const CMatrix2D& world, float alpha, int dirty) {
    CTextLayer::OnPrepare(world, alpha, dirty);
    // By index: an action may clear the page, and with it the list.
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        // The local shared_ptr keeps the link alive while its action clears the page and empties
        // m_links.
        const std::shared_ptr<COneLink> link = m_links[i];
        link->Update();
    }
}

std::shared_ptr<CLinkableTextLayer::COneChar> CLinkableTextLayer::CreateChar(std::uint32_t code,
                                                                             bool ruby) {
    // The base text layer makes its characters through this, so the characters here are linkable
    // ones.
    return std::make_shared<CLinkableOneChar>(*this, code, ruby);
}

}  // namespace corvane
