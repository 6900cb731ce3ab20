/*
 * Implements the rectangle setters, intersection and the matrix operations. Edge setters derive
 * the other size in 64 bits and saturate, then Derive refreshes right and bottom; Translate, Scale
 * and Rotate each compose their step before the current mapping and end in SnapTiny, which Invert
 * skips.
 */
#include "graphics/Geometry.h"

#include <algorithm>
#include <cmath>

namespace corvane {

// Without move the right edge stays: left 10, width 5 (right 14) set to left 12 gives width 3,
// right still 14.
void CRect::SetLeft(int left, bool move) {
    if (!move) m_width = SaturateToInt(std::int64_t{m_right} - left + 1);
    m_left = left;
    Derive();
}

void CRect::SetTop(int top, bool move) {
    if (!move) m_height = SaturateToInt(std::int64_t{m_bottom} - top + 1);
    m_top = top;
    Derive();
}

void CRect::SetRight(int right, bool move) {
    // The left edge follows so the width is kept; the recomputed width only differs from the old
    // one when the left edge saturated.
    if (move) m_left = SaturateToInt(std::int64_t{right} - m_width + 1);
    m_width = SaturateToInt(std::int64_t{right} - m_left + 1);
    Derive();
}

void CRect::SetBottom(int bottom, bool move) {
    if (move) m_top = SaturateToInt(std::int64_t{bottom} - m_height + 1);
    m_height = SaturateToInt(std::int64_t{bottom} - m_top + 1);
    Derive();
}

CRect CRect::Intersect(const CRect& other) const {
    if (IsEmpty() || other.IsEmpty()) return CRect();
    const int left = std::max(m_left, other.m_left);
    const int top = std::max(m_top, other.m_top);
    const int right = std::min(m_right, other.m_right);
    const int bottom = std::min(m_bottom, other.m_bottom);
    if (right < left || bottom < top) return CRect();
    return FromEdges(left, top, right, bottom);
}

void CMatrix2D::SnapTiny() {
    constexpr float kTiny = 1.0f / 8388608.0f;  // 2^-23
    for (float* value : {&a, &b, &tx, &c, &d, &ty}) {
        if (std::fabs(*value) < kTiny) *value = 0.0f;
    }
}

void CMatrix2D::Translate(float x, float y) {
    tx += a * x + b * y;
    ty += c * x + d * y;
    SnapTiny();
}

// Multiplying the columns makes the scale act on (x, y) before the existing mapping.
void CMatrix2D::Scale(float sx, float sy) {
    a *= sx;
    b *= sy;
    c *= sx;
    d *= sy;
    SnapTiny();
}

void CMatrix2D::Rotate(float radians) {
    const float s = std::sin(radians);
    const float k = std::cos(radians);
    // Old values go into temporaries because each new entry needs both old entries of its row.
    const float na = a * k + b * s;
    const float nb = b * k - a * s;
    const float nc = c * k + d * s;
    const float nd = d * k - c * s;
    a = na;
    b = nb;
    c = nc;
    d = nd;
    SnapTiny();
}

void CMatrix2D::Invert() {
    const float det = a * d - b * c;
    if (det == 0.0f) return;
    const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The new translation is minus the inverse linear part applied to the old translation, so the
    // inverse maps (tx, ty) back to the origin.
    const float itx = -(ia * tx + ib * ty);
    const float ity = -(ic * tx + id * ty);
    *this = CMatrix2D(ia, ib, itx, ic, id, ity);
}

}  // namespace corvane
