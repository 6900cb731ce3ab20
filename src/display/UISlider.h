// Slider controls: a track image and a knob image that the player drags along the track with the
// left button, while a change handler receives the value for the knob's place (a script variable
// follows it). Sliders live outside the layer tree, in the display's slider map. A track no
// longer than its knob, or a range of no width, never divides by zero: the knob sits at the start
// and the value is the minimum.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "display/Layer.h"
#include "graphics/ImageLoaders.h"
#include "script/ScriptBlock.h"

namespace corvane {

class CUISlider : public CDisplayObject {
public:
    using ChangeHandler = std::function<void(int value)>;

    // `input` is borrowed and may be null (the slider then never moves).
    CUISlider(std::shared_ptr<IGraphicsRenderer> renderer, CInput* input)
        : m_renderer(std::move(renderer)), m_input(input) {}

    // Sets the slider up from x, y, width or height (horizontal when width is there),
    // background_path, controller_path, var_min, var_max and var_now (the value that places the
    // knob), loading both images through `loaders`. True on failure: a parameter missing, no
    // handler, or an image that cannot be loaded.
    virtual bool Initialize(const ScriptParams& params, CImageLoaders& loaders,
                            ChangeHandler onSlide);

    bool IsHorizontal() const { return m_horizontal; }
    // The knob's top-left corner in the slider's coordinates.
    int KnobLeft() const { return m_controller->GetLeft(); }
    int KnobTop() const { return m_controller->GetTop(); }

protected:
    void OnPrepare(const CMatrix2D& world, float alpha, int dirty) override;
    void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override;

private:
    // Puts the knob at `along` on the track's axis.
    void MoveKnob(int along);
    int TrackStart() const {
        return m_horizontal ? m_background->GetLeft() : m_background->GetTop();
    }
    int KnobSize() const {
        return m_horizontal ? m_controller->GetWidth() : m_controller->GetHeight();
    }

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    CInput* m_input;
    std::unique_ptr<CLayer> m_background;
    std::unique_ptr<CLayer> m_controller;
    bool m_horizontal = true;
    int m_trackLength = 0;
    int m_minimum = 0;
    int m_range = 0;
    ChangeHandler m_onSlide;
    bool m_dragging = false;
    float m_lastAlong = 0.0f;
};

}  // namespace corvane
