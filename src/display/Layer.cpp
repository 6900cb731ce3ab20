/*
 * Implements the image layer display object: it wraps the renderer's image layer, mirrors image,
 * mask, clip, mode and colour key into it, and turns pointer state into layer events. Each frame,
 * OnPrepare hit-tests the client point against the layer's pixels, fires click, rollover, rollout
 * and drag events through the handlers, and moves the layer while it is dragged; OnDraw then adds
 * the image layer to the frame's draw list. m_inside and the two drag points carry state from one
 * frame to the next, and a drag only moves the layer once DragStart has recorded them.
 */
#include "display/Layer.h"

#include <cmath>

#include "display/DrawList.h"

namespace corvane {

// m_layer is built from m_renderer after the move, which works because m_renderer is declared
// first and members are initialised in declaration order.
CLayer::CLayer(std::shared_ptr<IGraphicsRenderer> renderer, CInput* input)
    : m_renderer(std::move(renderer)), m_input(input), m_layer(m_renderer->CreateLayer()) {}

// A clip counts only when both its sides are nonzero; then it gives the size, otherwise the image
// does, or 0 without an image.
int CLayer::GetWidth() const {
    const CRect& clip = GetClip();
    if (clip.GetWidth() != 0 && clip.GetHeight() != 0) return clip.GetWidth();
    return m_layer->GetImage() ? m_layer->GetImage()->GetWidth() : 0;
}

int CLayer::GetHeight() const {
    const CRect& clip = GetClip();
    if (clip.GetWidth() != 0 && clip.GetHeight() != 0) return clip.GetHeight();
    return m_layer->GetImage() ? m_layer->GetImage()->GetHeight() : 0;
}

// Without copyValues the copy is a fresh layer on the same renderer and input. With it, display
// values and the image layer's state are copied and the handler pointers are shared, not
// duplicated; the drag points are not copied, so the copy is never mid-drag.
std::shared_ptr<IDisplayObject> CLayer::Clone(bool copyValues) const {
    auto copy = std::make_shared<CLayer>(m_renderer, m_input);
    if (!copyValues) return copy;
    copy->CopyValuesFrom(*this);
    copy->m_layer->SetImage(m_layer->GetImage());
    copy->m_layer->SetMask(m_layer->GetMask());
    copy->m_layer->SetClip(m_layer->GetClip());
    copy->m_layer->SetMode(m_layer->GetMode());
    copy->m_layer->SetColorKey(m_layer->GetColorKey());
    copy->m_threshold = m_threshold;
    copy->m_draggable = m_draggable;
    copy->m_handlers = m_handlers;
    copy->m_enabled = m_enabled;
    copy->m_inside = m_inside;
    return copy;
}

// The image layer gets the clip as the base class stores it after the call, not the argument
// itself.
void CLayer::SetClip(const CRect& clip) {
    CDisplayObject::SetClip(clip);
    m_layer->SetClip(GetClip());
}

void CLayer::SetLayerMode(int mode) {
    CDisplayObject::SetLayerMode(mode);
    m_layer->SetMode(mode);
}

LayerHandler CLayer::GetEventHandler(int kind) const {
    // Kinds outside 0..EVENT_COUNT-1 read as no handler here and as disabled below.
    return kind >= 0 && kind < EVENT_COUNT ? m_handlers[std::size_t(kind)] : nullptr;
}

bool CLayer::GetEventEnabled(int kind) const {
    return kind >= 0 && kind < EVENT_COUNT && m_enabled[std::size_t(kind)];
}

void CLayer::SetImage(std::shared_ptr<ISurface> image) {
    m_layer->SetImage(std::move(image));
    // Bounds are marked dirty for any new image; layer mode 3 also marks the colour key dirty.
    MarkDirty(DIRTY_BOUNDS | (GetLayerMode() == 3 ? DIRTY_COLOR_KEY : 0));
}

void CLayer::SetMask(std::shared_ptr<ISurface> mask) {
    if (!m_layer->SetMask(std::move(mask))) MarkDirty(DIRTY_BOUNDS);
}

void CLayer::SetEventHandler(int kind, LayerHandler handler) {
    if (kind < 0 || kind >= EVENT_COUNT) return;
    // A pointer already resting on the layer must not count as entering it later.
    if (kind == EVENT_ROLLOUT && m_input && GetVisible() && !m_draggable) {
        // Only when no handler is set yet; once one exists, m_inside is left as it stands.
        bool none = true;
        for (const auto& h : m_handlers) none = none && !h;
        if (none) m_inside = HitTest(m_input->GetClientPoint());
    }
    m_handlers[std::size_t(kind)] = std::move(handler);
}

void CLayer::SetEventEnabled(int kind, bool enabled) {
    if (kind >= 0 && kind < EVENT_COUNT) m_enabled[std::size_t(kind)] = enabled;
}

// Expects kind in range, as every caller here passes an EVENT_TYPE value. Returns whether a
// handler ran, which needs it both set and enabled.
bool CLayer::Fire(int kind) const {
    const LayerHandler& handler = m_handlers[std::size_t(kind)];
    if (!handler || !m_enabled[std::size_t(kind)]) return false;
    (*handler)();
    return true;
}

// OnPrepare later offsets the recorded left/top by the pointer's movement since this point. Dragin
// fires before the points are set, so its handler still sees IsDragging false.
void CLayer::DragStart() {
    if (!m_draggable || !m_input) return;
    Fire(EVENT_DRAGIN);
    const CInput::CPosition point = m_input->GetPoint();
    m_dragStart = CPoint(point.x, point.y);
    m_dragOrigin = CPoint(GetLeft(), GetTop());
}

bool CLayer::HitTest(const CInput::CPosition& clientPoint) const {
    const std::shared_ptr<ISurface>& image = m_layer->GetImage();
    if (!image) return false;
    // The pixel centre (point + 0.5) is taken into layer space and floored; e.g. with an identity
    // world, client (10,4) lands on (10.5,4.5), which is pixel (10,4).
    const CMatrix2D inverse(GetWorldMatrix(), true);
    float u = 0, v = 0;
    inverse.TransformPoint(float(clientPoint.x) + 0.5f, float(clientPoint.y) + 0.5f, u, v);
    const double fx = std::floor(u), fy = std::floor(v);
    if (!(fx >= 0 && fy >= 0 && fx < GetWidth() && fy < GetHeight())) return false;
    const CRect& clip = GetClip();
    const bool clipped = clip.GetWidth() != 0 && clip.GetHeight() != 0;
    // With a clip, layer pixel (0,0) is image pixel (clip left, clip top).
    const long long x = (long long)fx + (clipped ? clip.GetLeft() : 0);
    const long long y = (long long)fy + (clipped ? clip.GetTop() : 0);
    // Pixels outside the image keep alpha 0, so with threshold 0 they still hit, as does every
    // pixel within the bounds.
    int alpha = 0;
    if (x >= 0 && y >= 0 && x < image->GetWidth() && y < image->GetHeight()) {
        const std::uint32_t pixel = image->GetPixel(CPoint(int(x), int(y)));
        switch (image->GetPixelBits()) {
            case ISurface::PIXEL_BITS_8:
                // 8-bit surfaces hold their value in the low byte; the default case reads alpha
                // from the top byte.
                alpha = int(pixel & 0xFF);
                break;
            case ISurface::PIXEL_BITS_24:
                alpha = 255;  // drawn opaque, whatever its unused byte holds
                break;
            default:
                alpha = int(pixel >> 24);
                break;
        }
    }
    return alpha >= m_threshold;
}

void CLayer::OnPrepare(const CMatrix2D&, float, int) {
    if (!m_input) return;
    // Nothing to track without dragging or an active handler; m_inside then keeps its old value.
    auto active = [this](int kind) { return HasHandler(kind) && GetEventEnabled(kind); };
    if (!m_draggable && !active(EVENT_CLICK) && !active(EVENT_ROLLOVER) && !active(EVENT_ROLLOUT)) {
        return;
    }
    const bool inside = HitTest(m_input->GetClientPoint());
    // Clicks fire only on the frame the button goes down and only on non-draggable layers; on a
    // draggable layer that press starts a drag instead.
    if (inside && !m_draggable && m_input->IsDownEdge(CInput::VK_LBUTTON)) Fire(EVENT_CLICK);
    if (inside && !m_inside) Fire(EVENT_ROLLOVER);
    if (!inside && m_inside) Fire(EVENT_ROLLOUT);
    if (m_draggable) {
        if (IsDragging()) {
            const CInput::CPosition point = m_input->GetPoint();
            // E.g. origin (100,50), drag start (10,10), pointer now (15,30): the layer moves to
            // (105,70).
            const int left = m_dragOrigin.x + (point.x - m_dragStart.x);
            const int top = m_dragOrigin.y + (point.y - m_dragStart.y);
            SetLeft(left, true);
            SetTop(top, true);
            // The layer follows in this very frame, without waiting for the next pass.
            RecomputeWorld();
            if (!m_input->IsDown(CInput::VK_LBUTTON)) {
                Fire(EVENT_DRAGOUT);
                // Resetting both points to (-1,-1) is what makes IsDragging false again.
                m_dragStart = m_dragOrigin = CPoint(-1, -1);
            } else {
                Fire(EVENT_DRAG);
            }
        } else if (inside && m_input->IsDownEdge(CInput::VK_LBUTTON)) {
            DragStart();
        }
    }
    // Stored last, so the next frame compares its hit against this frame's.
    m_inside = inside;
}

void CLayer::OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) {
    const std::shared_ptr<ISurface>& image = m_layer->GetImage();
    // Only layers holding an image that is not 8-bit enter the draw list.
    if (image && image->GetPixelBits() != ISurface::PIXEL_BITS_8) list.Add(m_layer, world, alpha);
}

}  // namespace corvane
