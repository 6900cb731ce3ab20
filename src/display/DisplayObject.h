// Display objects: everything drawn shares one set of properties (position, anchor, 16.16 scale,
// rotation, mirroring, alpha, visibility, clip, layer mode) and one two-pass protocol. A pass hands
// each object its parent's matrix and alpha; the object keeps its world matrix up to date only
// when its own values or the parent's matrix changed, and skips itself and its subtree when a
// scale is zero or negative or it is invisible. Setters do nothing when the value is unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Geometry.h"

namespace corvane {

class CDrawList;

class IDisplayObject : public IRect {
public:
    enum DIRTY : int { DIRTY_MATRIX = 1, DIRTY_BOUNDS = 2, DIRTY_COLOR_KEY = 4 };
    enum PASS : int { PASS_PREPARE, PASS_DRAW };

    // A new object of the same class, with this one's values when `copyValues` is set.
    virtual std::shared_ptr<IDisplayObject> Clone(bool copyValues) const = 0;
    virtual void Prepare(const CMatrix2D& parent, float parentAlpha) = 0;
    virtual void Draw(const CMatrix2D& parent, float parentAlpha, CDrawList& list) = 0;

    virtual int GetAlpha() const = 0;
    virtual int GetAnchorX() const = 0;
    virtual int GetAnchorY() const = 0;
    virtual std::int32_t GetXScale() const = 0;
    virtual std::int32_t GetYScale() const = 0;
    virtual int GetRotate() const = 0;
    virtual bool GetReverseX() const = 0;
    virtual bool GetReverseY() const = 0;
    virtual const CRect& GetClip() const = 0;
    virtual int GetLayerMode() const = 0;
    virtual bool GetVisible() const = 0;
    virtual int GetDirty() const = 0;

    virtual void SetAlpha(int alpha) = 0;
    virtual void SetAnchorX(int x) = 0;
    virtual void SetAnchorY(int y) = 0;
    virtual void SetXScale(std::int32_t scale) = 0;
    virtual void SetYScale(std::int32_t scale) = 0;
    // Stored as degrees % 360 with the sign kept (370 -> 10, -90 -> -90).
    virtual void SetRotate(int degrees) = 0;
    virtual void SetReverseX(bool reverse) = 0;
    virtual void SetReverseY(bool reverse) = 0;
    virtual void SetClip(const CRect& clip) = 0;
    virtual void SetLayerMode(int mode) = 0;
    virtual void SetVisible(bool visible) = 0;

    // Appends the transformed bounding box when the object has a size.
    virtual void CollectBounds(std::vector<CRect>& bounds, const CMatrix2D& parent,
                               bool skipOwnTransform) = 0;
};

class CDisplayObject : public virtual IDisplayObject {
public:
    // Positions, anchors and clip rectangles are held within +-MAX_COORDINATE, whatever a script
    // or a tween sets: far off any screen, and small enough that the sums of drawing stay in
    // the int range.
    static constexpr int MAX_COORDINATE = 1 << 24;
    static int ClampCoordinate(int value) {
        return value < -MAX_COORDINATE  ? -MAX_COORDINATE
               : value > MAX_COORDINATE ? MAX_COORDINATE
                                        : value;
    }

    // IPoint / ISize / IRect: the object's place; width and height come from the content.
    int GetX() const override { return m_left; }
    int GetY() const override { return m_top; }
    void SetX(int x) override { SetLeft(x, true); }
    void SetY(int y) override { SetTop(y, true); }
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }
    int GetLeft() const override { return m_left; }
    int GetTop() const override { return m_top; }
    int GetRight() const override { return m_left + GetWidth() - 1; }
    int GetBottom() const override { return m_top + GetHeight() - 1; }
    int GetArea() const override { return GetWidth() * GetHeight(); }
    void SetLeft(int left, bool move) override;
    void SetLeftKeepRight(int left) override { SetLeft(left, false); }
    void SetTop(int top, bool move) override;
    void SetTopKeepBottom(int top) override { SetTop(top, false); }
    void SetRight(int right, bool) override { SetLeft(right - GetWidth() + 1, true); }
    void SetRightKeepLeft(int right) override { SetRight(right, true); }
    void SetBottom(int bottom, bool) override { SetTop(bottom - GetHeight() + 1, true); }
    void SetBottomKeepTop(int bottom) override { SetBottom(bottom, true); }
    void SetWidth(int) override {}
    void SetHeight(int) override {}

    std::shared_ptr<IDisplayObject> Clone(bool copyValues) const override;
    void Prepare(const CMatrix2D& parent, float parentAlpha) override {
        Pass(parent, parentAlpha, nullptr);
    }
    void Draw(const CMatrix2D& parent, float parentAlpha, CDrawList& list) override {
        Pass(parent, parentAlpha, &list);
    }

    int GetAlpha() const override { return m_alpha; }
    int GetAnchorX() const override { return m_anchorX; }
    int GetAnchorY() const override { return m_anchorY; }
    std::int32_t GetXScale() const override { return m_xScale; }
    std::int32_t GetYScale() const override { return m_yScale; }
    int GetRotate() const override { return m_rotate; }
    bool GetReverseX() const override { return m_reverseX; }
    bool GetReverseY() const override { return m_reverseY; }
    const CRect& GetClip() const override { return m_clip; }
    int GetLayerMode() const override { return m_layerMode; }
    bool GetVisible() const override { return m_visible; }
    int GetDirty() const override { return m_dirty; }

    void SetAlpha(int alpha) override { m_alpha = alpha; }
    void SetAnchorX(int x) override { SetMatrixValue(m_anchorX, ClampCoordinate(x), DIRTY_MATRIX); }
    void SetAnchorY(int y) override { SetMatrixValue(m_anchorY, ClampCoordinate(y), DIRTY_MATRIX); }
    void SetXScale(std::int32_t scale) override {
        SetMatrixValue(m_xScale, scale, DIRTY_MATRIX | DIRTY_BOUNDS);
    }
    void SetYScale(std::int32_t scale) override {
        SetMatrixValue(m_yScale, scale, DIRTY_MATRIX | DIRTY_BOUNDS);
    }
    void SetRotate(int degrees) override {
        SetMatrixValue(m_rotate, degrees % 360, DIRTY_MATRIX | DIRTY_BOUNDS);
    }
    void SetReverseX(bool reverse) override {
        SetMatrixValue(m_reverseX, reverse, DIRTY_MATRIX | DIRTY_BOUNDS);
    }
    void SetReverseY(bool reverse) override {
        SetMatrixValue(m_reverseY, reverse, DIRTY_MATRIX | DIRTY_BOUNDS);
    }
    void SetClip(const CRect& clip) override;
    void SetLayerMode(int mode) override;
    void SetVisible(bool visible) override { m_visible = visible; }

    void CollectBounds(std::vector<CRect>& bounds, const CMatrix2D& parent,
                       bool skipOwnTransform) override;

    const CMatrix2D& GetWorldMatrix() const { return m_world; }

protected:
    // Applies left/top, the anchor pivot, rotation, scale and mirroring onto `matrix`.
    void BuildLocalTransform(CMatrix2D& matrix) const;
    // The pass entry; `list` is null in the prepare pass.
    void Pass(const CMatrix2D& parent, float parentAlpha, CDrawList* list);
    virtual void OnPrepare(const CMatrix2D& /*world*/, float /*alpha*/, int /*dirty*/) {}
    virtual void OnDraw(const CMatrix2D& /*world*/, float /*alpha*/, CDrawList& /*list*/) {}
    void MarkDirty(int flags) { m_dirty |= flags; }
    void CopyValuesFrom(const CDisplayObject& other) { *this = other; }
    // Brings the world matrix up to date with the values now, within a pass.
    void RecomputeWorld() {
        m_world = m_parent;
        BuildLocalTransform(m_world);
        m_dirty &= ~DIRTY_MATRIX;
    }

private:
    template <typename T>
    void SetMatrixValue(T& field, T value, int flags) {
        if (field == value) return;
        field = value;
        m_dirty |= flags;
    }

    int m_left = 0;
    int m_top = 0;
    int m_alpha = 255;
    int m_anchorX = 0;
    int m_anchorY = 0;
    std::int32_t m_xScale = 0x10000;
    std::int32_t m_yScale = 0x10000;
    int m_rotate = 0;
    bool m_reverseX = false;
    bool m_reverseY = false;
    CRect m_clip;
    int m_layerMode = 0;
    bool m_visible = true;
    int m_dirty = DIRTY_MATRIX | DIRTY_BOUNDS;
    CMatrix2D m_world;
    CMatrix2D m_parent;
};

}  // namespace corvane
