// Easing curves, single tweens, queues and the tween table, driven with explicit times.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/Tween.h"
#include "display/TweenTable.h"

namespace corvane {
namespace {

// Each row gives the value at `time` ms into a run of `duration` ms from `from` to `to`. It is
// from + (to - from) * curve, truncated toward zero. For example, easein_quad 200 to -300 at 450
// of 600 gives 0.75^2 = 0.5625, and 200 - 281.25 = -81.25, which becomes -81. linear gives 200 -
// 375 = -175.
struct CEaseCase {
    const char* ease;
    int from;
    int to;
    int duration;
    int time;
    int expected;
};

// Values at 0.1, 0.3 and 0.7 of the way and one falling range; the back and elastic rows pass
// the end, the bounce rows turn. Extra rows sit where the single-precision constants give a
// different integer than full-precision ones would.
const CEaseCase EASE_CASES[] = {
    {"linear", 0, 1000, 1000, 100, 100},
    {"linear", 0, 1000, 1000, 300, 300},
    {"linear", 0, 1000, 1000, 700, 700},
    {"linear", 200, -300, 600, 450, -175},
    {"easein_quad", 0, 1000, 1000, 100, 10},
    {"easein_quad", 0, 1000, 1000, 300, 90},
    {"easein_quad", 0, 1000, 1000, 700, 489},
    {"easein_quad", 200, -300, 600, 450, -81},
    {"easeout_quad", 0, 1000, 1000, 100, 190},
    {"easeout_quad", 0, 1000, 1000, 300, 510},
    {"easeout_quad", 0, 1000, 1000, 700, 910},
    {"easeout_quad", 200, -300, 600, 450, -268},
    {"easeinout_quad", 0, 1000, 1000, 100, 20},
    {"easeinout_quad", 0, 1000, 1000, 300, 180},
    {"easeinout_quad", 0, 1000, 1000, 700, 820},
    {"easeinout_quad", 200, -300, 600, 450, -237},
    {"easein_cubic", 0, 1000, 1000, 100, 1},
    {"easein_cubic", 0, 1000, 1000, 300, 27},
    {"easein_cubic", 0, 1000, 1000, 700, 342},
    {"easein_cubic", 200, -300, 600, 450, -10},
    {"easeout_cubic", 0, 1000, 1000, 100, 270},
    {"easeout_cubic", 0, 1000, 1000, 300, 657},
    {"easeout_cubic", 0, 1000, 1000, 700, 973},
    {"easeout_cubic", 200, -300, 600, 450, -292},
    {"easeinout_cubic", 0, 1000, 1000, 100, 4},
    {"easeinout_cubic", 0, 1000, 1000, 300, 108},
    {"easeinout_cubic", 0, 1000, 1000, 700, 891},
    {"easeinout_cubic", 200, -300, 600, 450, -268},
    {"easein_quart", 0, 1000, 1000, 100, 0},
    {"easein_quart", 0, 1000, 1000, 300, 8},
    {"easein_quart", 0, 1000, 1000, 700, 240},
    {"easein_quart", 200, -300, 600, 450, 41},
    {"easeout_quart", 0, 1000, 1000, 100, 343},
    {"easeout_quart", 0, 1000, 1000, 300, 759},
    {"easeout_quart", 0, 1000, 1000, 700, 991},
    {"easeout_quart", 200, -300, 600, 450, -298},
    {"easeinout_quart", 0, 1000, 1000, 100, 0},
    {"easeinout_quart", 0, 1000, 1000, 300, 64},
    {"easeinout_quart", 0, 1000, 1000, 700, 935},
    {"easeinout_quart", 200, -300, 600, 450, -284},
    {"easein_quint", 0, 1000, 1000, 100, 0},
    {"easein_quint", 0, 1000, 1000, 300, 2},
    {"easein_quint", 0, 1000, 1000, 700, 168},
    {"easein_quint", 200, -300, 600, 450, 81},
    {"easeout_quint", 0, 1000, 1000, 100, 409},
    {"easeout_quint", 0, 1000, 1000, 300, 831},
    {"easeout_quint", 0, 1000, 1000, 700, 997},
    {"easeout_quint", 200, -300, 600, 450, -299},
    {"easeinout_quint", 0, 1000, 1000, 100, 0},
    {"easeinout_quint", 0, 1000, 1000, 300, 38},
    {"easeinout_quint", 0, 1000, 1000, 700, 961},
    {"easeinout_quint", 200, -300, 600, 450, -292},
    {"easein_expo", 0, 1000, 1000, 100, 1},
    {"easein_expo", 0, 1000, 1000, 300, 7},
    {"easein_expo", 0, 1000, 1000, 700, 124},
    {"easein_expo", 200, -300, 600, 450, 111},
    {"easeout_expo", 0, 1000, 1000, 100, 500},
    {"easeout_expo", 0, 1000, 1000, 300, 875},
    {"easeout_expo", 0, 1000, 1000, 700, 992},
    {"easeout_expo", 200, -300, 600, 450, -297},
    {"easeinout_expo", 0, 1000, 1000, 100, 1},
    {"easeinout_expo", 0, 1000, 1000, 300, 31},
    {"easeinout_expo", 0, 1000, 1000, 700, 968},
    {"easeinout_expo", 200, -300, 600, 450, -292},
    {"easein_circ", 0, 1000, 1000, 100, 5},
    {"easein_circ", 0, 1000, 1000, 300, 46},
    {"easein_circ", 0, 1000, 1000, 700, 285},
    {"easein_circ", 200, -300, 600, 450, 30},
    {"easeout_circ", 0, 1000, 1000, 100, 435},
    {"easeout_circ", 0, 1000, 1000, 300, 714},
    {"easeout_circ", 0, 1000, 1000, 700, 953},
    {"easeout_circ", 200, -300, 600, 450, -284},
    {"easeinout_circ", 0, 1000, 1000, 100, 10},
    {"easeinout_circ", 0, 1000, 1000, 300, 99},
    {"easeinout_circ", 0, 1000, 1000, 700, 899},
    {"easeinout_circ", 200, -300, 600, 450, -266},
    {"easein_sine", 0, 1000, 1000, 100, 12},
    {"easein_sine", 0, 1000, 1000, 300, 108},
    {"easein_sine", 0, 1000, 1000, 700, 546},
    {"easein_sine", 200, -300, 600, 450, -108},
    {"easeout_sine", 0, 1000, 1000, 100, 156},
    {"easeout_sine", 0, 1000, 1000, 300, 453},
    {"easeout_sine", 0, 1000, 1000, 700, 891},
    {"easeout_sine", 200, -300, 600, 450, -261},
    {"easeinout_sine", 0, 1000, 1000, 100, 24},
    {"easeinout_sine", 0, 1000, 1000, 300, 206},
    {"easeinout_sine", 0, 1000, 1000, 700, 793},
    {"easeinout_sine", 200, -300, 600, 450, -226},
    {"easein_back", 0, 1000, 1000, 100, -14},
    {"easein_back", 0, 1000, 1000, 300, -80},
    {"easein_back", 0, 1000, 1000, 700, 92},
    {"easein_back", 200, -300, 600, 450, 108},
    {"easeout_back", 0, 1000, 1000, 100, 408},
    {"easeout_back", 0, 1000, 1000, 300, 907},
    {"easeout_back", 0, 1000, 1000, 700, 1080},
    {"easeout_back", 200, -300, 600, 450, -332},
    {"easeinout_back", 0, 1000, 1000, 100, -37},
    {"easeinout_back", 0, 1000, 1000, 300, -78},
    {"easeinout_back", 0, 1000, 1000, 700, 1078},
    {"easeinout_back", 200, -300, 600, 450, -349},
    {"easein_elastic", 0, 1000, 1000, 100, 1},
    {"easein_elastic", 0, 1000, 1000, 300, -3},
    {"easein_elastic", 0, 1000, 1000, 700, 124},
    {"easein_elastic", 200, -300, 600, 450, 155},
    {"easeout_elastic", 0, 1000, 1000, 100, 1249},
    {"easeout_elastic", 0, 1000, 1000, 300, 875},
    {"easeout_elastic", 0, 1000, 1000, 700, 1003},
    {"easeout_elastic", 200, -300, 600, 450, -302},
    {"easeinout_elastic", 0, 1000, 1000, 100, 0},
    {"easeinout_elastic", 0, 1000, 1000, 300, 23},
    {"easeinout_elastic", 0, 1000, 1000, 700, 976},
    {"easeinout_elastic", 200, -300, 600, 450, -294},
    {"easein_bounce", 0, 1000, 1000, 100, 11},
    {"easein_bounce", 0, 1000, 1000, 300, 69},
    {"easein_bounce", 0, 1000, 1000, 700, 319},
    {"easein_bounce", 200, -300, 600, 450, -63},
    {"easeout_bounce", 0, 1000, 1000, 100, 75},
    {"easeout_bounce", 0, 1000, 1000, 300, 680},
    {"easeout_bounce", 0, 1000, 1000, 700, 930},
    {"easeout_bounce", 200, -300, 600, 450, -286},
    {"easeinout_bounce", 0, 1000, 1000, 100, 30},
    {"easeinout_bounce", 0, 1000, 1000, 300, 45},
    {"easeinout_bounce", 0, 1000, 1000, 700, 954},
    {"easeinout_bounce", 200, -300, 600, 450, -241},
    {"easein_sine", 0, 100000, 1000, 861, 78339},
    {"easeout_sine", 0, 1000000, 1000, 200, 309017},
    {"easeinout_sine", 0, 1000, 1000, 500, 500},
    {"easein_back", 0, 100000, 1000, 781, 24907},
    {"easeout_back", 0, 100000, 1000, 219, 75092},
    {"easeinout_back", 0, 1000000, 1000, 148, -67062},
    {"easein_elastic", 0, 1000, 1000, 900, -250},
    {"easeinout_elastic", 0, 100000, 1000, 350, -3125},
};

// A tween of 0 -> 100 whose setter and completion are recorded.
struct CProbe {
    // Every value the setter received, in order.
    std::vector<int> values;
    int completions = 0;

    // The setter and completion capture `this`, so the probe must outlive the tween. Each test
    // declares the probe first.
    std::unique_ptr<CIntTween> Make(int from, int to, int duration, int delay = 0,
                                    int ease = EASE_LINEAR) {
        auto tween = std::make_unique<CIntTween>([this](int v) { values.push_back(v); }, from, to,
                                                 duration, delay, ease);
        tween->SetCompletion([this] { ++completions; });
        return tween;
    }
    // -1 stands for no value set yet.
    int Last() const { return values.empty() ? -1 : values.back(); }
};

TEST(Ease, EveryCurveGivesTheTruncatedValue) {
    for (const CEaseCase& c : EASE_CASES) {
        const std::string name = std::string(c.ease) + " " + std::to_string(c.from) + "->" +
                                 std::to_string(c.to) + " at " + std::to_string(c.time) + "/" +
                                 std::to_string(c.duration);
        CProbe probe;
        auto tween = probe.Make(c.from, c.to, c.duration, 0, EaseFromName(c.ease));
        // The first update fixes the start at 1000 and must set the from value.
        tween->Update(1000);
        EXPECT_EQ(probe.Last(), c.from) << name << ": the first update shows from";
        // `time` counts from that first update.
        tween->Update(1000 + static_cast<std::uint32_t>(c.time));
        EXPECT_EQ(probe.Last(), c.expected) << name;
    }
}

TEST(Ease, CurveParametersAndUnknownNames) {
    const struct {
        int ease;
        double t, a, p;
        int expected;
    } cases[] = {
        {26, 150, 2000, 400, 1683},  // elastic out with amplitude above the change
        {25, 850, 2000, 400, 183},
        {27, 300, 2000, 400, 31},
        {23, 700, 3, 0, 1162},  // back out with overshoot 3
    };
    for (const auto& c : cases) {
        // The arguments are ease, time, base, change, duration, amplitude or overshoot, and
        // period. Back out with overshoot 3 at 0.7: t = -0.3 gives 1000 * (0.09 * (4 * -0.3 + 3) +
        // 1) = 1162.
        EXPECT_EQ(static_cast<int>(EaseValue(c.ease, c.t, 0, 1000, 1000, c.a, c.p)), c.expected)
            << "ease " << c.ease << " at " << c.t;
    }
    // Names must match exactly: a different case or a trailing space falls back to linear.
    for (const char* name : {"", "EaseIn_Quad", "easein_quad ", "bogus"}) {
        EXPECT_EQ(EaseFromName(name), EASE_LINEAR) << '"' << name << '"';
    }
    EXPECT_EQ(EaseFromName("easeinout_bounce"), 30);
    // 99 is outside the numbers the curves use, and the result is 1000 * 250 / 1000, as for
    // linear.
    EXPECT_EQ(EaseValue(99, 250, 0, 1000, 1000), 250.0) << "out-of-range numbers are linear";
}

// Update time, the value the setter must last have received, and what Update must return at that
// time.
struct CStep {
    std::uint32_t now;
    int value;
    bool ended;
};

TEST(Tween, DelayLoopsAndYoyos) {
    const struct {
        const char* name;
        int duration, delay, loops, yoyos;
        std::vector<CStep> steps;
        int completions;
    } cases[] = {
        {"plain", 1000, 0, 0, 0, {{5000, 0, false}, {5500, 50, false}, {6000, 100, true}}, 1},
        {"late frames land on the end", 1000, 0, 0, 0, {{5000, 0, false}, {9000, 100, true}}, 1},
        {"zero duration ends at once", 0, 0, 0, 0, {{5000, 100, true}}, 1},
        {"delay holds from",
         1000,
         500,
         0,
         0,
         {{5000, 0, false}, {5500, 0, false}, {6000, 50, false}, {6500, 100, true}},
         1},
        {"loop 1 runs twice",
         1000,
         0,
         1,
         0,
         {{5000, 0, false}, {6000, 100, false}, {6500, 50, false}, {7000, 100, true}},
         1},
        {"endless loop",
         1000,
         0,
         -1,
         0,
         {{5000, 0, false}, {6000, 100, false}, {6250, 25, false}, {90000, 100, false}},
         0},
        {"the most negative loop count is endless too",
         1000,
         0,
         INT32_MIN,
         0,
         {{5000, 0, false}, {6000, 100, false}, {7000, 100, false}, {8000, 100, false}},
         0},
        {"yoyo 1 comes back",
         1000,
         0,
         0,
         1,
         {{5000, 0, false}, {6000, 100, false}, {6250, 75, false}, {7000, 0, true}},
         1},
        {"yoyo 2 ends at to",
         1000,
         0,
         0,
         2,
         {{5000, 0, false},
          {6000, 100, false},
          {7000, 0, false},
          {7400, 40, false},
          {8000, 100, true}},
         1},
        {"endless yoyo",
         1000,
         0,
         0,
         -1,
         {{5000, 0, false}, {6000, 100, false}, {7000, 0, false}, {8000, 100, false}},
         0},
        {"loop wins over yoyo",
         1000,
         0,
         1,
         1,
         {{5000, 0, false},
          {6000, 100, false},
          {6500, 50, false},
          {7000, 100, false},
          {7500, 50, false},
          {8000, 0, true}},
         1},
    };
    for (const auto& c : cases) {
        CProbe probe;
        auto tween = probe.Make(0, 100, c.duration, c.delay);
        tween->SetLoopCount(c.loops);
        tween->SetYoyoCount(c.yoyos);
        for (const CStep& step : c.steps) {
            // Update returns true once the tween has ended.
            const bool ended = tween->Update(step.now);
            EXPECT_EQ(probe.Last(), step.value) << c.name << " at " << step.now;
            EXPECT_EQ(ended, step.ended) << c.name << " at " << step.now;
        }
        EXPECT_EQ(probe.completions, c.completions) << c.name;
    }
}

TEST(Tween, FinishAndStop) {
    const struct {
        const char* name;
        int loops, yoyos;
        int finalValue;
    } cases[] = {
        {"plain", 0, 0, 100},
        {"endless loop", -1, 0, 100},
        {"yoyo 1 finishes back at from", 0, 1, 0},
        {"yoyo 2 finishes at to", 0, 2, 100},
        {"endless yoyo", 0, -1, 100},
    };
    for (const auto& c : cases) {
        CProbe probe;
        auto tween = probe.Make(0, 100, 1000);
        tween->SetLoopCount(c.loops);
        tween->SetYoyoCount(c.yoyos);
        tween->Update(5000);
        // Finish jumps to where the tween would end: from for an odd yoyo count, to otherwise.
        // Endless tweens are finished at to. The completion runs once.
        tween->Finish();
        EXPECT_EQ(probe.Last(), c.finalValue) << c.name;
        EXPECT_EQ(probe.completions, 1) << c.name;
        tween->Finish();
        EXPECT_EQ(probe.completions, 1) << c.name << ": a second finish does nothing";
        // A finished tween reports ended on every later update.
        EXPECT_TRUE(tween->Update(5500)) << c.name;
    }
    CProbe probe;
    auto tween = probe.Make(0, 100, 1000);
    tween->Update(5000);
    // Stop ends the tween with no value and no completion. A Finish afterwards does nothing.
    tween->Stop();
    EXPECT_TRUE(tween->Update(5500));
    tween->Finish();
    EXPECT_EQ(probe.values, std::vector<int>{0}) << "stop sets no value";
    EXPECT_EQ(probe.completions, 0);
}

TEST(TweenQueue, NextStartsInTheFrameThePreviousEnds) {
    CProbe first, second;
    CTweenQueue queue;
    queue.Append(first.Make(0, 100, 1000));
    queue.Append(second.Make(200, 300, 500));
    EXPECT_FALSE(queue.Update(1000));
    // The first tween ends at 2000, and the second starts with that same time, so it shows 200 in
    // the frame the first ends.
    EXPECT_FALSE(queue.Update(2000));
    EXPECT_EQ(first.Last(), 100);
    EXPECT_EQ(second.values, std::vector<int>{200}) << "started with the same time";
    EXPECT_FALSE(queue.Update(2250));
    EXPECT_EQ(second.Last(), 250);
    // The second run of 500 ms from 2000 ends at 2500. Update returns true only when the whole
    // queue is done.
    EXPECT_TRUE(queue.Update(2500));
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(first.completions + second.completions, 2);
    EXPECT_TRUE(queue.Update(3000)) << "an empty queue has ended";

    // Zero-length tweens pass through in one update.
    CProbe a, b;
    CTweenQueue instant;
    instant.Append(a.Make(0, 5, 0));
    instant.Append(b.Make(0, 7, 0));
    // Both zero-length tweens end in one update, so 5 + 7 = 12.
    EXPECT_TRUE(instant.Update(1000));
    EXPECT_EQ(a.Last() + b.Last(), 12);
}

TEST(TweenQueue, FinishAndStopEveryTween) {
    CProbe first, second;
    CTweenQueue queue;
    queue.Append(first.Make(0, 100, 1000));
    queue.Append(second.Make(200, 300, 500));
    queue.Update(1000);
    // Finish drives every queued tween to its end, including the one never started, and runs each
    // completion once.
    queue.Finish();
    EXPECT_EQ(first.Last(), 100);
    EXPECT_EQ(second.Last(), 300);
    EXPECT_EQ(first.completions + second.completions, 2);
    EXPECT_TRUE(queue.Empty());

    CProbe third;
    CTweenQueue stopped;
    stopped.Append(third.Make(0, 100, 1000));
    // A queue stopped before any update sets no value and runs no completion.
    stopped.Stop();
    EXPECT_TRUE(stopped.Empty());
    EXPECT_TRUE(third.values.empty());
    EXPECT_EQ(third.completions, 0);
}

TEST(TweenTable, RegistrationDuringUpdateWaitsAndIsSeen) {
    CTweenTable table;
    CProbe outer, inner;
    CTweenTable::Key added = 0;
    bool seenDuringUpdate = false;
    // With zero duration this tween ends at the first table update, so its completion registers
    // the inner tween during that update.
    auto tween = outer.Make(0, 100, 0);
    tween->SetCompletion([&] {
        // Keys grow with each registration, and 0 never comes back, so 0 can mean no tween.
        added = table.Register(inner.Make(0, 10, 1000));
        seenDuringUpdate = table.IsRunning(added) && table.Find(added) != nullptr;
    });
    const CTweenTable::Key key = table.Register(std::move(tween));
    EXPECT_NE(key, 0u);
    table.Update(1000);
    EXPECT_GT(added, key);
    EXPECT_TRUE(seenDuringUpdate);
    EXPECT_TRUE(inner.values.empty()) << "a tween registered during an update waits for the next";
    EXPECT_FALSE(table.IsRunning(key)) << "ended tweens leave the table";
    // Its first update, at 1500, fixes its start. 2500 is its 1000 ms end.
    table.Update(1500);
    EXPECT_EQ(inner.Last(), 0);
    table.Update(2500);
    EXPECT_EQ(inner.Last(), 10);
    EXPECT_TRUE(table.Empty());
}

TEST(TweenTable, StopFinishAndClearReachBothMaps) {
    CTweenTable table;
    CProbe running, waiting, finished;
    const CTweenTable::Key runningKey = table.Register(running.Make(0, 100, 1000));
    CTweenTable::Key waitingKey = 0;
    // Its completion, run during the update at 1000, registers a tween and finishes it at once.
    auto trigger = finished.Make(0, 1, 0);
    trigger->SetCompletion([&] {
        waitingKey = table.Register(waiting.Make(0, 50, 1000));
        table.Finish(waitingKey);
    });
    table.Register(std::move(trigger));
    table.Update(1000);
    EXPECT_EQ(waiting.Last(), 50) << "finish reaches a tween registered during the update";
    EXPECT_FALSE(table.IsRunning(waitingKey));
    table.Stop(runningKey);
    EXPECT_FALSE(table.IsRunning(runningKey));
    // Stopping a removed key again, and finishing an unknown one, are both no-ops.
    table.Stop(runningKey);
    table.Finish(12345);
    EXPECT_EQ(running.completions, 0);

    CProbe a, b;
    table.Register(a.Make(0, 100, 1000));
    table.Register(b.Make(0, 100, 1000));
    // Clear stops all tweens, and no completion runs.
    table.Clear();
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(a.completions + b.completions, 0) << "clear stops, it never finishes";
}

// A completion that finishes or stops the queue it runs in must not free the tween that is
// still inside its own Update: the table acts once the update has returned.
TEST(TweenTable, EndingTheOwnQueueFromItsCompletionIsDeferred) {
    for (const bool finish : {true, false}) {
        CTweenTable table;
        CProbe first, second;
        auto queue = std::make_unique<CTweenQueue>();
        auto head = first.Make(0, 100, 0);
        CTweenTable::Key key = 0;
        bool runningInside = false;
        // Finish or Stop on the queue whose head is still updating is recorded, and the queue
        // keeps running until Update returns.
        head->SetCompletion([&] {
            finish ? table.Finish(key) : table.Stop(key);
            runningInside = table.IsRunning(key);
        });
        queue->Append(std::move(head));
        queue->Append(second.Make(200, 300, 1000));
        key = table.Register(std::move(queue));
        table.Update(1000);
        EXPECT_TRUE(runningInside) << finish;
        EXPECT_FALSE(table.IsRunning(key)) << finish;
        // Ending the head starts the second tween in the same update at 200. A deferred Finish
        // drives it to 300 and completes it, while a Stop leaves it at 200.
        EXPECT_EQ(second.Last(), finish ? 300 : 200) << finish;
        EXPECT_EQ(second.completions, finish ? 1 : 0) << finish;

        // Clearing from inside an update is deferred the same way.
        CProbe third;
        auto clearing = third.Make(0, 1, 0);
        // This completion clears the table mid-update. The clear, like the deferred Finish and
        // Stop above, takes effect once the update returns.
        clearing->SetCompletion([&] { table.Clear(); });
        table.Register(std::move(clearing));
        // The second probe is reused, and its new values append to the ones from above.
        table.Register(second.Make(0, 1, 1000));
        table.Update(2000);
        EXPECT_TRUE(table.Empty()) << finish;
    }
}

}  // namespace
}  // namespace corvane
