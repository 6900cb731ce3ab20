// Integer points and rectangles and the 2x3 affine matrix that places layers on the screen.
// A rectangle keeps right = left + width - 1 and bottom = top + height - 1 (both inclusive, held
// to the int range) through every setter. The matrix maps (x, y) to (a*x + b*y + tx, c*x + d*y +
// ty) in single precision; its building operations snap values below 2^-23 to exactly 0, so that a
// quarter turn leaves no stray epsilon that would make an untransformed-looking layer count as
// transformed.
#pragma once

#include <cstdint>

namespace corvane {

// `value` held to the int range: edges and sizes from outside input may lie anywhere, so the
// sums that derive one from the other saturate instead of overflowing.
constexpr int SaturateToInt(std::int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int>(value);
}

class ISize {
public:
    virtual ~ISize() = default;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
};

class IPoint {
public:
    virtual ~IPoint() = default;
    virtual int GetX() const = 0;
    virtual int GetY() const = 0;
    virtual void SetX(int x) = 0;
    virtual void SetY(int y) = 0;
};

class CPoint : public IPoint {
public:
    CPoint() = default;
    CPoint(int px, int py) : x(px), y(py) {}
    int GetX() const override { return x; }
    int GetY() const override { return y; }
    void SetX(int px) override { x = px; }
    void SetY(int py) override { y = py; }
    bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }

    int x = 0;
    int y = 0;
};

// The point of a rectangle is its top-left corner.
class IRect : public IPoint, public ISize {
public:
    virtual int GetLeft() const = 0;
    virtual int GetTop() const = 0;
    virtual int GetRight() const = 0;
    virtual int GetBottom() const = 0;
    virtual int GetArea() const = 0;
    // `move` keeps the width (the right edge follows); otherwise the right edge stays.
    virtual void SetLeft(int left, bool move) = 0;
    virtual void SetLeftKeepRight(int left) = 0;
    virtual void SetTop(int top, bool move) = 0;
    virtual void SetTopKeepBottom(int top) = 0;
    // `move` keeps the width (the left edge follows); otherwise the left edge stays.
    virtual void SetRight(int right, bool move) = 0;
    virtual void SetRightKeepLeft(int right) = 0;
    virtual void SetBottom(int bottom, bool move) = 0;
    virtual void SetBottomKeepTop(int bottom) = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
};

class CRect : public IRect {
public:
    CRect() = default;
    // From an origin and a size.
    CRect(int left, int top, int width, int height)
        : m_left(left), m_top(top), m_width(width), m_height(height) {
        Derive();
    }
    // From inclusive edges.
    static CRect FromEdges(int left, int top, int right, int bottom) {
        return CRect(left, top, SaturateToInt(std::int64_t{right} - left + 1),
                     SaturateToInt(std::int64_t{bottom} - top + 1));
    }

    int GetX() const override { return m_left; }
    int GetY() const override { return m_top; }
    void SetX(int x) override { SetLeft(x, true); }
    void SetY(int y) override { SetTop(y, true); }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    int GetLeft() const override { return m_left; }
    int GetTop() const override { return m_top; }
    int GetRight() const override { return m_right; }
    int GetBottom() const override { return m_bottom; }
    int GetArea() const override { return m_width * m_height; }
    void SetLeft(int left, bool move) override;
    void SetLeftKeepRight(int left) override { SetLeft(left, false); }
    void SetTop(int top, bool move) override;
    void SetTopKeepBottom(int top) override { SetTop(top, false); }
    void SetRight(int right, bool move) override;
    void SetRightKeepLeft(int right) override { SetRight(right, false); }
    void SetBottom(int bottom, bool move) override;
    void SetBottomKeepTop(int bottom) override { SetBottom(bottom, false); }
    void SetWidth(int width) override {
        m_width = width;
        Derive();
    }
    void SetHeight(int height) override {
        m_height = height;
        Derive();
    }

    bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }
    // The common part; empty (0 x 0 at the origin) when they do not overlap.
    CRect Intersect(const CRect& other) const;
    bool operator==(const CRect& other) const {
        return m_left == other.m_left && m_top == other.m_top && m_width == other.m_width &&
               m_height == other.m_height;
    }

private:
    void Derive() {
        m_right = SaturateToInt(std::int64_t{m_left} + m_width - 1);
        m_bottom = SaturateToInt(std::int64_t{m_top} + m_height - 1);
    }

    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    int m_right = -1;
    int m_bottom = -1;
};

class CMatrix2D {
public:
    CMatrix2D() = default;
    CMatrix2D(float pa, float pb, float ptx, float pc, float pd, float pty)
        : a(pa), b(pb), tx(ptx), c(pc), d(pd), ty(pty) {}
    // A copy, or the inverse of `other` when `inverted` is set.
    CMatrix2D(const CMatrix2D& other, bool inverted) : CMatrix2D(other) {
        if (inverted) Invert();
    }
    CMatrix2D(const CMatrix2D&) = default;
    CMatrix2D& operator=(const CMatrix2D&) = default;

    // The translation is applied before the existing mapping.
    void Translate(float x, float y);
    void Scale(float sx, float sy);
    // Radians; a positive angle turns clockwise on a y-down screen.
    void Rotate(float radians);
    // Leaves a singular matrix (determinant 0) unchanged.
    void Invert();
    void TransformPoint(float x, float y, float& outX, float& outY) const {
        outX = a * x + b * y + tx;
        outY = c * x + d * y + ty;
    }
    // The linear part is the identity (translation ignored).
    bool IsLinearIdentity() const { return a == 1.0f && b == 0.0f && c == 0.0f && d == 1.0f; }
    bool operator==(const CMatrix2D& other) const = default;

    float a = 1.0f, b = 0.0f, tx = 0.0f;
    float c = 0.0f, d = 1.0f, ty = 0.0f;

private:
    void SnapTiny();
};

}  // namespace corvane
