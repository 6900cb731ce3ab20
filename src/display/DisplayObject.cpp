/*
 * Implements the shared property setters and the pass of a display object. Setters clamp what
 * needs clamping and raise only the dirty flags that their change affects. Pass turns those flags
 * into a rebuilt world matrix before handing the matrix and alpha to OnPrepare or OnDraw.
 * CollectBounds builds the same local transform to box the object's size.
 */
#include "display/DisplayObject.h"

#include <algorithm>
#include <cmath>

namespace corvane {
namespace {
// Pi at single precision, as the rotation has always been computed.
constexpr double PI_SINGLE = 3.1415927410125732;
// Below this the effective alpha draws nothing.
constexpr float MIN_DRAWN_ALPHA = 1.0f / 8388608.0f;
}  // namespace

void CDisplayObject::SetLeft(int left, bool) {
    // Only DIRTY_MATRIX is raised, and the move flag is ignored.
    left = ClampCoordinate(left);
    if (m_left == left) return;
    m_left = left;
    m_dirty |= DIRTY_MATRIX;
}

void CDisplayObject::SetTop(int top, bool) {
    top = ClampCoordinate(top);
    if (m_top == top) return;
    m_top = top;
    m_dirty |= DIRTY_MATRIX;
}

void CDisplayObject::SetClip(const CRect& requested) {
    const CRect clip(ClampCoordinate(requested.GetLeft()), ClampCoordinate(requested.GetTop()),
                     ClampCoordinate(requested.GetWidth()), ClampCoordinate(requested.GetHeight()));
    if (m_clip == clip) return;
    m_clip = clip;
    m_dirty |= DIRTY_BOUNDS;
}

void CDisplayObject::SetLayerMode(int mode) {
    if (m_layerMode == mode) return;
    m_layerMode = mode;
    // Only a change to mode 3 raises DIRTY_COLOR_KEY; a change away from it raises nothing.
    if (mode == 3) m_dirty |= DIRTY_COLOR_KEY;
}

std::shared_ptr<IDisplayObject> CDisplayObject::Clone(bool copyValues) const {
    auto copy = std::make_shared<CDisplayObject>();
    // CopyValuesFrom assigns every field, including the dirty flags and cached matrices.
    if (copyValues) copy->CopyValuesFrom(*this);
    return copy;
}

void CDisplayObject::BuildLocalTransform(CMatrix2D& matrix) const {
    matrix.Translate(float(m_left), float(m_top));
    // The anchor is translated to before rotation, scale and mirroring and back after them, making
    // it their pivot.
    matrix.Translate(float(m_anchorX), float(m_anchorY));
    matrix.Rotate(float(m_rotate / 180.0 * PI_SINGLE));
    // Scales are 16.16 fixed point: 0x10000 is 1.0 and 0x18000 gives 1.5.
    matrix.Scale(float(m_xScale / 65536.0), float(m_yScale / 65536.0));
    if (m_reverseX) matrix.Scale(-1.0f, 1.0f);
    if (m_reverseY) matrix.Scale(1.0f, -1.0f);
    matrix.Translate(float(-m_anchorX), float(-m_anchorY));
}

void CDisplayObject::Pass(const CMatrix2D& parent, float parentAlpha, CDrawList* list) {
    // A scale below 1, that is zero or negative, skips the object and leaves its matrix and flags
    // as they were.
    if (m_xScale < 1 || m_yScale < 1) return;
    if (!(parent == m_parent)) {
        // A parent that only moved keeps a, b, c and d, so only the matrix needs rebuilding;
        // otherwise the bounds are dirty too.
        const bool moveOnly = parent.a == m_parent.a && parent.b == m_parent.b &&
                              parent.c == m_parent.c && parent.d == m_parent.d;
        m_parent = parent;
        m_dirty |= moveOnly ? DIRTY_MATRIX : DIRTY_MATRIX | DIRTY_BOUNDS;
    }
    // This runs before the visibility check, so GetWorldMatrix stays current for an invisible
    // object.
    if (m_dirty & DIRTY_MATRIX) {
        m_world = m_parent;
        BuildLocalTransform(m_world);
        m_dirty &= ~DIRTY_MATRIX;
    }
    if (!m_visible) return;
    // For example, alpha 128 under a parent alpha of 128 gives 128*128/255, about 64.25.
    const float alpha = float(double(m_alpha) * parentAlpha / 255.0);
    if (!list) {
        // The prepare pass receives the dirty flags and clears none of them.
        OnPrepare(m_world, alpha, m_dirty);
        return;
    }
    // DIRTY_BOUNDS stays set until the object is drawn with an alpha that draws something.
    if (alpha >= MIN_DRAWN_ALPHA) {
        OnDraw(m_world, alpha, *list);
        m_dirty &= ~DIRTY_BOUNDS;
    }
}

void CDisplayObject::CollectBounds(std::vector<CRect>& bounds, const CMatrix2D& parent,
                                   bool skipOwnTransform) {
    const int width = GetWidth(), height = GetHeight();
    // An object with no width or height adds no rectangle.
    if (width == 0 || height == 0) return;
    CMatrix2D matrix = parent;
    if (!skipOwnTransform) BuildLocalTransform(matrix);
    const float corners[4][2] = {
        {0, 0}, {float(width), 0}, {0, float(height)}, {float(width), float(height)}};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        float x = 0, y = 0;
        matrix.TransformPoint(corners[i][0], corners[i][1], x, y);
        minX = i ? std::min(minX, x) : x;
        minY = i ? std::min(minY, y) : y;
        maxX = i ? std::max(maxX, x) : x;
        maxY = i ? std::max(maxY, y) : y;
    }
    // Floor and ceil make the box enclose every corner: x from 10.5 to 20.2 gives left 10 and
    // width 11.
    const int left = int(std::floor(minX)), top = int(std::floor(minY));
    bounds.emplace_back(left, top, int(std::ceil(maxX)) - left, int(std::ceil(maxY)) - top);
}

}  // namespace corvane
