/*
 * Checks CRect's edge setters and intersection, and CMatrix2D's composition, inversion and
 * snapping of tiny values to zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/Geometry.h"

namespace corvane {
namespace {

// CRect takes left, top, width and height, with inclusive edges: (10,20,30,40) has right 10+30-1 =
// 39. The "moving" setters shift the whole rectangle and keep its size. The "keeping" ones resize:
// SetLeftKeepRight(5) keeps right 39, so the width becomes 35.
TEST(Geometry, RectSettersKeepTheInclusiveEdges) {
    struct Case {
        const char* name;
        void (*edit)(CRect&);
        int left, top, width, height;
    } cases[] = {
        {"left moving", [](CRect& r) { r.SetLeft(5, true); }, 5, 20, 30, 40},
        {"left keeping right", [](CRect& r) { r.SetLeftKeepRight(5); }, 5, 20, 35, 40},
        {"top moving", [](CRect& r) { r.SetTop(0, true); }, 10, 0, 30, 40},
        {"top keeping bottom", [](CRect& r) { r.SetTopKeepBottom(0); }, 10, 0, 30, 60},
        {"right moving", [](CRect& r) { r.SetRight(49, true); }, 20, 20, 30, 40},
        {"right keeping left", [](CRect& r) { r.SetRightKeepLeft(49); }, 10, 20, 40, 40},
        {"bottom moving", [](CRect& r) { r.SetBottom(69, true); }, 10, 30, 30, 40},
        {"bottom keeping top", [](CRect& r) { r.SetBottom(69, false); }, 10, 20, 30, 50},
        {"width keeps left", [](CRect& r) { r.SetWidth(3); }, 10, 20, 3, 40},
        {"height keeps top", [](CRect& r) { r.SetHeight(4); }, 10, 20, 30, 4},
    };
    for (const Case& c : cases) {
        CRect r(10, 20, 30, 40);
        ASSERT_EQ(r.GetRight(), 39);
        ASSERT_EQ(r.GetBottom(), 59);
        c.edit(r);
        EXPECT_EQ(r, CRect(c.left, c.top, c.width, c.height)) << c.name;
        EXPECT_EQ(r.GetRight(), c.left + c.width - 1) << c.name;
        EXPECT_EQ(r.GetBottom(), c.top + c.height - 1) << c.name;
        EXPECT_EQ(r.GetArea(), c.width * c.height) << c.name;
    }
    // FromEdges takes inclusive right and bottom edges, so equal edges give a 1x1 rectangle.
    EXPECT_EQ(CRect::FromEdges(1, 2, 1, 2), CRect(1, 2, 1, 1));
    EXPECT_EQ(CRect(0, 0, 10, 10).Intersect(CRect(5, -5, 10, 10)), CRect(5, 0, 5, 5));
    // The first rectangle's last column is 9, so a neighbour starting at 10 shares no pixel.
    EXPECT_TRUE(CRect(0, 0, 10, 10).Intersect(CRect(10, 0, 5, 5)).IsEmpty());
}

TEST(Geometry, MatrixOperations) {
    CMatrix2D rotate;
    rotate.Rotate(float(M_PI / 2));
    float x, y;
    rotate.TransformPoint(1, 0, x, y);
    // cos(pi/2) in floats is about -4.4e-8, below 2^-23: it snaps to exactly 0.
    EXPECT_EQ(rotate, CMatrix2D(0, -1, 0, 1, 0, 0));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 1.0f);

    CMatrix2D m;
    m.Scale(2, 3);
    m.Translate(5, 7);  // applied before the scale
    m.TransformPoint(1, 1, x, y);
    // (1,1) plus (5,7) is (6,8), and scaling by (2,3) gives (12,24).
    EXPECT_EQ(x, 12.0f);
    EXPECT_EQ(y, 24.0f);
    // IsLinearIdentity ignores translation, as the shifted matrix shows, but not scaling.
    EXPECT_TRUE(m.IsLinearIdentity() == false);
    CMatrix2D shifted;
    shifted.Translate(3.5f, -2);
    EXPECT_TRUE(shifted.IsLinearIdentity());

    // Passing true builds the inverse of m, which maps (12,24) back to (1,1).
    const CMatrix2D inverse(m, true);
    inverse.TransformPoint(12, 24, x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);

    CMatrix2D tiny;
    // An offset as small as 1e-8 snaps to zero like the cosine above, while 0.5 is kept.
    tiny.Translate(1e-8f, 0.5f);
    EXPECT_EQ(tiny.tx, 0.0f);
    EXPECT_EQ(tiny.ty, 0.5f);

    CMatrix2D singular;
    singular.Scale(0, 2);
    singular.Translate(1, 1);
    const CMatrix2D before = singular;
    // A zero scale makes the matrix singular, so Invert is expected to leave it unchanged.
    singular.Invert();
    EXPECT_EQ(singular, before);
}

}  // namespace
}  // namespace corvane
