// Image layers: a display object showing a surface through the renderer's image layer, and the
// target of pointer events. Events are found in the prepare pass, once per frame, and handed to a
// handler: a copy of the script block that set it, bound to the event sink weakly, so that a
// layer never keeps the engine alive and a handler that outlives it does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "display/DisplayObject.h"
#include "graphics/Renderer.h"
#include "input/Input.h"
#include "script/ScriptBlock.h"

namespace corvane {

// Where fired layer events go (the engine's event dispatch).
class ILayerEventSink {
public:
    virtual ~ILayerEventSink() = default;
    virtual void Fire(int kind, bool penetration, const CScriptBlock& block) = 0;
};

class CLayerHandler {
public:
    CLayerHandler(std::weak_ptr<ILayerEventSink> sink, int kind, bool penetration,
                  CScriptBlock block)
        : m_sink(std::move(sink)),
          m_kind(kind),
          m_penetration(penetration),
          m_block(std::move(block)) {}
    // Does nothing once the sink is gone.
    void operator()() const {
        if (auto sink = m_sink.lock()) sink->Fire(m_kind, m_penetration, m_block);
    }
    const CScriptBlock& Block() const { return m_block; }
    bool Penetration() const { return m_penetration; }

private:
    std::weak_ptr<ILayerEventSink> m_sink;
    int m_kind;
    bool m_penetration;
    CScriptBlock m_block;
};
using LayerHandler = std::shared_ptr<const CLayerHandler>;

// A sink that runs engine code instead of a script: each fired event calls back with its kind.
// Handlers hold the sink weakly, so whoever owns the sink decides how long the callback can run;
// once it is gone, the layer's handlers do nothing.
class CLayerCallbackSink : public ILayerEventSink {
public:
    explicit CLayerCallbackSink(std::function<void(int kind)> callback)
        : m_callback(std::move(callback)) {}
    void Fire(int kind, bool, const CScriptBlock&) override { m_callback(kind); }
    // A handler for `kind` bound to `sink`.
    static LayerHandler Handler(const std::shared_ptr<CLayerCallbackSink>& sink, int kind) {
        return std::make_shared<const CLayerHandler>(sink, kind, true, CScriptBlock());
    }

private:
    std::function<void(int)> m_callback;
};

class ILayer : public virtual IDisplayObject {
public:
    enum EVENT_TYPE : int {
        EVENT_CLICK,
        EVENT_ROLLOVER,
        EVENT_ROLLOUT,
        EVENT_DRAGIN,
        EVENT_DRAG,
        EVENT_DRAGOUT,
        EVENT_COUNT
    };

    virtual std::shared_ptr<ISurface> GetImage() const = 0;
    virtual std::shared_ptr<ISurface> GetMask() const = 0;
    virtual std::uint32_t GetColorKey() const = 0;
    virtual int GetClickableThreshold() const = 0;
    virtual bool GetDraggable() const = 0;
    virtual LayerHandler GetEventHandler(int kind) const = 0;
    virtual bool GetEventEnabled(int kind) const = 0;
    virtual void SetImage(std::shared_ptr<ISurface> image) = 0;
    // Takes an empty mask, or an 8-bit mask of the image's size over a 24- or 32-bit image; any
    // other mask is ignored.
    virtual void SetMask(std::shared_ptr<ISurface> mask) = 0;
    virtual void SetColorKey(std::uint32_t key) = 0;
    virtual void SetClickableThreshold(int threshold) = 0;
    virtual void SetDraggable(bool draggable) = 0;
    virtual void SetEventHandler(int kind, LayerHandler handler) = 0;
    virtual void SetEventEnabled(int kind, bool enabled) = 0;
    // Starts a drag from the current pointer (draggable layers only) and fires dragin.
    virtual void DragStart() = 0;
};

class CLayer : public ILayer, public CDisplayObject {
public:
    // `input` is borrowed (the process's input state) and may be null: no events then.
    CLayer(std::shared_ptr<IGraphicsRenderer> renderer, CInput* input);

    int GetWidth() const override;
    int GetHeight() const override;
    std::shared_ptr<IDisplayObject> Clone(bool copyValues) const override;
    void SetClip(const CRect& clip) override;
    void SetLayerMode(int mode) override;

    std::shared_ptr<ISurface> GetImage() const override { return m_layer->GetImage(); }
    std::shared_ptr<ISurface> GetMask() const override { return m_layer->GetMask(); }
    std::uint32_t GetColorKey() const override { return m_layer->GetColorKey(); }
    int GetClickableThreshold() const override { return m_threshold; }
    bool GetDraggable() const override { return m_draggable; }
    LayerHandler GetEventHandler(int kind) const override;
    bool GetEventEnabled(int kind) const override;
    void SetImage(std::shared_ptr<ISurface> image) override;
    void SetMask(std::shared_ptr<ISurface> mask) override;
    void SetColorKey(std::uint32_t key) override { m_layer->SetColorKey(key); }
    void SetClickableThreshold(int threshold) override { m_threshold = threshold; }
    void SetDraggable(bool draggable) override { m_draggable = draggable; }
    void SetEventHandler(int kind, LayerHandler handler) override;
    void SetEventEnabled(int kind, bool enabled) override;
    void DragStart() override;

    // Whether the client point lies on a pixel whose alpha reaches the threshold, as of the last
    // pass. Pixels of a clip that reaches outside the image read as transparent.
    bool HitTest(const CInput::CPosition& clientPoint) const;
    bool IsDragging() const { return m_dragStart.x != -1 || m_dragStart.y != -1; }

protected:
    void OnPrepare(const CMatrix2D& world, float alpha, int dirty) override;
    void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override;

private:
    bool Fire(int kind) const;
    bool HasHandler(int kind) const { return GetEventHandler(kind) != nullptr; }

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    CInput* m_input;
    std::shared_ptr<IImageLayer> m_layer;
    int m_threshold = 0;
    bool m_draggable = false;
    std::array<LayerHandler, EVENT_COUNT> m_handlers;
    std::array<bool, EVENT_COUNT> m_enabled{true, true, true, true, true, true};
    bool m_inside = false;
    CPoint m_dragStart{-1, -1};
    CPoint m_dragOrigin{-1, -1};
};

}  // namespace corvane
