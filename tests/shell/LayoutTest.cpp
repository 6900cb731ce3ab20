/*
 * Tests the geometry helpers that place the logical game screen in the client, fit a window onto a
 * desktop, keep the aspect ratio while an edge is dragged, and tile a side picture into a
 * letterbox bar. It also tests the frame pacer CFps, driven by a clock that moves only by hand or
 * by its own sleeps. Layout cases give inputs and exact expected outputs. The pacer tests step the
 * clock and read how long Wait slept and whether SkipDraw asks to drop a frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/Fps.h"
#include "shell/Layout.h"

namespace corvane {
namespace {

// Worked case "scaled up with bars": scale = min(1920/800, 1080/600) = 1.8, so the game is 1440
// wide, offsetX = (1920 - 1440) / 2 = 240, and the second bar starts at 240 + 1440 = 1680. A side
// cut scales by the larger ratio instead: 1000/800 = 1.25 gives a height of 750, so offsetY = (600
// - 750) / 2 = -75 and there are no bars. In "odd bar rounds", the half-pixel offset still yields
// a 1-pixel bar.
TEST(Layout, PlacesTheLogicalScreenInTheClient) {
    struct Case {
        const char* name;
        int W, H, w, h;
        bool sideCut;
        float scale, offsetX, offsetY;
        int barWidth, barHeight, bar2X, bar2Y;  // no bars: all 0
    } cases[] = {
        {"exact size: identity", 800, 600, 800, 600, false, 1, 0, 0, 0, 0, 0, 0},
        {"wider client: side bars", 1000, 600, 800, 600, false, 1, 100, 0, 100, 600, 900, 0},
        {"taller client: top and bottom bars", 800, 800, 800, 600, false, 1, 0, 100, 800, 100, 0,
         700},
        {"scaled up with bars", 1920, 1080, 800, 600, false, 1.8f, 240, 0, 240, 1080, 1680, 0},
        {"odd bar rounds", 801, 600, 800, 600, false, 1, 0.5f, 0, 1, 600, 800, 0},
        {"same aspect: no bars", 1600, 1200, 800, 600, false, 2, 0, 0, 0, 0, 0, 0},
        {"side cut crops", 1000, 600, 800, 600, true, 1.25f, 0, -75, 0, 0, 0, 0},
        {"side cut, taller client", 800, 800, 800, 600, true, 800.0f / 600, -133.33333f, 0, 0, 0, 0,
         0},
    };
    for (const Case& c : cases) {
        const CScreenLayout l = ComputeScreenLayout(c.W, c.H, c.w, c.h, c.sideCut);
        EXPECT_EQ(l.identity, c.W == c.w && c.H == c.h) << c.name;
        EXPECT_FLOAT_EQ(l.scale, c.scale) << c.name;
        EXPECT_FLOAT_EQ(l.offsetX, c.offsetX) << c.name;
        EXPECT_FLOAT_EQ(l.offsetY, c.offsetY) << c.name;
        EXPECT_EQ(l.bars, c.barWidth != 0) << c.name;
        EXPECT_EQ(l.barWidth, c.barWidth) << c.name;
        EXPECT_EQ(l.barHeight, c.barHeight) << c.name;
        EXPECT_EQ(l.bar2X, c.bar2X) << c.name;
        EXPECT_EQ(l.bar2Y, c.bar2Y) << c.name;
    }
}

// 16:9 on 4:3 takes the full width: 1024 wide gives 1024 × 720 / 1280 = 576 high, centred at (768
// - 576) / 2 = 96. The tall case takes the full height: 768 high gives 512 wide, at x = (1024 -
// 512) / 2 = 256.
TEST(Layout, FitsAWindowIntoASmallDesktop) {
    struct Case {
        int width, height, desktopWidth, desktopHeight, frameWidth, frameHeight;
        CFitting expected;
    } cases[] = {
        {1280, 720, 1024, 768, 0, 0, {0, 96, 1024, 576}},  // 16:9 on 4:3: full width
        {1280, 720, 1024, 768, 8, 30, {0, 98, 1016, 572}},
        {800, 1200, 1024, 768, 0, 0, {256, 0, 512, 768}},  // tall: full height, centred
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitToDesktop(c.width, c.height, c.desktopWidth, c.desktopHeight, c.frameWidth,
                               c.frameHeight),
                  c.expected)
            << c.width << "x" << c.height << " frame " << c.frameWidth;
    }
}

// Worked right-edge case: the client width is 1010 - 100 - 10 = 900, so the height is 900 × 600 /
// 800 = 675 and the bottom is 100 + 675 + 40 = 815. A side edge fixes which dimension follows. For
// corners, the incoming flag picks it: top-left with false keeps the dragged width and moves the
// top to 740 - 40 - 675 = 25. The flag comes back true only when the width was the adjusted side.
TEST(Layout, KeepsTheAspectWhileSizing) {
    // A 800 x 600 client with a 10 x 40 frame at (100, 100).
    const CWindowRect current{100, 100, 910, 740};
    struct Case {
        const char* name;
        SIZING_EDGE edge;
        CWindowRect dragged;
        bool lastAdjustedWidth;
        CWindowRect expected;
        bool adjustedWidth;
    } cases[] = {
        {"right edge sets the height",
         EDGE_RIGHT,
         {100, 100, 1010, 740},
         false,
         {100, 100, 1010, 815},
         false},
        {"bottom edge sets the width",
         EDGE_BOTTOM,
         {100, 100, 910, 815},
         false,
         {100, 100, 1010, 815},
         true},
        {"left edge after a width change",
         EDGE_LEFT,
         {0, 100, 910, 740},
         true,
         {0, 100, 910, 815},
         false},
        {"top-left edge moves the top",
         EDGE_TOPLEFT,
         {0, 100, 910, 740},
         false,
         {0, 25, 910, 740},
         false},
        {"top edge: the width follows from the right",
         EDGE_TOP,
         {100, 25, 910, 740},
         false,
         {100, 25, 1010, 740},
         true},
        {"bottom-left edge moves the left",
         EDGE_BOTTOMLEFT,
         {100, 100, 910, 815},
         true,
         {0, 100, 910, 815},
         true},
    };
    for (const Case& c : cases) {
        CWindowRect r = c.dragged;
        bool last = c.lastAdjustedWidth;
        KeepAspectWhileSizing(r, c.edge, current, 10, 40, 800.0f / 600.0f, last);
        EXPECT_EQ(r, c.expected) << c.name << ": got " << r.left << "," << r.top << "," << r.right
                                 << "," << r.bottom;
        EXPECT_EQ(last, c.adjustedWidth) << c.name;
    }
}

// Rows and columns wrap: bar pixel (x, y) takes picture pixel (x mod 3, y mod 2). That gives rows
// 1 2 3 1, 4 5 6 4, 1 2 3 1.
TEST(Layout, TilesTheSidePicture) {
    const std::vector<std::uint32_t> picture = {1, 2, 3, 4, 5, 6};  // 3 x 2
    std::vector<std::uint32_t> bar(4 * 3, 0);
    TileSidePicture(picture.data(), 3, 2, bar.data(), 4, 3);
    EXPECT_EQ(bar, (std::vector<std::uint32_t>{1, 2, 3, 1, 4, 5, 6, 4, 1, 2, 3, 1}));
    TileSidePicture(picture.data(), 0, 2, bar.data(), 4, 3);  // empty picture: bar untouched
    EXPECT_EQ(bar[0], 1u);
}

// A clock whose time moves only when the test or a sleep moves it.
class CFakeClock : public IClock {
public:
    std::uint32_t NowMs() override { return now; }
    // Sleeping advances the time, so each sleep is seen both in now and in the running total
    // slept.
    void SleepMs(std::uint32_t ms) override {
        now += ms;
        slept += ms;
    }
    std::uint32_t now = 5000;
    std::uint32_t slept = 0;
};

// The 40 ms frame leaves the pacer more than two 16.67 ms periods behind. The next two Waits are
// still late and ask to skip drawing; the third is back on schedule.
TEST(Fps, LateFramesSkipDrawingUntilCaughtUp) {
    CFakeClock clock;
    CFps fps(clock, 60);
    fps.Wait();
    fps.Wait();
    EXPECT_FALSE(fps.SkipDraw());
    clock.now += 40;  // a slow frame
    std::vector<bool> skipped;
    for (int i = 0; i < 4; ++i) {
        fps.Wait();
        skipped.push_back(fps.SkipDraw());
    }
    EXPECT_EQ(skipped, (std::vector<bool>{true, true, false, false}));
}

// A jump of 1 s or 5 s, or a step backwards, is treated as a stall, not as lateness. The frame is
// drawn without sleeping, and the next Wait sleeps one whole 16 ms period. The -50 converts to a
// wrapped uint32, so adding it moves now back by 50 ms.
TEST(Fps, ResynchronisesAfterAStallOrABackwardsClock) {
    for (std::int64_t jump : {1000, 5000, -50}) {
        CFakeClock clock;
        CFps fps(clock, 60);
        fps.Wait();
        fps.Wait();
        clock.now += std::uint32_t(jump);
        clock.slept = 0;
        fps.Wait();
        EXPECT_FALSE(fps.SkipDraw()) << jump;
        EXPECT_EQ(clock.slept, 0u) << "a resynchronising frame does not sleep, jump " << jump;
        fps.Wait();
        EXPECT_EQ(clock.slept, 16u) << "then back on schedule, jump " << jump;
    }
}

TEST(Fps, KeepsTheRateOverManyFrames) {
    CFakeClock clock;
    CFps fps(clock, 60);
    fps.Wait();
    // Taken after the first Wait, so the measured span covers exactly the 600 paced frames: 600 ×
    // 1000/60 = 10000 ms.
    const std::uint32_t start = clock.now;
    for (int frame = 0; frame < 600; ++frame) {
        fps.Wait();
        EXPECT_FALSE(fps.SkipDraw());
    }
    // Sub-millisecond remainders are carried, so 600 frames take 10 s to the millisecond.
    EXPECT_NEAR(double(clock.now - start), 10000.0, 1.0);
}

// With no-wait set, Wait never sleeps. After it is cleared, the two following Waits together sleep
// one 16 ms period, so the time run ahead is not paid back.
TEST(Fps, NoWaitRunsFramesBackToBack) {
    CFakeClock clock;
    CFps fps(clock, 60);
    fps.SetNoWait(true);
    for (int i = 0; i < 5; ++i) fps.Wait();
    EXPECT_EQ(clock.slept, 0u);
    fps.SetNoWait(false);
    fps.Wait();
    fps.Wait();
    EXPECT_EQ(clock.slept, 16u);
}

}  // namespace
}  // namespace corvane
