#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "graphics/SurfaceManager.h"

namespace corvane {
namespace {

class CPlainSurfaces : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> CreateSurface() override { return std::make_shared<CSurface>(); }
};

// Loads square 8-bit images whose side is given per name, and counts the decodes.
class CCountingLoaders : public CImageLoaders {
public:
    CCountingLoaders() : CImageLoaders(CFileReader{}) {}
    bool LoadByName(ISurface& surface, const std::string& name) override {
        auto side = sides.find(name);
        if (side == sides.end()) return true;
        ++decodes[name];
        return surface.Create(side->second, side->second, ISurface::PIXEL_BITS_8, 0);
    }
    std::map<std::string, int> sides{{"a", 10}, {"b", 10}, {"c", 10}, {"big", 20}};
    std::map<std::string, int> decodes;
};

struct CManagerFixture {
    explicit CManagerFixture(int limit)
        : loaders(std::make_shared<CCountingLoaders>()),
          manager(std::make_shared<CPlainSurfaces>(), loaders, limit) {}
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
        EXPECT_EQ(second == first, c.decodes == 1) << "limit " << c.limit;
        EXPECT_TRUE(f.manager.GetCacheTable().empty());
    }
}

TEST(SurfaceManager, EachAcquireNeedsItsRelease) {
    CManagerFixture f(0);
    auto one = f.manager.Acquire("a");
    auto two = f.manager.Acquire("a");
    EXPECT_EQ(one, two);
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
    f.manager.Release(std::make_shared<CSurface>());
    EXPECT_EQ(f.manager.GetTotal(), 0);
}

TEST(SurfaceManager, TrimDropsTheOldestReleaseFirst) {
    CManagerFixture f(250);
    for (const char* name : {"s1", "s2", "s3", "s4"}) f.loaders->sides[name] = 5;  // 25 bytes
    f.manager.Release(f.manager.Acquire("b"));
    f.manager.Release(f.manager.Acquire("a"));
    std::vector<std::shared_ptr<ISurface>> held;
    for (const char* name : {"s1", "s2", "s3"}) held.push_back(f.manager.Acquire(name));
    EXPECT_EQ(f.manager.GetTotal(), 275);
    EXPECT_EQ(f.manager.GetCacheTable().size(), 2u) << "no trim until the next fresh load";
    held.push_back(f.manager.Acquire("s4"));  // 275 > 250: b goes, 175 remain
    EXPECT_EQ(f.manager.GetCacheTable().count("b"), 0u);
    EXPECT_EQ(f.manager.GetCacheTable().count("a"), 1u);
    EXPECT_EQ(f.manager.GetTotal(), 200);

    f.manager.Release(f.manager.Acquire("big"));  // 600 held at release: dropped at once
    EXPECT_EQ(f.manager.GetCacheTable().count("big"), 0u);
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
    EXPECT_EQ(f.manager.GetTotal(), 200);
    f.manager.EvictAll();
    EXPECT_TRUE(f.manager.GetCacheTable().empty());
    EXPECT_EQ(f.manager.GetTotal(), 100);
    f.manager.Release(f.manager.Acquire("c"));
    EXPECT_EQ(f.loaders->decodes["c"], 2);
}

TEST(SurfaceManager, RefreshMakesTheNextAcquireDecodeAgainEvenWhileInUse) {
    CManagerFixture f(1000);
    auto old = f.manager.Acquire("a");
    f.manager.Release(f.manager.Acquire("b"));
    f.manager.Refresh("a");
    f.manager.Refresh("b");
    auto fresh = f.manager.Acquire("a");
    EXPECT_NE(fresh, old) << "the name finds the new picture";
    EXPECT_EQ(f.loaders->decodes["a"], 2);
    EXPECT_EQ(f.manager.GetRefCount(old), 1) << "the old one keeps its user";
    EXPECT_EQ(f.manager.GetTotal(), 200) << "both in use, b dropped";
    f.manager.Release(old);
    EXPECT_EQ(f.manager.GetActiveTable().at("a"), fresh) << "the old one's release";
    EXPECT_EQ(f.manager.GetCacheTable().count("a"), 0u) << "drops it";
    EXPECT_EQ(f.manager.GetTotal(), 100);
    f.manager.Release(fresh);
    EXPECT_EQ(f.manager.GetCacheTable().count("a"), 1u);
}

TEST(SurfaceManager, ImageResizedInUseLeavesTheTotalExact) {
    CManagerFixture f(0);
    auto surface = f.manager.Acquire("a");
    surface->Create(50, 50, ISurface::PIXEL_BITS_32, 0);
    f.manager.Release(surface);
    EXPECT_EQ(f.manager.GetTotal(), 0);
}

}  // namespace
}  // namespace corvane
