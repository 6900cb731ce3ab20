// The tween tags through the engine, frames driven as the frame loop does (tweens first, then the
// script step): first frames, sync waits, deletion at the end, queues, lytweendel, message
// layers, the layer fade, the save-data entries, and layers that go away under running tweens.
#include "DisplayFixture.h"

namespace corvane::testing_display {
namespace {

// Every case can place the 4 x 4 opaque white "img".
class TweenTagsTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        PutImage("img", 4, 4, std::vector<std::uint32_t>(16, 0xFFFFFFFFu));
    }

    // One frame `ms` after the previous one.
    void Tick(std::uint32_t ms) {
        // Same frame order as the window's loop: tweens first, so a tween that ends in a frame can
        // release a waiting script in that frame's engine step.
        m_clock.now += ms;
        m_engine->AdvanceTweens(m_clock.now);
        m_input->Update(m_clock.now);
        m_engine->Step(m_clock.now);
    }

    // FindNode yields null for an unknown id, so Fore and Back may only be used for layers that
    // exist.
    const IDisplayObject& Fore(const std::string& id) const {
        return m_display->FindNode(id)->ForeContent();
    }
    const IDisplayObject& Back(const std::string& id) const {
        return m_display->FindNode(id)->BackContent();
    }

    // Returns the save-data entries recorded for `id`, or an empty list when the id has none.
    std::vector<CScriptBlock> Entries(const std::string& id) const {
        auto it = m_tagLog->Lists().find(id);
        return it == m_tagLog->Lists().end() ? std::vector<CScriptBlock>{} : it->second;
    }

    // The second Execute argument is false here, so the tag is recorded. SaveDataEntries passes
    // true for a replay that records nothing.
    void Run(const std::string& name, ScriptParams params) {
        m_engine->Execute(CScriptBlock(name, std::move(params), 1), false);
    }
};

// left=40 and [flip] put both pages at 40, so the checks below can tell the tween's values from
// the layer's own.
TEST_F(TweenTagsTest, MovesBothPagesFromTheFirstFrame) {
    BootWith(
        "[lyc id=a file=img][lyprop id=a left=40][flip]\n"
        "[lytween id=a param=left from=0 to=100 time=1000][stop]\n");
    // This frame runs the tags. The tween's start is fixed only at its first update, in the next
    // frame.
    Tick(16);
    EXPECT_EQ(Back("a").GetLeft(), 0) << "the tag sets from at once";
    Tick(16);
    EXPECT_EQ(Fore("a").GetLeft(), 0) << "the first update shows from";
    // 500 ms of a 1000 ms linear run from 0 to 100 gives 50 on both pages.
    Tick(500);
    EXPECT_EQ(Fore("a").GetLeft(), 50);
    EXPECT_EQ(Back("a").GetLeft(), 50);
    Tick(500);
    EXPECT_EQ(Fore("a").GetLeft(), 100);
    EXPECT_TRUE(m_display->Tweens().Empty());
}

// Each tween starts at the second frame, so the 50 ms tick below is half of each 100 ms run.
TEST_F(TweenTagsTest, PropertiesAndDelay) {
    BootWith(
        "[lyc id=a file=img]\n"
        "[lytween id=a param=xscale from=100 to=200 time=100]\n"
        "[lytween id=a param=rotate from=0 to=90 msec=100 delay=50]\n"
        "[lytween id=a param=alpha from=0 to=255 time=100 ease=bogus]\n"
        "[lytween id=a param=width from=0 to=9 time=100]\n[stop]\n");
    Tick(16);
    Tick(16);
    Tick(50);
    // Scales are 16.16 fixed point: 100 is 0x10000 and 150 at half way is 0x18000.
    EXPECT_EQ(Back("a").GetXScale(), 0x10000 + 0x8000);
    EXPECT_EQ(Back("a").GetRotate(), 0) << "still in its delay";
    // 255 * 0.5 = 127.5, truncated to 127.
    EXPECT_EQ(Back("a").GetAlpha(), 127) << "an unknown ease is linear";
    Tick(50);
    EXPECT_EQ(Back("a").GetXScale(), 0x20000);
    // The rotate tween began 50 ms late, so at 100 ms it is half way: 45.
    EXPECT_EQ(Back("a").GetRotate(), 45);
    Tick(50);
    EXPECT_EQ(Back("a").GetRotate(), 90);
    EXPECT_TRUE(m_display->Tweens().Empty()) << "an unknown param makes no tween";
}

TEST_F(TweenTagsTest, SyncHoldsTheScriptUntilTheEnd) {
    BootWith(
        "[lyc id=a file=img]\n[lytween id=a param=top from=0 to=10 time=100 sync=1]\n"
        "[mark id=after][stop]\n");
    Tick(16);
    // sync=1 puts the engine into Waiting in the tag's own frame.
    EXPECT_EQ(m_engine->Status(), CCorvane::Waiting);
    Tick(16);
    // The first update fixes the start, and after 99 of 100 ms the script still waits.
    Tick(99);
    EXPECT_TRUE(marks.empty());
    Tick(1);
    EXPECT_EQ(marks, std::vector<std::string>{"after"}) << "resumed in the frame the tween ends";
    EXPECT_EQ(Back("a").GetTop(), 10);
}

TEST_F(TweenTagsTest, EndActions) {
    BootWith(
        "[lyc id=a file=img][lyc id=b file=img][lyc id=c file=img]\n"
        "[lytween id=a param=left from=0 to=10 time=100 delete=1]\n"
        "[lytween id=b param=left from=0 to=10 time=100 label=done]\n"
        "[lytween id=c param=left from=0 to=10 time=200 handler=mark]\n[stop]\n"
        "*done\n[mark id=done][stop]\n");
    Tick(16);
    // Start frame. The next tick ends a and b, while c, at 200 ms, runs on.
    Tick(16);
    Tick(100);
    EXPECT_EQ(m_display->FindNode("a"), nullptr) << "deleted at the end";
    EXPECT_TRUE(Entries("a").empty()) << "lydel cleared the id's entries";
    // label=done sends the script to *done, whose mark records "done".
    EXPECT_EQ(marks, std::vector<std::string>{"done"});
    // c ends here, and mark records the tween block's id "c".
    Tick(100);
    EXPECT_EQ(marks, (std::vector<std::string>{"done", "c"}))
        << "the handler tag gets the block's parameters";
}

TEST_F(TweenTagsTest, SaveDataEntries) {
    BootWith(
        "[lyc id=a file=img][lyc id=b file=img][lyc id=c file=img][lyc id=d file=img]\n"
        "[lytween id=a param=left from=3 to=9 time=100 yoyo=1]\n"
        "[lytween id=b param=top from=3 to=9 time=100 yoyo=2]\n"
        "[lytween id=c param=left from=3 to=9 time=100 loop=-1]\n"
        "[lytween id=d param=alpha from=3 to=9 time=100 repeat=1 yoyo=1]\n"
        "[lytween id=d param=left from=3 to=9 time=100 delete=1]\n[stop]\n");
    // One frame runs every tag and records the entries checked below.
    Tick(16);
    const struct {
        const char* id;
        std::vector<std::string> names;
        const char* param;
        const char* value;
    } cases[] = {
        {"a", {"lyc", "lyprop"}, "left", "3"},              // yoyo 1 comes back to from
        {"b", {"lyc", "lyprop"}, "top", "9"},               // yoyo 2 ends at to
        {"c", {"lyc", "lytween"}, "loop", "-1"},            // endless: the tag itself
        {"d", {"lyc", "lyprop", "lytween"}, "alpha", "9"},  // a loop count ignores yoyo
    };
    for (const auto& c : cases) {
        const std::vector<CScriptBlock> entries = Entries(c.id);
        std::vector<std::string> names;
        for (const CScriptBlock& entry : entries) names.push_back(entry.GetName());
        EXPECT_EQ(names, c.names) << c.id;
        // Only an id with a second entry has a value to check.
        if (entries.size() < 2) continue;
        EXPECT_EQ(entries[1].GetParam(c.param), c.value) << c.id;
    }
    // Finishing c's endless loop leaves it at its to value of 9 and drops its lytween entry, so
    // only lyc remains.
    m_engine->Execute(CScriptBlock("lytweendel", {{"id", "c"}}, 9), false);
    EXPECT_EQ(Entries("c").size(), 1u) << "lytweendel drops the id's lytween entries";
    EXPECT_EQ(Back("c").GetLeft(), 9) << "finished at to";

    // Replaying records nothing.
    m_tagLog->Remove("b");
    m_engine->Execute(CScriptBlock("lytween", {{"id", "b"}, {"param", "left"}, {"to", "4"}}, 1),
                      true);
    EXPECT_TRUE(Entries("b").empty());
}

TEST_F(TweenTagsTest, TweensetRunsOneAfterAnotherUnderOneKey) {
    BootWith(
        "[lyc id=a file=img][lyc id=b file=img][lyprop id=b top=7]\n"
        "[tweenset][tweenset]\n"
        "[lytween id=a param=left from=0 to=100 time=100]\n"
        "[lytween id=b param=top from=20 to=60 time=100 sync=1]\n"
        "[/tweenset][mark id=after][/tweenset][stop]\n");
    // The tags have run, but the nested sets still gather the tweens.
    Tick(16);
    EXPECT_EQ(Back("b").GetTop(), 7) << "collected tweens do not set from at once";
    EXPECT_EQ(m_engine->Status(), CCorvane::Waiting) << "sync in a set waits from /tweenset on";
    const std::set<CTweenTable::Key> keys = m_display->FindNode("a")->TweenKeys();
    // Both tweens share one key: the sets build a single queue that runs them in turn.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(m_display->FindNode("b")->TweenKeys(), keys);
    Tick(16);
    // The first tween ends at 100 ms, and the queue starts the second at the same time, so b shows
    // its from value of 20 at once.
    Tick(100);
    EXPECT_EQ(Back("a").GetLeft(), 100);
    EXPECT_EQ(Back("b").GetTop(), 20) << "the second starts in the frame the first ends";
    Tick(50);
    // 50 of 100 ms from 20 to 60 gives 40.
    EXPECT_EQ(Back("b").GetTop(), 40);
    EXPECT_TRUE(marks.empty());
    Tick(50);
    EXPECT_EQ(marks, std::vector<std::string>{"after"});
}

TEST_F(TweenTagsTest, LytweendelFinishesEndlessTweensAndQueues) {
    BootWith(
        "[lyc id=a file=img][lyc id=b file=img]\n"
        "[lytween id=a param=left from=0 to=50 time=100 yoyo=-1]\n"
        "[tweenset][lytween id=b param=left from=0 to=10 time=100]"
        "[lytween id=b param=top from=0 to=30 time=100][/tweenset]\n[stop]\n");
    Tick(16);
    Tick(16);
    // Both tweens are part way through when lytweendel runs.
    Tick(30);
    Run("lytweendel", {{"id", "a"}});
    // Finishing b's queue brings even its unstarted second tween to its end value.
    Run("lytweendel", {{"id", "b"}});
    // An endless yoyo is finished at to, not at from.
    EXPECT_EQ(Back("a").GetLeft(), 50);
    EXPECT_EQ(Back("b").GetLeft(), 10);
    EXPECT_EQ(Back("b").GetTop(), 30);
    EXPECT_TRUE(m_display->Tweens().Empty());
    Run("lytweendel", {{"id", "none"}});
    EXPECT_TRUE(
        Logged("main.iet(1): [lytweendel id=\"none\"] 指定されたレイヤーが見つかりません。"));
}

TEST_F(TweenTagsTest, MissingTargetsAreReported) {
    BootWith(
        "[lyc id=a file=img]\n[lytween id=none param=left to=5 time=10][lytween id=! "
        "param=alpha from=0 to=100 time=100][stop]\n");
    Tick(16);
    EXPECT_TRUE(Logged("main.iet(2): [lytween id=\"none\"] 指定されたレイヤーが見つかりません。"));
    Tick(16);
    Tick(100);
    EXPECT_EQ(m_display->Root()->BackContent().GetAlpha(), 100) << "! is the root";
}

TEST_F(TweenTagsTest, MessageLayersByName) {
    // The stub hands out its one layer under the name "msg", and only while `present` is set.
    class CMessages : public IMessageLayers {
    public:
        IDisplayObject* FindMessageLayer(const std::string& name) override {
            return name == "msg" && present ? &layer : nullptr;
        }
        CDisplayObject layer;
        bool present = true;
    };
    auto messages = std::make_shared<CMessages>();
    m_engine->Services().messages = messages;
    // A leading ~ names a message layer looked up through the messages service rather than the
    // tree.
    BootWith(
        "[lytween id=~msg param=top from=0 to=100 time=100 loop=-1]\n"
        "[lytween id=~gone param=top to=1][stop]\n");
    Tick(16);
    Tick(16);
    Tick(50);
    // Top goes from 0 to 100 over 100 ms, so 50 ms gives 50.
    EXPECT_EQ(messages->layer.GetTop(), 50);
    EXPECT_EQ(m_display->MessageLayerTweens("msg").size(), 1u);
    // The entry is kept under the id as written, tilde and all.
    EXPECT_EQ(Entries("~msg").size(), 1u);
    EXPECT_TRUE(Logged("main.iet(2): [lytween id=\"~gone\"] 指定されたレイヤーが見つかりません。"));
    messages->present = false;
    Tick(10);  // the registry dropped it: the tween finds nothing to set
    // The stop empties the table, even after the layer has disappeared from the registry.
    m_display->StopMessageLayerTweens("msg");
    EXPECT_TRUE(m_display->Tweens().Empty());
}

// A layer that leaves the tree takes its tweens along: the old layer is freed, a delete-at-end
// tween cannot delete its successor, and a script held by a stopped tween goes on.
TEST_F(TweenTagsTest, LayersLeavingTheTreeStopTheirTweens) {
    // g.a sits under g, so deleting g takes g.a and its endless tween along.
    BootWith(
        "[lyc id=g.a file=img][lyc id=b file=img][lyc id=c file=img][flip]\n"
        "[lytween id=g.a param=left from=0 to=10 time=100 loop=-1]\n"
        "[lytween id=b param=left from=0 to=10 time=100 delete=1]\n"
        "[lytween id=c param=left from=0 to=10 time=100 yoyo=-1 sync=1]\n"
        "[mark id=after][stop]\n");
    Tick(16);
    ASSERT_EQ(m_engine->Status(), CCorvane::Waiting);
    // A weak pointer, so the test itself does not keep the deleted layer alive.
    const std::weak_ptr<CCorvaneLayer> old = m_display->FindNode("g.a");
    Run("lydel", {{"id", "g"}});
    // A new lyc for b replaces the layer that carries the delete-at-end tween. That tween must
    // stop rather than delete the new b later.
    Run("lyc", {{"id", "b"}, {"file", "img"}});
    Run("flip", {});
    EXPECT_TRUE(old.expired()) << "an endless tween keeps no deleted layer alive";
    // Replacing c stops its endless sync tween, and the waiting script resumes at once.
    Run("lyc", {{"id", "c"}, {"file", "img"}});
    EXPECT_EQ(m_engine->Status(), CCorvane::Running) << "the stopped sync tween resumed";
    // 320 ms, well past the 100 ms tweens, so any leftover delete-at-end action would have run by
    // now.
    for (int i = 0; i < 20; ++i) Tick(16);
    EXPECT_NE(m_display->FindNode("b"), nullptr) << "the new layer b survives";
    EXPECT_EQ(marks, std::vector<std::string>{"after"});
    EXPECT_TRUE(m_display->Tweens().Empty());
}

TEST_F(TweenTagsTest, ResetStopsWithoutEndActions) {
    BootWith("[lyc id=a file=img][lytween id=a param=left to=5 time=100 delete=1][stop]\n");
    Tick(16);
    ASSERT_FALSE(m_display->Tweens().Empty());
    // A second boot clears the tween table.
    BootWith("[stop]\n");
    EXPECT_TRUE(m_display->Tweens().Empty());
}

TEST_F(TweenTagsTest, LayerFadeUsesOneSecondTweens) {
    BootWith("[lyc id=a file=img][lyprop id=a alpha=128][flip][stop]\n");
    Tick(16);
    // false fades out from the current alpha over one second. The unknown id "none" is passed
    // along with "a".
    m_display->FadeLayers({"a", "none"}, false);
    Tick(500);
    EXPECT_EQ(Fore("a").GetAlpha(), 128) << "the first update shows the current alpha";
    Tick(500);
    // Half way from 128 to 0 gives 64.
    EXPECT_EQ(Fore("a").GetAlpha(), 64);
    // true fades back in: it first ends the running fade-out and sets the alpha to 0. The layer
    // stays visible.
    m_display->FadeLayers({"a"}, true);
    EXPECT_EQ(Fore("a").GetAlpha(), 0) << "the running fade-out jumped to its end, then 0";
    EXPECT_TRUE(Fore("a").GetVisible());
    Tick(16);
    // The fade-in starts at the first update and reaches the alpha shown before the fade, 128,
    // after 1000 ms.
    Tick(1000);
    EXPECT_EQ(Fore("a").GetAlpha(), 128) << "back to the shown alpha";
    EXPECT_TRUE(m_display->Tweens().Empty());
}

}  // namespace
}  // namespace corvane::testing_display
