// The scrolling backlog lays out only the pages whose box meets the screen's area, seen through
// any matrix: the convex-polygon test behind it.
#include <gtest/gtest.h>

#include "text/Backlog.h"

namespace corvane {
namespace {

std::vector<CPointF> Box(float left, float top, float right, float bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

TEST(Backlog, ConvexPolygonsIntersectWhenTheyShareAPoint) {
    // A square standing on its corner, its points at (50, 0), (100, 50), (50, 100), (0, 50).
    const std::vector<CPointF> diamond = {{50, 0}, {100, 50}, {50, 100}, {0, 50}};
    const struct {
        const char* name;
        std::vector<CPointF> other;
        bool meets;
    } cases[] = {
        {"overlapping boxes", Box(90, 40, 200, 60), true},
        {"a box inside", Box(40, 40, 60, 60), true},
        {"around it", Box(-10, -10, 110, 110), true},
        {"touching its corner", Box(100, 40, 120, 60), true},
        {"touching its edge", {{75, 75}, {100, 100}, {100, 75}}, true},
        {"in the corner beside it", Box(80, 0, 100, 20), false},
        {"just past its corner", Box(100.5f, 40, 120, 60), false},
        {"wound the other way", {{0, 50}, {50, 100}, {100, 50}, {50, 0}}, true},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvexPolygonsIntersect(diamond, c.other), c.meets) << c.name;
        EXPECT_EQ(ConvexPolygonsIntersect(c.other, diamond), c.meets) << c.name << ", swapped";
    }
}

}  // namespace
}  // namespace corvane
