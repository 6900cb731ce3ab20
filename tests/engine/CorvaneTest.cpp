/*
 * Drives CCorvane through the EngineTest fixture. Each test boots a script given as text, runs
 * frames with keys held and the clock moved, and checks the ids recorded by the mark tag, the
 * frame each one ran in, the log lines and the engine status. Services such as video, HTTP,
 * display, backlog, save data, Lua and the debug server are replaced by small probe structs that
 * record what the engine asked of them. The tests that loop over cases call MakeEngine for each
 * case, so no state carries over from one case to the next.
 */
#include <functional>
#include <new>

#include "engine/EngineFixture.h"

namespace corvane::testing_engine {
namespace {

CScriptBlock Record(ScriptParams params) {
    return CScriptBlock("record", std::move(params), 0);
}

// ini.Boot gives the name without its extension, and the engine completes it to main.iet. The
// one-mark script runs to its end in the first frame, which leaves the engine Ended.
TEST_F(EngineTest, BootTakesTheCompletedNameOfTheBootScript) {
    CDynamicVariables::Instance().SetString("ini.Boot", "main");
    BootWith("[mark id=a]\n");
    EXPECT_EQ(Engine().CurrentFile(), "main.iet");
    Frame();
    EXPECT_EQ(marks, std::vector<std::string>{"a"});
    EXPECT_EQ(Engine().Status(), CCorvane::Ended);
}

TEST_F(EngineTest, BootFailsWithoutTheBootScript) {
    // Without BootWith no boot script exists, and Boot reports the failure by returning true.
    EXPECT_TRUE(Engine().Boot());
}

// The unknown tag is logged with its file and line and then skipped. The next block still runs in
// frame 1, as markFrames shows.
TEST_F(EngineTest, UnknownTagIsLoggedAndTheNextBlockRunsInTheSameFrame) {
    BootWith("[foo x=1]\n[mark id=b]\n@\n");
    Frame();
    EXPECT_TRUE(Logged("main.iet(1): [foo] 未知のタグ、または未定義のマクロです。"));
    EXPECT_EQ(marks, std::vector<std::string>{"b"});
    EXPECT_EQ(markFrames, std::vector<int>{1});
}

// At debug level 3 every block is traced. Lines inside the called file are indented by two spaces,
// and a parameter holding a variable is shown raw, with its expanded value in parentheses.
// Reaching the end of sub.iet returns to the caller rather than ending the run.
TEST_F(EngineTest, TraceIsIndentedByCallDepthAndCalledFileReturnsAtItsEnd) {
    CDynamicVariables::Instance().SetInt("ini.DebugLevel", 3);
    Put("sub.iet", "[mark id=$f.x]\n");
    BootWith("[call file=sub.iet]\n[mark id=back]\n");
    // f.x is set after boot but before the first frame, so the value is taken when the block runs,
    // not when the file loads.
    Engine().Variables().SetString("f.x", "seven");
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"seven", "back"}));
    EXPECT_TRUE(Logged("main.iet(1): call file=\"sub.iet\""));
    EXPECT_TRUE(Logged("  sub.iet(1): mark id=\"$f.x\"(seven)"));
    EXPECT_TRUE(Logged("main.iet(2): mark id=\"back\""));
    EXPECT_EQ(Engine().Status(), CCorvane::Ended);
}

// The same stored block runs twice with f.n changed between the two frames. The marks follow the
// variable, while the stored parameter still reads $f.n, so expansion never writes back into the
// loaded script.
TEST_F(EngineTest, StoredBlocksStayRawAfterExpansion) {
    BootWith("*top\n[mark id=$f.n]\n@\n[jump label=top]\n");
    Engine().Variables().SetInt("f.n", 1);
    Frame();
    Engine().Variables().SetInt("f.n", 2);
    Frame({VK_LBUTTON});
    EXPECT_EQ(marks, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Engine().FindScript("main.iet")->blocks[0]->GetParam("id"), "$f.n");
}

TEST_F(EngineTest, IndexOutsideTheFileCountsAsItsEnd) {
    // -1 and -100000 lie before the first block, and 3 and 1 << 30 lie past the last. Every one of
    // them ends the run without running the mark.
    const std::int32_t indexes[] = {-1, -100000, 3, 1 << 30};
    for (std::int32_t index : indexes) {
        MakeEngine();
        BootWith("[mark id=a]\n@\n");
        Engine().Caret().index = index;
        Frame();
        EXPECT_TRUE(marks.empty()) << index;
        EXPECT_EQ(Engine().Status(), CCorvane::Ended) << index;
    }
}

TEST_F(EngineTest, RunawayScriptHitsTheTestBlockCap) {
    // Lowering the cap lets the endless jump loop trip it quickly. The run then stops with status
    // Ended, and the log names the cap.
    Engine().SetBlockCapForTests(1000);
    BootWith("*top\n[jump label=top]\n");
    Frame();
    EXPECT_EQ(Engine().Status(), CCorvane::Ended);
    EXPECT_TRUE(Logged("main.iet: more than 1000 blocks ran in one frame; the run is stopped."));
}

// A step timer that moves on 10 ms each time it is read.
class CTickingTimer : public IClock {
public:
    std::uint32_t now = 0;
    // Each read adds 10 before returning, so the first read gives 10.
    std::uint32_t NowMs() override { return now += 10; }
    void SleepMs(std::uint32_t) override {}
};

// The step's timer is read when it starts and after each block: the twentieth block spends the
// 200 ms budget, and the script goes on where it stopped at the next frame. The message comes
// once until the script waits, then again when it runs long once more.
TEST_F(EngineTest, StepPastItsTimeBudgetGoesOnAtTheNextFrame) {
    CTickingTimer timer;
    Engine().SetStepTimer(timer);
    std::string script;
    for (int i = 1; i <= 45; ++i) script += "[mark id=" + std::to_string(i) + "]\n";
    BootWith(script + "@\n" + script + "@\n");
    Frame();
    Frame();
    // The start of a step reads 10 and the read after block k gives 10 + 10k, so the twentieth
    // block brings the elapsed time to 200 ms. As a result frame 1 runs marks 1 to 20 and frame 2
    // runs marks 21 to 40, and frame 3 reaches the click wait after mark 45.
    ASSERT_EQ(marks.size(), 40u);
    EXPECT_EQ(markFrames[19], 1);
    EXPECT_EQ(markFrames[20], 2);
    Frame();
    EXPECT_EQ(marks.size(), 45u);
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
    Frame({VK_LBUTTON});
    EXPECT_EQ(markFrames.back(), 4);
    const std::string message =
        "スクリプトが待たずに 200 ミリ秒以上実行され続けています。続きは次のフレームで実行します。";
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"main.iet(20): " + message, "main.iet(66): " + message}));
}

// An allocation that fails inside a tag ends that tag only.
TEST_F(EngineTest, FailedAllocationEndsTheTagAndTheScriptGoesOn) {
    // The tag throws bad_alloc. The engine logs the tag with the memory message, and the next
    // block still runs in the same frame.
    Engine().RegisterTag("hog",
                         [](CCorvane&, const CScriptBlock&, bool) { throw std::bad_alloc(); });
    BootWith("[hog]\n[mark id=after]\n@\n");
    Frame();
    EXPECT_TRUE(Logged("main.iet(1): [hog] メモリが不足したため、タグを中断しました。"));
    EXPECT_EQ(marks, std::vector<std::string>{"after"});
}

TEST_F(EngineTest, ClickWaitEndsOnTheAdvanceRoleInThatFrame) {
    BootWith("@\n[mark id=a]\n@\n");
    Frame();
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
    // A frame without input leaves the click wait in place. The left button in frame 3 ends it,
    // and the mark after it runs in that same frame.
    Frame();
    Frame({VK_LBUTTON});
    EXPECT_EQ(marks, std::vector<std::string>{"a"});
    EXPECT_EQ(markFrames, std::vector<int>{3});
}

TEST_F(EngineTest, TimedWaitEndsOnlyOnceItsTimeIsStrictlyPast) {
    BootWith("[wait time=100]\n[mark id=w]\n");
    // A frame with no delay argument first moves the clock 16 ms, so 984 becomes 1000 and the wait
    // ends after 1100. At exactly 1100 it still holds, and one more millisecond releases it.
    m_clock.now = 984;
    Frame();  // the wait starts at 1000
    Frame({}, 100);
    EXPECT_TRUE(marks.empty()) << "still waiting at 1100";
    Frame({}, 1);
    EXPECT_EQ(marks, std::vector<std::string>{"w"});
}

TEST_F(EngineTest, TimedWaitAcrossTheClockWrap) {
    BootWith("[wait time=100]\n[mark id=w]\n");
    // The end time of this wait wraps past zero, so the test only passes if the end is compared
    // across the wrap rather than as a plain larger number.
    m_clock.now = 0xFFFFFFC0u;
    Frame();  // the wait ends at 0x44 after the wrap
    Frame({}, 0x30);
    EXPECT_TRUE(marks.empty()) << "still waiting right after the wrap";
    Frame({}, 0x90);
    EXPECT_EQ(marks, std::vector<std::string>{"w"});
}

TEST_F(EngineTest, ZeroLengthWaitStillWaitsOneFrameAtTimeZero) {
    BootWith("[wait time=0]\n[mark id=w]\n");
    // -16 wraps to the top of the unsigned range, and the frame's 16 ms step brings the clock to
    // exactly 0 when the wait tag runs.
    m_clock.now = static_cast<std::uint32_t>(-16);
    Frame();  // the tag runs at time 0: "no wait" is not the time 0
    EXPECT_TRUE(marks.empty());
    Frame();
    EXPECT_EQ(marks, std::vector<std::string>{"w"});
}

// A tag-only handler interrupting a macro comes back without taking the macro's scope.
TEST_F(EngineTest, TagOnlyHandlerInsideMacroKeepsTheMacroParameters) {
    // The macro file defines face, which marks its id, waits for a click, marks again and returns.
    // The handler record runs mark with id h while the macro is waiting.
    Put("macro.iet", "*face\n[mark id=$id]\n@\n[mark id=$id]\n[return]\n");
    BootWith("[face id=3]\n[mark id=done]\n");
    Frame();
    ASSERT_EQ(Engine().Status(), CCorvane::ClickWait);
    Engine().DispatchEvent(0, false, Record({{"handler", "mark"}, {"id", "h"}}));
    Frame();
    // The handler leaves the caret in the macro's click wait. The later mark still prints 3, so
    // the macro's parameters were not replaced by the handler's.
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
    Frame({VK_LBUTTON});
    EXPECT_EQ(marks, (std::vector<std::string>{"3", "h", "3", "done"}));
}

TEST_F(EngineTest, CallingHandlerReturnsToTheClickWaitItInterrupted) {
    BootWith("@\n[mark id=after]\n[exit]\n*sub\n[mark id=sub]\n[return]\n");
    Frame();
    Engine().DispatchEvent(0, false, Record({{"label", "sub"}, {"call", "1"}}));
    Frame();
    EXPECT_EQ(marks, std::vector<std::string>{"sub"});
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
    Frame({VK_LBUTTON});
    EXPECT_EQ(marks, (std::vector<std::string>{"sub", "after"}));
}

TEST_F(EngineTest, EventsTakeOneClickPerFrameUnlessPenetratingAndQueueWhilePaused) {
    BootWith("@\n");
    Frame();
    Engine().DispatchEvent(0, false, Record({{"handler", "mark"}, {"id", "1"}}));
    Engine().DispatchEvent(0, false, Record({{"handler", "mark"}, {"id", "2"}}));
    Engine().DispatchEvent(0, true, Record({{"handler", "mark"}, {"id", "3"}}));
    Frame();
    // The penetrating record runs first, then only the first ordinary record; the second ordinary
    // one has not run in this frame.
    EXPECT_EQ(marks, (std::vector<std::string>{"3", "1"}));

    marks.clear();
    // While the status is Dialog, the dispatched record waits and runs only in the frame after
    // Resume. It then leaves the click wait in place.
    Engine().SetStatus(CCorvane::Dialog);
    Engine().DispatchEvent(1, false, Record({{"handler", "mark"}, {"id", "queued"}}));
    Frame();
    EXPECT_TRUE(marks.empty());
    Engine().Resume();
    Frame();
    EXPECT_EQ(marks, std::vector<std::string>{"queued"});
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
}

TEST_F(EngineTest, RecordWithEmptyNameRunsNothing) {
    BootWith("@\n");
    // RunHandler returns true both for an empty record and for a label that is not found, and the
    // caret stays at index 0 in both cases.
    EXPECT_TRUE(Engine().RunHandler(CScriptBlock()));
    EXPECT_TRUE(Engine().RunHandler(Record({{"label", "missing"}})));
    EXPECT_EQ(Engine().Caret().index, 0);
}

TEST_F(EngineTest, RightClickCallsTheScriptAndRightClickInsideLeavesThroughItsLabel) {
    Put("rclick.iet", "[mark id=menu]\n@\n*leave\n[mark id=leave]\n[return]\n");
    BootWith("@\n[mark id=after]\n");
    Engine().Settings().rightClickEnabled = true;
    Frame();
    // The right button during a click wait calls rclick.iet. A second right click inside it jumps
    // to its leave label, whose return ends the right-click state and restores the main script's
    // click wait.
    Frame({VK_RBUTTON});
    EXPECT_EQ(marks, std::vector<std::string>{"menu"});
    EXPECT_TRUE(Engine().InRightClick());
    Frame();
    Frame({VK_RBUTTON});
    EXPECT_EQ(marks, (std::vector<std::string>{"menu", "leave"}));
    EXPECT_FALSE(Engine().InRightClick());
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
    Frame({VK_LBUTTON});
    EXPECT_EQ(marks.back(), "after");
}

TEST_F(EngineTest, RightClickScriptWithoutLeaveLabelDoesNotSpin) {
    // The script makes a nested call and has no leave label. The right click unwinds the inner
    // call, finds no label and stops there, so the engine sits in the right-click script's click
    // wait instead of looping.
    Put("rclick.iet", "[call label=deeper]\n*deeper\n@\n");
    BootWith("@\n");
    Engine().Settings().rightClickEnabled = true;
    Frame();
    Frame({VK_RBUTTON});
    ASSERT_TRUE(Engine().InRightClick());
    EXPECT_EQ(Engine().CallStack().size(), 2u);
    Frame();
    Frame({VK_RBUTTON});  // unwinds the nested call, then finds no label and stops there
    EXPECT_EQ(Engine().CallStack().size(), 1u);
    Frame();
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
    EXPECT_TRUE(Engine().InRightClick());
}

TEST_F(EngineTest, KeyHandlerTakesTheKeyBeforeAutomode) {
    BootWith("@\n");
    Engine().Settings().automodeAllowed = true;
    // KeyHandlers maps a key code to a record. While A is bound, the record runs in place of the
    // automode toggle. Once the map is cleared, the same key turns automode on and sets
    // s.status.automode.
    Engine().KeyHandlers()[VK_A] = Record({{"handler", "mark"}, {"id", "key"}});
    Frame();
    Frame({VK_A});
    Frame();
    EXPECT_EQ(marks, std::vector<std::string>{"key"});
    EXPECT_FALSE(Engine().IsAutomode());

    Engine().KeyHandlers().clear();
    Frame({VK_A});
    EXPECT_TRUE(Engine().IsAutomode());
    EXPECT_EQ(Engine().Variables().GetInt("s.status.automode"), 1);
}

TEST_F(EngineTest, AutomodeIsRefusedAtBootAndEndsClickWaitsAfterItsDelay) {
    BootWith("@\n[mark id=a]\n@\n");
    Frame();
    // Automode is not yet allowed, so the A key does nothing here.
    Frame({VK_A});
    EXPECT_FALSE(Engine().IsAutomode());
    Engine().Settings().automodeAllowed = true;
    Engine().Variables().SetInt("s.automodewait", 100);
    Frame();
    Frame({VK_A});
    ASSERT_TRUE(Engine().IsAutomode());
    Frame();  // the wait is armed now + 100
    Frame({}, 90);
    EXPECT_TRUE(marks.empty());
    // After 90 ms the click wait still holds. Twenty more milliseconds make 110 ms, which is past
    // the 100 ms delay, so the mark runs.
    Frame({}, 20);
    EXPECT_EQ(marks, std::vector<std::string>{"a"});
}

TEST_F(EngineTest, CommandSkipPassesReadBlocksAndStopsAtTheFirstUnreadOne) {
    BootWith("*top\n@\n[if estimate=$f.n]\n[mark id=new]\n@\n[/if]\n[jump label=top]\n");
    Frame();
    // With f.n set to 1, the block inside the if becomes the first unread block. Command skip
    // stops there, turns itself off and sets s.status.alreadyread to 0.
    Frame({VK_LBUTTON});  // round the loop once: every block outside the branch is read now
    EXPECT_EQ(Engine().Variables().GetInt("s.status.alreadyread"), 1);
    Engine().Variables().SetInt("f.n", 1);
    Engine().SetCommandSkip(true, true);
    Frame();
    EXPECT_EQ(marks, std::vector<std::string>{"new"});
    EXPECT_FALSE(Engine().IsCommandSkip());
    EXPECT_EQ(Engine().Variables().GetInt("s.status.alreadyread"), 0);
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
}

TEST_F(EngineTest, ControlSkipFollowsTheHeldKeyAndRunsItsRecords) {
    constexpr int VK_CONTROL = 17;
    BootWith("*top\n@\n[jump label=top]\n");
    Engine().GlobalHandler(CCorvane::EVENT_CONTROL_SKIP_IN) =
        Record({{"handler", "mark"}, {"id", "in"}});
    Engine().GlobalHandler(CCorvane::EVENT_CONTROL_SKIP_OUT) =
        Record({{"handler", "mark"}, {"id", "out"}});
    // Holding control turns control skip on and runs the in record once. Holding it again in the
    // next frame does not fire the record again. A frame without the key turns skip off and runs
    // the out record. After SetSkipAllowed(false) the key no longer starts it.
    Frame({VK_CONTROL});
    EXPECT_TRUE(Engine().IsControlSkip());
    EXPECT_TRUE(Engine().IsSkipping());
    EXPECT_EQ(Engine().Variables().GetInt("s.status.controlskip"), 1);
    Frame({VK_CONTROL});
    Frame();
    EXPECT_FALSE(Engine().IsControlSkip());
    EXPECT_EQ(Engine().Variables().GetInt("s.status.controlskip"), 0);
    EXPECT_EQ(marks, (std::vector<std::string>{"in", "out"})) << "records fire on changes only";
    Engine().SetSkipAllowed(false);
    Frame({VK_CONTROL});
    EXPECT_FALSE(Engine().IsControlSkip());
}

TEST_F(EngineTest, HidingRunsItsRecordsAndAnyKeyComesBack) {
    constexpr int VK_SPACE = 32;
    BootWith("@\n[mark id=after]\n");
    Engine().Settings().hideEnabled = true;
    Engine().GlobalHandler(CCorvane::EVENT_HIDE_IN) = Record({{"handler", "mark"}, {"id", "in"}});
    Engine().GlobalHandler(CCorvane::EVENT_HIDE_OUT) = Record({{"handler", "mark"}, {"id", "out"}});
    Frame();
    // Space during the click wait hides, running the in record, and the status becomes Hidden by
    // the next frame. A second key press brings the display back, runs the out record and restores
    // the click wait.
    Frame({VK_SPACE});
    Frame();
    EXPECT_EQ(Engine().Status(), CCorvane::Hidden);
    Frame({VK_SPACE});
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"in", "out"}));
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
    Frame({VK_LBUTTON});
    EXPECT_EQ(marks.back(), "after");
}

TEST_F(EngineTest, PausingStatusesResumeWhenTheirConditionEnds) {
    // One probe stands in for video, HTTP and display, so each case can end its pause through the
    // flag that status watches, and transitions can be counted.
    struct CPauseProbe : IVideo, IHttp, IDisplay {
        bool videoEnded = false, httpDone = false;
        int transitionsFinished = 0;
        bool IsEnded() override { return videoEnded; }
        bool Poll() override { return httpDone; }
        void FinishTransition() override { ++transitionsFinished; }
    };
    const struct {
        const char* name;
        CCorvane::STATUS status;
        std::function<void(CPauseProbe&, CCorvane&)> release;
        std::set<int> keys;
    } cases[] = {
        {"transition cut by a click", CCorvane::Transition, {}, {VK_LBUTTON}},
        {"video at its end",
         CCorvane::Video,
         [](CPauseProbe& probe, CCorvane&) { probe.videoEnded = true; },
         {}},
        {"http request done",
         CCorvane::Http,
         [](CPauseProbe& probe, CCorvane&) { probe.httpDone = true; },
         {}},
        {"http cancelled",
         CCorvane::Http,
         [](CPauseProbe&, CCorvane& engine) { engine.Variables().SetInt("s.http.cancel", 1); },
         {}},
    };
    // The status comes from a registered pause tag. The cases release it in different ways: a
    // click for Transition, the video end flag, a finished poll, or s.http.cancel set to 1.
    for (const auto& c : cases) {
        MakeEngine();
        auto probe = std::make_shared<CPauseProbe>();
        Engine().Services().video = probe;
        Engine().Services().http = probe;
        Engine().Services().display = probe;
        const CCorvane::STATUS status = c.status;
        Engine().RegisterTag("pause", [status](CCorvane& engine, const CScriptBlock&, bool) {
            engine.SetStatus(status);
        });
        BootWith("[pause]\n[mark id=after]\n@\n");
        Frame();
        Frame();
        EXPECT_EQ(Engine().Status(), c.status) << c.name;
        if (c.release) c.release(*probe, Engine());
        Frame(c.keys);
        EXPECT_EQ(Engine().Status(), CCorvane::Running) << c.name;
        Frame();  // a resume ends its frame; the script goes on in the next
        EXPECT_EQ(marks, std::vector<std::string>{"after"}) << c.name;
        // Only the transition case, which a click cuts short, calls FinishTransition, and it does
        // so once.
        EXPECT_EQ(probe->transitionsFinished, c.status == CCorvane::Transition ? 1 : 0) << c.name;
    }
}

TEST_F(EngineTest, BacklogOpensOnItsRoleAndClosesOnRequest) {
    constexpr int VK_UP = 38;
    struct CBacklogProbe : IBacklog {
        bool open = false;
        // The probe marks itself open and returns false only for the layer named backlog.
        bool Open(const std::string& layer) override { return !(open = layer == "backlog"); }
        void Close() override { open = false; }
    };
    auto backlog = std::make_shared<CBacklogProbe>();
    Engine().Services().backlog = backlog;
    BootWith("@\n");
    Engine().Settings().backlogEnabled = true;
    Engine().GlobalHandler(CCorvane::EVENT_BACKLOG_OUT) =
        Record({{"handler", "mark"}, {"id", "out"}});
    Frame();
    // The up key during the click wait opens the backlog. The right button then closes it, runs
    // the out record and restores the click wait.
    Frame({VK_UP});
    EXPECT_EQ(Engine().Status(), CCorvane::Backlog);
    EXPECT_TRUE(backlog->open);
    Frame({VK_RBUTTON});
    Frame();
    EXPECT_FALSE(backlog->open);
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
    EXPECT_EQ(marks, std::vector<std::string>{"out"});
}

TEST_F(EngineTest, LoadedStatusRefusesChanges) {
    BootWith("@\n");
    // The caret field is set directly, because SetStatus refuses to change a Loaded status.
    Engine().Caret().status = CCorvane::Loaded;
    Engine().SetStatus(CCorvane::Running);
    EXPECT_EQ(Engine().Status(), CCorvane::Loaded);
}

TEST_F(EngineTest, SaveGlobalRunsOnClickWaitsAndForcedAtTheEnd) {
    struct CSaveProbe : ISaveData {
        std::vector<std::string> calls;
        void SaveAutosave() override { calls.push_back("autosave"); }
        void SaveGlobal(bool force) override { calls.push_back(force ? "forced" : "global"); }
    };
    auto probe = std::make_shared<CSaveProbe>();
    Engine().Services().save = probe;
    BootWith("@\n");
    // With autosave mode 2, the click wait brings an autosave and then an unforced global save.
    // The left click runs the script to its end, which forces one more global save.
    Engine().Settings().autosaveMode = 2;
    Frame();
    Frame({VK_LBUTTON});
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"autosave", "global", "forced"}));
}

TEST_F(EngineTest, LuaHooksLogTheirErrorsAndFilterCanDropBlocks) {
    struct CLuaProbe : ILuaHost {
        std::vector<std::string> chunks;
        // A chunk fails when its code contains bad. The messages contain printf-style markers, so
        // the checks show they are logged as written.
        bool RunChunk(const std::string& code, std::string& message) override {
            chunks.push_back(code);
            message = "syntax %d";
            return code.find("bad") != std::string::npos;
        }
        bool HasTagFilter() const override { return true; }
        // The block with id dropped is dropped. The block with id faulty reports an error, which
        // is logged, and the block still runs.
        bool FilterTag(const CScriptBlock& block, bool& drop, std::string& error) override {
            drop = block.GetParam("id") == "dropped";
            error = "boom";
            return block.GetParam("id") == "faulty";
        }
        bool CallFunction(const std::string&, const std::map<std::string, std::string>&,
                          std::string& error) override {
            error = "bad %s %n";
            return true;
        }
    };
    auto lua = std::make_shared<CLuaProbe>();
    Engine().Services().lua = lua;
    BootWith(
        "[lua]good()[/lua]\n[lua]bad([/lua]\n[mark id=dropped]\n[mark id=faulty]\n"
        "[mark id=kept]\n@\n");
    EXPECT_EQ(lua->chunks, (std::vector<std::string>{"good()", "bad("})) << "run as the file loads";
    EXPECT_TRUE(Logged("main.iet(2): [Lua] syntax %d"));
    Engine().LuaEnterFrame() = "tick";
    Engine().LuaClickWaitIn() = "shown";
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"faulty", "kept"}));
    EXPECT_TRUE(Logged("[Lua] onClickWaitIn shown: bad %s %n"));
    // A hook that fails is logged with its name and code and then cleared, so it does not run in
    // later frames.
    EXPECT_TRUE(Engine().LuaClickWaitIn().empty());
    EXPECT_TRUE(Logged("[Lua] TagFilter mark: boom"));
    EXPECT_TRUE(Logged("[Lua] onEnterFrame tick: bad %s %n"));
    EXPECT_TRUE(Engine().LuaEnterFrame().empty());
}

TEST_F(EngineTest, ReloadKeepsPositionsAndReadsEditedScripts) {
    Put("sub.iet", "@\n[mark id=old]\n");
    BootWith("[call file=sub.iet]\n[mark id=main]\n");
    // The first frame stops in sub.iet's click wait. After the file is edited and reloaded, the
    // click resumes at the same position in the new text and then returns to main.
    Frame();
    Put("sub.iet", "@\n[mark id=new]\n");
    Engine().ReloadScripts();
    Frame({VK_LBUTTON});
    EXPECT_EQ(marks, (std::vector<std::string>{"new", "main"}));
}

TEST_F(EngineTest, CompileMessagesAreLoggedWithTheFileName) {
    // A closing if with no opening one gives a compile message at boot, and that message carries
    // the file and line prefix.
    BootWith("[/if]\n");
    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(LogLines()[0].rfind("main.iet(1): ", 0), 0u) << LogLines()[0];
}

TEST_F(EngineTest, DebugModeTwoSendsTheCollectedLogOnlyOnceAChannelIsOpen) {
    struct CChannelProbe : IDebugServer {
        bool open = false;
        std::vector<std::string> sent;
        bool HasChannel() const override { return open; }
        void Send(const std::string& text) override { sent.push_back(text); }
    };
    auto channel = std::make_shared<CChannelProbe>();
    Engine().Services().debugServer = channel;  // the engine keeps it beyond its life
    CDynamicVariables::Instance().SetInt("ini.DebugMode", 2);
    BootWith("[foo]\n@\n");
    // With debug mode 2, log lines are held until the channel reports open. They are then sent
    // once, as one text ending in a newline and a NUL, and sending empties the collected log.
    Frame();
    EXPECT_TRUE(channel->sent.empty());
    channel->open = true;
    Frame();
    ASSERT_EQ(channel->sent.size(), 1u);
    EXPECT_EQ(
        channel->sent[0],
        std::string("main.iet(1): [foo] 未知のタグ、または未定義のマクロです。\n", 77) + '\0');
    EXPECT_TRUE(Engine().Log().Collected().empty());
    EXPECT_TRUE(LogLines().empty()) << "debug mode 2 writes nothing to the console";
    // Replacing the engine ends the old one, which sends EXIT with its NUL to the channel the test
    // still holds.
    MakeEngine();
    EXPECT_EQ(channel->sent.back(), std::string("EXIT", 5)) << "the engine says goodbye";
}

TEST_F(EngineTest, KeyConfigRebindsRolesAndMouseMovesThePointer) {
    constexpr int VK_RETURN = 13;
    // role=0 is moved to Enter, so the left button stops advancing. The keyconfig without a role
    // is logged. The first mouse tag sets only left, and the second sets both left and top.
    BootWith(
        "[keyconfig role=0 keys=13]\n[keyconfig keys=5]\n[mouse left=30]\n[mouse left=30 top=40]\n"
        "@\n[mark id=a]\n@\n");
    Frame();
    EXPECT_TRUE(Logged("main.iet(2): [keyconfig keys=\"5\"] roleパラメータが必要です。"));
    EXPECT_EQ(m_keys.cursorX, 30);
    EXPECT_EQ(m_keys.cursorY, 40);
    Frame({VK_LBUTTON});
    EXPECT_TRUE(marks.empty()) << "the left button no longer advances";
    Frame({VK_RETURN});
    EXPECT_EQ(marks, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace corvane::testing_engine
