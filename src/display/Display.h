// The engine's display: the layer tree with its root, the renderer and surface manager that layers
// are made from, and the two passes of every frame. It keeps the draw list of the last composed
// frame so that it can tell whether the next frame would look any different. Layer events leave
// through the event sink that the engine installs, which layers hold only weakly. It also runs the
// transitions from the fore page to the back page, each driven by one tween of its table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/DrawList.h"
#include "display/LayerSet.h"
#include "display/Transition.h"
#include "display/TweenTable.h"
#include "engine/EngineServices.h"
#include "graphics/Renderer.h"
#include "graphics/SurfaceManager.h"
#include "input/Input.h"

namespace corvane {

// What takes the whole screen while it is set (the full-screen movie): the layer tree, the
// transition and the overlays are not drawn, and it adds its own items in back-buffer pixels.
class IScreenCover {
public:
    virtual ~IScreenCover() = default;
    virtual void Collect(CDrawList& list, int backBufferWidth, int backBufferHeight) = 0;
};

class CDisplay : public IDisplay {
public:
    // Without a renderer layers are composed off-screen by a null renderer of the game size.
    // `input` is borrowed and may be null (no pointer events).
    CDisplay(std::shared_ptr<IGraphicsRenderer> renderer, CInput* input);

    // IDisplay
    void Reset() override;
    void Prepare() override;
    void Draw() override;
    void Layout(const CScreenLayout& layout, int clientWidth, int clientHeight) override;
    // Finishes the transition tween without running its resume; the caller resumes.
    void FinishTransition() override;
    void SetDragSuspended(bool suspended) override { m_root->SuspendDragging(suspended); }
    void FadeLayers(const std::set<std::string>& layers, bool in) override;
    bool UsesSoftwareRenderer() const override { return m_renderer->IsSoftware(); }
    bool FindLayerInfo(const std::string& id, CLayerInfo& info) override;
    std::vector<CLayerInfo> ListLayerInfo() override;
    int ScreenWidth() const override { return m_width; }
    int ScreenHeight() const override { return m_height; }
    bool HasVisibleChanges() override;
    bool IsMoviePlaying(const std::string& layer) override;
    // Null shows the scene again.
    void SetScreenCover(std::shared_ptr<IScreenCover> cover) {
        m_cover = std::move(cover);
        m_nextCollected = false;
    }

    const std::shared_ptr<CCorvaneLayer>& Root() const { return m_root; }
    // The node at `id`, with "!" the root; null when there is none.
    std::shared_ptr<CCorvaneLayer> FindNode(const std::string& id) const;
    IGraphicsRenderer& Renderer() { return *m_renderer; }
    const std::shared_ptr<IGraphicsRenderer>& SharedRenderer() const { return m_renderer; }
    CSurfaceManager& Surfaces() { return *m_surfaces; }
    CInput* Input() const { return m_input; }
    // Every running tween of the engine (layers, transitions, text animations).
    CTweenTable& Tweens() { return m_tweens; }
    void AdvanceTweens(std::uint32_t nowMs) override { m_tweens.Update(nowMs); }
    // The keys of the tweens acting on the message layer `name` ("~name" in layer tags).
    std::set<CTweenTable::Key>& MessageLayerTweens(const std::string& name) {
        return m_messageTweens[name];
    }
    // Stops the tweens of a message layer that goes away.
    void StopMessageLayerTweens(const std::string& name);
    // What [tweenset] collects until [/tweenset]: the queue, the layer ids of its tweens and
    // whether one of them holds the script.
    struct CTweenSet {
        CTweenQueue queue;
        std::vector<std::string> ids;
        bool sync = false;
    };
    // The open [tweenset], or null.
    std::unique_ptr<CTweenSet>& OpenTweenSet() { return m_tweenSet; }
    void SetEventSink(std::shared_ptr<ILayerEventSink> sink) { m_sink = std::move(sink); }
    std::weak_ptr<ILayerEventSink> EventSink() const { return m_sink; }
    const CMatrix2D& GameMatrix() const { return m_game; }
    // The fore page as it would be drawn now, with the transition layer over it while a
    // transition runs.
    void CollectFore(CDrawList& list);
    // Objects outside the layer tree (message layers that are not nodes of it), prepared and
    // drawn after the tree in the order added. They outlive Reset: their owners reset them.
    void AddOverlay(std::shared_ptr<IDisplayObject> overlay) {
        m_overlays.push_back(std::move(overlay));
        m_nextCollected = false;
    }
    void RemoveOverlay(const IDisplayObject* overlay) {
        std::erase_if(m_overlays, [overlay](const auto& held) { return held.get() == overlay; });
        m_nextCollected = false;
    }
    // The sliders by id, prepared and drawn after the layer tree (and its transition) and before
    // the overlays. Reset removes them.
    std::map<std::string, std::shared_ptr<IDisplayObject>>& Sliders() { return m_sliders; }
    // The image decoders, for images that bypass the surface cache.
    CImageLoaders& Loaders() { return *m_loaders; }
    // Where the game screen sits in the client area (the layout's offset).
    float LayoutOffsetX() const { return m_offsetX; }
    float LayoutOffsetY() const { return m_offsetY; }

    // --- Transitions -----------------------------------------------------------------------
    CTransition& Transition() { return *m_transition; }
    // Shows the back page at once: the transition mode ends and the root is committed.
    void Flip();
    // Starts a crossfade or a rule transition (over the rule surface, already set) of `timeMs`;
    // when its tween ends by itself or is finished, the back page is committed and then `resume`
    // runs, unless FinishTransition ended it. A transition still running is dropped first.
    void StartCrossfade(int timeMs, std::function<void()> resume);
    void StartRule(int timeMs, int vague, std::function<void()> resume);

private:
    void StartTransition(int timeMs, int from, int to, std::function<void(int)> setter,
                         std::function<void()> resume);
    void StopTransition();

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    CInput* m_input;
    std::shared_ptr<CImageLoaders> m_loaders;
    std::unique_ptr<CSurfaceManager> m_surfaces;
    std::shared_ptr<CCorvaneLayer> m_root;
    std::shared_ptr<ILayerEventSink> m_sink;
    CMatrix2D m_game;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    int m_width = 0;
    int m_height = 0;
    CTweenTable m_tweens;
    std::map<std::string, std::set<CTweenTable::Key>> m_messageTweens;
    std::unique_ptr<CTweenSet> m_tweenSet;
    std::unique_ptr<CTransition> m_transition;
    CTweenTable::Key m_transitionTween = 0;
    std::function<void()> m_transitionResume;
    CDrawList m_back;
    std::map<std::string, std::shared_ptr<IDisplayObject>> m_sliders;
    std::vector<std::shared_ptr<IDisplayObject>> m_overlays;
    std::shared_ptr<IScreenCover> m_cover;
    CDrawList m_composed;
    CDrawList m_next;
    bool m_nextCollected = false;
};

}  // namespace corvane
