// Transitions from the fore page to the back page, and the screen capture behind screenshots.
// While a transition runs the frame shows the fore page and, over it, a full-screen transition
// layer holding a rendering of the back page: faded in by the layer's alpha (crossfade) or cut by
// a per-pixel mask computed from a greyscale rule image (rule transition). The rendering is redone
// whenever the back page would draw differently; the mask whenever the rule position moves. Both
// advance their surfaces' content versions, so copies prepared from them are rebuilt.
#pragma once

#include <cstdint>
#include <memory>

#include "display/DrawList.h"
#include "graphics/Renderer.h"

namespace corvane {

class CTransition {
public:
    enum MODE : int { MODE_NONE = 0, MODE_CROSSFADE = 1, MODE_RULE = 2 };

    // Every surface is of the game size, made by `renderer`. A transition mask that cannot be
    // made leaves rule transitions unmasked.
    CTransition(std::shared_ptr<IGraphicsRenderer> renderer, int width, int height);

    MODE Mode() const { return m_mode; }
    // Crossfade: the layer's alpha goes from 0 up by SetAlpha.
    void BeginCrossfade();
    // Rule transition over the rule surface; the position starts at -vague.
    void BeginRule(int vague);
    // Back to no transition; the next transition renders the back page afresh.
    void End();
    void SetAlpha(int alpha) { m_alpha = alpha; }
    void SetPosition(int position) { m_position = position; }
    int Position() const { return m_position; }
    int Vague() const { return m_vague; }

    // Takes `rule` (8-bit) as the rule: the surface itself at the game size, otherwise tiled into
    // the rule surface row by row.
    void SetRule(ISurface& rule);
    ISurface& RuleSurface() { return m_rule; }

    // The frame's part while a transition runs: renders `back` (the back page's draw list at
    // the identity matrix) into the layer when it changed, updates the mask, and appends the
    // layer drawn with `game`. Nothing without a transition.
    void Collect(CDrawList& back, const CMatrix2D& game, CDrawList& list);

    // The capture surface ([takess]); empty until the first capture.
    ISurface& Capture() { return *m_capture; }
    void CaptureScreen() { m_renderer->CaptureScreen(*m_capture); }

    // Mask value for a rule value `r` at `position` with softness `vague`.
    static std::uint8_t MaskValue(int r, int position, int vague);

private:
    void Render(CDrawList& back);
    void UpdateMask();

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    int m_width;
    int m_height;
    std::shared_ptr<ISurface> m_image;
    std::shared_ptr<ISurface> m_mask;
    std::shared_ptr<IImageLayer> m_layer;
    CSurface m_rule;
    std::shared_ptr<ISurface> m_capture;

    MODE m_mode = MODE_NONE;
    int m_alpha = 255;
    int m_position = 0;
    int m_vague = 0;
    bool m_rerender = true;
    CDrawList m_rendered;  // the back page as last rendered into the layer
    // What the mask was last computed from; a rule change bumps the rule's version.
    bool m_maskValid = false;
    int m_maskPosition = 0;
    int m_maskVague = 0;
    std::uint64_t m_maskRuleVersion = 0;
};

}  // namespace corvane
