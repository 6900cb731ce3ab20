/*
 * Runs the engine's screen: it holds the layer tree under a root node, runs the prepare pass over
 * the tree, sliders and overlays, and collects the fore page into a draw list that is composed
 * when drawn. HasVisibleChanges and Draw share one collected list through m_nextCollected, which
 * every change to what would be drawn clears so that the next Draw collects again. Each transition
 * is one tween whose completion flips to the back page and then runs the caller's resume.
 * StopTransition drops that resume before stopping the tween, and FinishTransition drops it before
 * finishing.
 */
#include "display/Display.h"

#include "graphics/ImageLoaders.h"
#include "graphics/SoftwareRenderer.h"
#include "shell/DynamicVariables.h"
#include "storage/File.h"

namespace corvane {

CDisplay::CDisplay(std::shared_ptr<IGraphicsRenderer> renderer, CInput* input)
    : m_renderer(std::move(renderer)), m_input(input), m_root(std::make_shared<CCorvaneLayer>()) {
    const CDynamicVariables& settings = CDynamicVariables::Instance();
    m_width = settings.GetInt("ini.Width");
    m_height = settings.GetInt("ini.Height");
    // Without a renderer, a null one is made at the configured size, using 800 by 600 for any
    // setting that is not positive. Sizes that are not set then come from the back buffer, so the
    // renderer must exist before the sizes are final and before the surface manager and transition
    // are made from them.
    if (!m_renderer) {
        auto null = std::make_shared<CNullRenderer>();
        null->Initialize(m_width > 0 ? m_width : 800, m_height > 0 ? m_height : 600);
        m_renderer = null;
    }
    if (m_width <= 0) m_width = m_renderer->GetBackBufferWidth();
    if (m_height <= 0) m_height = m_renderer->GetBackBufferHeight();
    m_loaders = CImageLoaders::CreateStandard(std::make_shared<CCorvanePackFileFactory>());
    m_surfaces = std::make_unique<CSurfaceManager>(m_renderer, m_loaders,
                                                   settings.GetInt("ini.SurfaceCacheSize"));
    m_transition = std::make_unique<CTransition>(m_renderer, m_width, m_height);
}

void CDisplay::Reset() {
    // The transition stops first, so its resume is dropped and cannot run into the new scene.
    StopTransition();
    // Stopped, not finished: no completion of the old scene runs into the new one.
    m_tweens.Clear();
    m_messageTweens.clear();
    m_tweenSet.reset();
    // Overlays and the screen cover are kept.
    m_root = std::make_shared<CCorvaneLayer>();
    m_sliders.clear();
    m_nextCollected = false;
}

void CDisplay::StopMessageLayerTweens(const std::string& name) {
    auto it = m_messageTweens.find(name);
    if (it == m_messageTweens.end()) return;
    // The keys are moved out and the entry erased before the tweens end, so nothing that runs
    // while they end sees this entry.
    std::set<CTweenTable::Key> keys = std::move(it->second);
    m_messageTweens.erase(it);
    EndTweens(keys, m_tweens, false);
}

void CDisplay::Layout(const CScreenLayout& layout, int, int) {
    // The client size is unused; only the layout's scale and offset build the game matrix.
    m_game = CMatrix2D(layout.scale, 0, layout.offsetX, 0, layout.scale, layout.offsetY);
    m_offsetX = layout.offsetX;
    m_offsetY = layout.offsetY;
    m_nextCollected = false;
}

// --- Transitions --------------------------------------------------------------------------------

void CDisplay::Flip() {
    m_transition->End();
    m_root->Commit();
    m_nextCollected = false;
}

void CDisplay::StopTransition() {
    // The resume is cleared before the tween stops, so even a completion run by the stop would
    // find no resume.
    m_transitionResume = nullptr;
    m_tweens.Stop(m_transitionTween);
    m_transitionTween = 0;
    m_transition->End();
}

void CDisplay::StartTransition(int timeMs, int from, int to, std::function<void(int)> setter,
                               std::function<void()> resume) {
    auto tween = std::make_unique<CIntTween>(std::move(setter), from, to, timeMs);
    tween->SetCompletion([this] {
        m_transitionTween = 0;
        Flip();
        // The resume is moved out and cleared before it runs, so a resume that starts another
        // transition keeps the resume it set.
        std::function<void()> resume = std::move(m_transitionResume);
        m_transitionResume = nullptr;
        if (resume) resume();
    });
    // The resume lives in a member rather than in the lambda, so StopTransition and
    // FinishTransition can drop it.
    m_transitionResume = std::move(resume);
    m_transitionTween = m_tweens.Register(std::move(tween));
    m_nextCollected = false;
}

void CDisplay::StartCrossfade(int timeMs, std::function<void()> resume) {
    StopTransition();
    m_transition->BeginCrossfade();
    StartTransition(
        timeMs, 0, 255, [this](int alpha) { m_transition->SetAlpha(alpha); }, std::move(resume));
}

void CDisplay::StartRule(int timeMs, int vague, std::function<void()> resume) {
    StopTransition();
    m_transition->BeginRule(vague);
    // The position runs vague past both ends of 0 to 255: with vague 64 it goes from -64 to 319.
    StartTransition(
        timeMs, -vague, 255 + vague, [this](int position) { m_transition->SetPosition(position); },
        std::move(resume));
}

void CDisplay::FinishTransition() {
    // With the resume dropped first, the completion flips but resumes nothing; when no tween is
    // running, the page is flipped directly.
    m_transitionResume = nullptr;
    if (m_transitionTween != 0 && m_tweens.IsRunning(m_transitionTween)) {
        m_tweens.Finish(m_transitionTween);
    } else {
        Flip();
    }
}

void CDisplay::Prepare() {
    // Nothing reacts to the pointer while the screen is changing, whatever the engine waits for.
    if (m_transition->Mode() != CTransition::MODE_NONE) return;
    // Holding the root keeps the tree alive should a handler replace it.
    const std::shared_ptr<CCorvaneLayer> root = m_root;
    root->Prepare(m_game, 255.0f);
    // A slider's change handler may run a tag that replaces the map.
    const auto sliders = m_sliders;
    for (const auto& [id, slider] : sliders) slider->Prepare(m_game, 255.0f);
    for (const std::shared_ptr<IDisplayObject>& overlay : m_overlays)
        overlay->Prepare(m_game, 255.0f);
    m_nextCollected = false;
}

void CDisplay::CollectFore(CDrawList& list) {
    // The list is cleared first because Draw hands back the list that was swapped out of
    // m_composed.
    list.Clear();
    if (m_cover) {
        m_cover->Collect(list, m_renderer->GetBackBufferWidth(), m_renderer->GetBackBufferHeight());
        return;
    }
    m_root->Draw(m_game, 255.0f, list);
    // During a transition the root is drawn a second time into m_back, with an identity matrix and
    // the extra flag set. The transition then combines that list with the game matrix into the
    // output after the tree's own items.
    if (m_transition->Mode() != CTransition::MODE_NONE) {
        m_back.Clear();
        m_root->Draw(CMatrix2D(), 255.0f, m_back, true);
        m_transition->Collect(m_back, m_game, list);
    }
    for (const auto& [id, slider] : m_sliders) slider->Draw(m_game, 255.0f, list);
    for (const std::shared_ptr<IDisplayObject>& overlay : m_overlays)
        overlay->Draw(m_game, 255.0f, list);
}

bool CDisplay::HasVisibleChanges() {
    CollectFore(m_next);
    // Draw reuses this list unless something clears m_nextCollected in between.
    m_nextCollected = true;
    // Equal lists mean the next frame would look the same as the last one composed.
    return !(m_next == m_composed);
}

void CDisplay::Draw() {
    if (!m_nextCollected) CollectFore(m_next);
    m_renderer->SetTarget(nullptr);
    m_next.Compose();
    // After the swap, m_composed holds what was just composed and m_next holds the older list,
    // which the next collect clears.
    std::swap(m_composed, m_next);
    m_nextCollected = false;
}

bool CDisplay::IsMoviePlaying(const std::string& layer) {
    const std::shared_ptr<CCorvaneLayer> node = FindNode(layer);
    return node && node->IsAttachedPlaying();
}

void CDisplay::FadeLayers(const std::set<std::string>& layers, bool in) {
    constexpr int FADE_MS = 1000;
    for (const std::string& id : layers) {
        std::shared_ptr<CCorvaneLayer> node = FindNode(id);
        if (!node) continue;
        // A tween still running on the layer jumps to its end, so the fade starts from there.
        node->FinishTweens(m_tweens);
        // A fade out starts from the fore page's alpha and ends at 0 without hiding the layer. A
        // fade in first sets both pages to alpha 0 and visible, then goes to the node's
        // ShownAlpha.
        int from = node->ForeContent().GetAlpha();
        if (in) {
            from = 0;
            node->SetOnBothPages([](IDisplayObject& object) {
                object.SetAlpha(0);
                object.SetVisible(true);
            });
        }
        node->AddTweenKey(
            m_tweens, m_tweens.Register(std::make_unique<CIntTween>(
                          NodePropertySetter(node, [](IDisplayObject& o, int v) { o.SetAlpha(v); }),
                          from, in ? node->ShownAlpha() : 0, FADE_MS)));
    }
}

std::shared_ptr<CCorvaneLayer> CDisplay::FindNode(const std::string& id) const {
    if (id == "!") return m_root;
    return std::dynamic_pointer_cast<CCorvaneLayer>(m_root->Find(id));
}

namespace {
CLayerInfo LayerInfoOf(const std::string& id, const CLayerSet& node) {
    // The values are read from the back content.
    const IDisplayObject& content = node.BackContent();
    CLayerInfo info;
    info.id = id;
    info.left = content.GetLeft();
    info.top = content.GetTop();
    info.width = content.GetWidth();
    info.height = content.GetHeight();
    info.alpha = content.GetAlpha();
    info.xscale = content.GetXScale();
    info.yscale = content.GetYScale();
    info.rotate = content.GetRotate();
    info.layermode = content.GetLayerMode();
    info.visible = content.GetVisible();
    return info;
}
}  // namespace

bool CDisplay::FindLayerInfo(const std::string& id, CLayerInfo& info) {
    const std::shared_ptr<CCorvaneLayer> node = FindNode(id);
    // Returns true when no node has the id, leaving info unchanged, and false after filling it.
    if (!node) return true;
    info = LayerInfoOf(id, *node);
    return false;
}

std::vector<CLayerInfo> CDisplay::ListLayerInfo() {
    std::map<std::string, LayerNode> nodes;
    m_root->Enumerate("", nodes);
    std::vector<CLayerInfo> infos;
    // The map orders the result by id.
    for (const auto& [id, node] : nodes) infos.push_back(LayerInfoOf(id, *node));
    return infos;
}

}  // namespace corvane
