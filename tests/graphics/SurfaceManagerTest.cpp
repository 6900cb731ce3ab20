/*
 * Checks how CSurfaceManager shares, caches, trims and budgets decoded images, using a factory
 * that hands out plain CSurface objects and a loader that makes square 8-bit images from a table
 * of sides and counts every decode. Each test builds a CManagerFixture with a cache limit and
 * optionally a byte budget, then acquires and releases names and reads the totals and the active
 * and cache tables. An image of side 10 counts 100 bytes and "big" counts 400, so every expected
 * total follows from those sizes. Acquire and Release pair up: a release hands the image to the
 * cache or drops it, and a later acquire of the name can take a cached image back.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "graphics/SurfaceManager.h"

namespace corvane {
namespace {

// Gives the manager a fresh CSurface on every request, so the size a surface ends up with comes
// only from the loader.
class CPlainSurfaces : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> CreateSurface() override { return std::make_shared<CSurface>(); }
};

// Loads square 8-bit images whose side is given per name, and counts the decodes; an image past
// the limits is refused from its "header", before it counts as decoded.
class CCountingLoaders : public CImageLoaders {
public:
    CCountingLoaders() : CImageLoaders(CFileReader{}) {}
    // Returns true for failure, as Create does: a name missing from the table and a size the
    // limits refuse both fail before decodes is touched, so the decode counts measure only real
    // loads.
    bool LoadByName(ISurface& surface, const std::string& name) override {
        // Clearing the refusal first lets a plain unknown name be told apart from a refused one;
        // the budget test expects "missing" to report FAILED right after "big" reported TOO_LARGE.
        ForgetRefusal();
        auto side = sides.find(name);
        if (side == sides.end()) return true;
        // Width, height and depth go to the limit check as an image header would give them, before
        // any pixels exist.
        if (Refuses(side->second, side->second, ISurface::PIXEL_BITS_8)) return true;
        ++decodes[name];
        return surface.Create(side->second, side->second, ISurface::PIXEL_BITS_8, 0);
    }
    // Each 10-pixel side makes 10 x 10 x 1 = 100 bytes, and the 20-pixel "big" makes 400; tests
    // add names of their own.
    std::map<std::string, int> sides{{"a", 10}, {"b", 10}, {"c", 10}, {"big", 20}};
    std::map<std::string, int> decodes;
};

struct CManagerFixture {
    // The limit caps what released images may keep cached; the budget caps all bytes held and
    // defaults to MAX_HELD_IMAGE_BYTES.
    explicit CManagerFixture(int limit, std::int64_t budget = MAX_HELD_IMAGE_BYTES)
        : loaders(std::make_shared<CCountingLoaders>()),
          manager(std::make_shared<CPlainSurfaces>(), loaders, limit, budget) {}
    // Kept as the derived type so tests can read decodes and change sides or limits after the
    // manager holds the same loaders.
    std::shared_ptr<CCountingLoaders> loaders;
    CSurfaceManager manager;
};

TEST(SurfaceManager, ReleasedImageIsDecodedAgainOnlyWithoutBudget) {
    struct Case {
        int limit;
        int decodes;
        std::int64_t totalWhileCached;
    } cases[] = {{0, 2, 0}, {1000, 1, 100}};
    for (const Case& c : cases) {
        CManagerFixture f(c.limit);
        auto first = f.manager.Acquire("a");
        ASSERT_TRUE(first) << "limit " << c.limit;
        EXPECT_EQ(f.manager.GetTotal(), 100);
        f.manager.Release(first);
        EXPECT_EQ(f.manager.GetTotal(), c.totalWhileCached) << "limit " << c.limit;
        EXPECT_EQ(f.manager.GetCacheTable().count("a"), c.totalWhileCached ? 1u : 0u);
        auto second = f.manager.Acquire("a");
        EXPECT_EQ(f.loaders->decodes["a"], c.decodes) << "limit " << c.limit;
        EXPECT_EQ(f.manager.GetTotal(), 100) << "limit " << c.limit;
        // Pointer identity shows reuse: the two are equal only when a single decode served both
        // acquires.
        EXPECT_EQ(second == first, c.decodes == 1) << "limit " << c.limit;
        // A cached image that is acquired again leaves the cache table.
        EXPECT_TRUE(f.manager.GetCacheTable().empty());
    }
}

TEST(SurfaceManager, EachAcquireNeedsItsRelease) {
    CManagerFixture f(0);
    auto one = f.manager.Acquire("a");
    auto two = f.manager.Acquire("a");
    EXPECT_EQ(one, two);
    // Both acquires return one surface with a count of 2, so it stays active after the first
    // release and leaves only with the second.
    EXPECT_EQ(f.manager.GetRefCount(one), 2);
    EXPECT_EQ(f.loaders->decodes["a"], 1);
    f.manager.Release(one);
    EXPECT_EQ(f.manager.GetActiveTable().count("a"), 1u);
    f.manager.Release(two);
    EXPECT_EQ(f.manager.GetActiveTable().count("a"), 0u);
    EXPECT_EQ(f.manager.GetRefCount(one), 0);
    f.manager.Release(one);  // no longer held: ignored
    EXPECT_EQ(f.manager.GetTotal(), 0);
}

TEST(SurfaceManager, FailedLoadRecordsNothing) {
    CManagerFixture f(1000);
    EXPECT_FALSE(f.manager.Acquire("missing"));
    EXPECT_TRUE(f.manager.GetActiveTable().empty());
    EXPECT_EQ(f.manager.GetTotal(), 0);
    // Releasing a surface the manager never handed out leaves the total untouched.
    f.manager.Release(std::make_shared<CSurface>());
    EXPECT_EQ(f.manager.GetTotal(), 0);
}

TEST(SurfaceManager, TrimDropsTheOldestReleaseFirst) {
    CManagerFixture f(250);
    // Each 5-pixel side is 5 x 5 = 25 bytes.
    for (const char* name : {"s1", "s2", "s3", "s4"}) f.loaders->sides[name] = 5;  // 25 bytes
    // b is released before a, so b is the oldest cached image and goes first.
    f.manager.Release(f.manager.Acquire("b"));
    f.manager.Release(f.manager.Acquire("a"));
    std::vector<std::shared_ptr<ISurface>> held;
    for (const char* name : {"s1", "s2", "s3"}) held.push_back(f.manager.Acquire(name));
    // 100 for b, 100 for a and 3 x 25 held make 275, already over the 250 limit, yet nothing has
    // been trimmed.
    EXPECT_EQ(f.manager.GetTotal(), 275);
    EXPECT_EQ(f.manager.GetCacheTable().size(), 2u) << "no trim until the next fresh load";
    held.push_back(f.manager.Acquire("s4"));  // 275 > 250: b goes, 175 remain
    EXPECT_EQ(f.manager.GetCacheTable().count("b"), 0u);
    EXPECT_EQ(f.manager.GetCacheTable().count("a"), 1u);
    // a's 100 plus s1 to s4 at 4 x 25 make 200.
    EXPECT_EQ(f.manager.GetTotal(), 200);

    f.manager.Release(f.manager.Acquire("big"));  // 600 held at release: dropped at once
    EXPECT_EQ(f.manager.GetCacheTable().count("big"), 0u);
    // big's 400 plus the 200 already held is 600 when it is released, so it never enters the
    // cache.
    EXPECT_EQ(f.manager.GetTotal(), 200);
}

TEST(SurfaceManager, EvictRemovesCachedImagesOnly) {
    CManagerFixture f(1000);
    auto held = f.manager.Acquire("a");
    f.manager.Release(f.manager.Acquire("b"));
    f.manager.Release(f.manager.Acquire("c"));
    f.manager.Evict("a");  // in use: untouched
    f.manager.Evict("b");
    EXPECT_EQ(f.manager.GetActiveTable().count("a"), 1u);
    EXPECT_EQ(f.manager.GetCacheTable().count("b"), 0u);
    // a in use plus c cached: 100 + 100.
    EXPECT_EQ(f.manager.GetTotal(), 200);
    f.manager.EvictAll();
    EXPECT_TRUE(f.manager.GetCacheTable().empty());
    EXPECT_EQ(f.manager.GetTotal(), 100);
    f.manager.Release(f.manager.Acquire("c"));
    // EvictAll dropped the cached c, so acquiring it decodes it a second time.
    EXPECT_EQ(f.loaders->decodes["c"], 2);
}

TEST(SurfaceManager, ImageResizedInUseLeavesTheTotalExact) {
    CManagerFixture f(0);
    auto surface = f.manager.Acquire("a");
    // Growing the held surface to 50 x 50 x 4 = 10000 bytes changes its size after the manager
    // counted 100; with limit 0 the total must still come back to 0 on release.
    surface->Create(50, 50, ISurface::PIXEL_BITS_32, 0);
    f.manager.Release(surface);
    EXPECT_EQ(f.manager.GetTotal(), 0);
}

using CFailure = CSurfaceManager::CFailure;

// Images in use are never dropped, so the budget refuses a new image that would not fit beside
// them, before it is decoded; giving one back makes room again.
TEST(SurfaceManager, BudgetRefusesWhatDoesNotFitBesideImagesInUse) {
    CManagerFixture f(0, 250);
    auto a = f.manager.Acquire("a");
    auto b = f.manager.Acquire("b");
    ASSERT_TRUE(a && b);
    // a and b hold 200; c's 100 would make 300, over 250, and nothing is cached that could be
    // dropped for it.
    EXPECT_FALSE(f.manager.Acquire("c"));
    EXPECT_EQ(f.manager.GetLastFailure().kind, CFailure::OVER_BUDGET);
    EXPECT_EQ(f.manager.GetLastFailure().image.Bytes(), 100);
    // The refusal comes from the size alone: c is never decoded, and the failure carries its 100
    // bytes.
    EXPECT_EQ(f.loaders->decodes["c"], 0);
    EXPECT_EQ(f.manager.GetTotal(), 200);
    f.manager.Release(a);
    // With limit 0, releasing a drops it and leaves 100 in use, so c now fits.
    EXPECT_TRUE(f.manager.Acquire("c"));
    EXPECT_EQ(f.manager.GetLastFailure().kind, CFailure::NONE);

    // Past the per-image limits it is too large, whatever the budget; a name nothing loads fails.
    f.loaders->SetLimits({15, 1000});
    // big's 20-pixel side exceeds the 15 of the new limits though its 400 bytes are under 1000;
    // TOO_LARGE is reported even though the budget would also refuse 200 + 400.
    EXPECT_FALSE(f.manager.Acquire("big"));
    EXPECT_EQ(f.manager.GetLastFailure().kind, CFailure::TOO_LARGE);
    EXPECT_EQ(f.manager.GetLastFailure().image.width, 20);
    EXPECT_EQ(f.loaders->GetLimits().maxBytes, 1000) << "the loaders' own limits come back";
    EXPECT_FALSE(f.manager.Acquire("missing"));
    EXPECT_EQ(f.manager.GetLastFailure().kind, CFailure::FAILED);
}

TEST(SurfaceManager, CachedImagesMakeWayForAnImageThatFits) {
    // Cache limit 200 under a budget of 250.
    CManagerFixture f(200, 250);
    f.manager.Release(f.manager.Acquire("a"));
    auto b = f.manager.Acquire("b");
    EXPECT_EQ(f.manager.GetCacheTable().count("a"), 1u);
    auto c = f.manager.Acquire("c");  // 100 in use leaves room for it; the cached a goes
    ASSERT_TRUE(c);
    EXPECT_EQ(f.manager.GetCacheTable().count("a"), 0u);
    // b and c in use at 100 each, after the cached a was dropped.
    EXPECT_EQ(f.manager.GetTotal(), 200);
    // A cache limit above the budget raises the budget.
    EXPECT_EQ(CManagerFixture(1000, 250).manager.GetBudget(), 1000);
}

// Images made without a name (solid colours) count against the budget while they live.
TEST(SurfaceManager, UnnamedImagesCountUntilTheyGo) {
    CManagerFixture f(1000, 1000);
    f.manager.Release(f.manager.Acquire("a"));
    // 30 x 31 at one byte per pixel is 930 bytes; beside the cached a's 100 that would pass the
    // 1000 budget, so the cached a is dropped first.
    auto solid = f.manager.CreateImage(30, 31, ISurface::PIXEL_BITS_8);
    ASSERT_TRUE(solid);
    // The far corner (29, 30) reads 0, so the image starts zeroed to its last pixel.
    EXPECT_EQ(solid->GetPixel(CPoint(29, 30)), 0u);
    EXPECT_EQ(f.manager.GetUnnamedTotal(), 930);
    EXPECT_EQ(f.manager.GetCacheTable().count("a"), 0u) << "the cache made way before it";
    // 10 x 11 = 110 more would pass 1000 beside 930; a zero or negative side fails outright; 2 x
    // 20000 is reported too large rather than over budget.
    struct Case {
        int width, height;
        CFailure::KIND kind;
    } cases[] = {
        {10, 11, CFailure::OVER_BUDGET},
        {0, 5, CFailure::FAILED},
        {5, -1, CFailure::FAILED},
        {2, 20000, CFailure::TOO_LARGE},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(f.manager.CreateImage(c.width, c.height, ISurface::PIXEL_BITS_8));
        EXPECT_EQ(f.manager.GetLastFailure().kind, c.kind) << c.width << " x " << c.height;
    }
    // b's 100 beside the 930 unnamed bytes would pass 1000.
    EXPECT_FALSE(f.manager.Acquire("b"));
    solid.reset();
    // Dropping the last reference takes the 930 bytes off the unnamed total, so b fits again.
    EXPECT_EQ(f.manager.GetUnnamedTotal(), 0);
    EXPECT_TRUE(f.manager.Acquire("b"));
}

}  // namespace
}  // namespace corvane
