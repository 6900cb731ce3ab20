/*
 * Tests for the flow tags, run through the EngineTest fixture: wait and its input modes under
 * command skip, tag running a tag described in comma data, failed jumps and calls, jumps across
 * files, if/elseif/else, loop, stop with handlers, exit, the file tag copying out of a pack and
 * deleting, and macros. Most cases rebuild the engine with MakeEngine, boot a small main.iet, step
 * frames by hand and check the order of `mark` ids or the frames they ran in.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/EngineFixture.h"
#include "storage/PackArchive.h"

namespace corvane::testing_engine {
namespace {

TEST_F(EngineTest, WaitInputModesWithAndWithoutSkip) {
    // The wait starts in frame 1 at 1016 and ends at 1116: frame 8 (1128) is the first after it.
    const struct {
        const char* input;
        bool skipping;
        int expectedFrame;
    } cases[] = {
        {"0", false, 8}, {"1", false, 3}, {"2", false, 8},
        {"0", true, 8},  {"1", true, 2},  {"2", true, 1},
    };
    for (const auto& c : cases) {
        MakeEngine();
        BootWith(std::string("[wait time=100 input=") + c.input + "]\n[mark id=end]\n");
        Engine().Settings().skipUnread = true;
        Engine().SetCommandSkip(c.skipping, true);
        // The clock goes back to 1000 after booting so that frame 1 lands at 1016, as the timing
        // above assumes.
        m_clock.now = 1000;
        // The ten-frame bound turns a wait that never ends into a failed ASSERT instead of a hang.
        while (frame < 10 && markFrames.empty()) {
            Frame(frame == 2 ? std::set<int>{VK_LBUTTON} : std::set<int>{});  // a click in frame 3
        }
        ASSERT_EQ(markFrames.size(), 1u) << c.input << " skip " << c.skipping;
        EXPECT_EQ(markFrames[0], c.expectedFrame) << "input " << c.input << " skip " << c.skipping;
    }
}

// The data is a tag name followed by name,value pairs. "\\," keeps a comma inside a value, a
// repeated name keeps its last value, and $f.img is replaced by the variable's value. An odd pair
// count logs an error at the block's line and runs nothing, and empty data runs nothing without
// logging.
TEST_F(EngineTest, TagRunsTheTagItsDataDescribes) {
    std::vector<CScriptBlock> ran;
    Engine().RegisterTag("lyc", [&ran](CCorvane&, const CScriptBlock& block, bool restoring) {
        ran.push_back(block);
        EXPECT_TRUE(restoring);
    });
    BootWith("@\n");
    Engine().Variables().SetString("f.img", "face");
    const struct {
        const char* data;
        ScriptParams expected;  // empty: nothing ran
        bool badParameters;
    } cases[] = {
        {"lyc,id,bg,file,img\\,1", {{"id", "bg"}, {"file", "img,1"}}, false},
        {"lyc,id,a,id,b", {{"id", "b"}}, false},
        {"lyc,file,$f.img", {{"file", "face"}}, false},
        {"lyc,id", {}, true},
        {"", {}, false},
    };
    for (const auto& c : cases) {
        ran.clear();
        const std::size_t before = LogLines().size();
        Engine().Execute(CScriptBlock("tag", "data", c.data, 7), true);
        if (c.expected.empty()) {
            EXPECT_TRUE(ran.empty()) << c.data;
        } else {
            ASSERT_EQ(ran.size(), 1u) << c.data;
            EXPECT_EQ(ran[0].GetParams(), c.expected) << c.data;
        }
        // The error must be the newest line, and only for the case with a name but no value.
        EXPECT_EQ(LogLines().size() > before &&
                      LogLines().back() == "main.iet(7): パラメータが不正です。",
                  c.badParameters)
            << c.data;
    }
}

// Each failure logs the tag with its file and label quoted, empty when not given. The script then
// goes on to the next line, and no call frame is left behind.
TEST_F(EngineTest, FailedJumpsAndCallsReportTheLocationAndGoOn) {
    const struct {
        const char* tag;
        const char* expected;
    } cases[] = {
        {"[jump label=nowhere]",
         "main.iet(1): [jump file=\"\" label=\"nowhere\"] 指定された場所は見つかりません。"},
        {"[call label=nowhere]",
         "main.iet(1): [call file=\"\" label=\"nowhere\"] 指定された場所は見つかりません。"},
        {"[jump file=none.iet label=x]",
         "main.iet(1): [jump file=\"none.iet\" label=\"x\"] 指定された場所は見つかりません。"},
        {"[call file=none]",
         "main.iet(1): [call file=\"none\" label=\"\"] 指定された場所は見つかりません。"},
    };
    for (const auto& c : cases) {
        MakeEngine();
        BootWith(std::string(c.tag) + "\n[mark id=after]\n");
        Frame();
        EXPECT_TRUE(Logged(c.expected)) << c.tag;
        EXPECT_EQ(marks, std::vector<std::string>{"after"}) << c.tag;
        EXPECT_TRUE(Engine().CallStack().empty()) << c.tag;
    }
}

// Trace: the first jump passes "skipped", the label "*star" finds *star, and "file=other" runs
// other.iet's mark and jumps back to *back in main.iet. There, return with an empty call stack
// ends the run, so "never" is not marked.
TEST_F(EngineTest, JumpsWithinAndAcrossFilesAndReturnAtTheBottomEnds) {
    Put("other.iet", "[mark id=other]\n[jump file=main.iet label=back]\n");
    BootWith(
        "[jump label=skip]\n[mark id=skipped]\n*skip\n[jump label=*star]\n[mark "
        "id=unstarred]\n*star\n[jump file=other]\n*back\n[return]\n"
        "[mark id=never]\n");
    Frame();
    EXPECT_EQ(marks, std::vector<std::string>{"other"});
    EXPECT_EQ(Engine().Status(), CCorvane::Ended);
}

TEST_F(EngineTest, IfElseIfElseRunsExactlyOneBranch) {
    const std::string script =
        "[if estimate=$f.a==1]\n[mark id=one]\n[elseif estimate=$f.a==2]\n[mark id=two]\n"
        "[else]\n[mark id=other]\n[/if]\n[mark id=end]\n";
    const struct {
        int a;
        const char* branch;
    } cases[] = {{1, "one"}, {2, "two"}, {3, "other"}};
    for (const auto& c : cases) {
        MakeEngine();
        BootWith(script);
        Engine().Variables().SetInt("f.a", c.a);
        Frame();
        EXPECT_EQ(marks, (std::vector<std::string>{c.branch, "end"})) << c.a;
    }
}

TEST_F(EngineTest, LoopRepeatsWhileItsConditionHolds) {
    Engine().RegisterTag("dec", [](CCorvane& engine, const CScriptBlock&, bool) {
        engine.Variables().SetInt("f.n", engine.Variables().GetInt("f.n") - 1);
    });
    // The condition is tested before each pass, so the marks read 3, 2 and 1, and the loop leaves
    // once dec brings f.n to 0.
    BootWith("[loop estimate=$f.n]\n[mark id=$f.n]\n[dec]\n[/loop]\n[mark id=end]\n");
    Engine().Variables().SetInt("f.n", 3);
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"3", "2", "1", "end"}));
}

TEST_F(EngineTest, StopWaitsForAHandlerAndEndsAutomode) {
    BootWith("[stop]\n[mark id=never]\n*go\n[mark id=go]\n");
    Engine().Settings().automodeAllowed = true;
    Engine().SetAutomode(true, false);
    Frame();
    EXPECT_EQ(Engine().Status(), CCorvane::Stopped);
    EXPECT_FALSE(Engine().IsAutomode());
    // A click does not resume a stop. Only the handler below, whose label jumps to *go, moves the
    // script on, in the following frame.
    Frame({VK_LBUTTON});
    EXPECT_TRUE(marks.empty());
    Engine().RunHandler(CScriptBlock("record", "label", "go"));
    Frame();
    EXPECT_EQ(marks, std::vector<std::string>{"go"});
}

TEST_F(EngineTest, ExitEndsTheRun) {
    BootWith("[exit]\n[mark id=never]\n");
    Frame();
    EXPECT_EQ(Engine().Status(), CCorvane::Ended);
    EXPECT_TRUE(marks.empty());
}

TEST_F(EngineTest, FileCopiesAPackEntryIntoNewFoldersAndDeletes) {
    CPackWriter writer(PACK_VERSION::PF2);
    // 3 << 19 is 1,572,864 bytes.
    const std::string content(3 << 19, 'z');  // more than one copy chunk
    writer.Add("docs\\readme.txt", std::vector<std::uint8_t>(content.begin(), content.end()));
    std::string error;
    ASSERT_FALSE(writer.Write((m_folder / "root.pfs").string(), error)) << error;
    storage::SetPrimaryPackPath("root.pfs");
    storage::Reset();
    BootWith(
        "[file command=copy src=docs\\\\readme.txt dst=out\\\\deep\\\\copy.txt]\n"
        "[file command=copy src=missing.txt dst=out\\\\x.txt]\n"
        "[file command=copy src=main.iet dst=main.iet\\\\inside.txt]\n"
        "[file command=delete target=gone.txt]\n");
    // gone.txt is written after booting, which works because the script's tags only run in the
    // Frame below.
    Put("gone.txt", "x");
    Frame();
    std::ifstream copied(m_folder / "out" / "deep" / "copy.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << copied.rdbuf();
    EXPECT_EQ(bytes.str(), content);
    EXPECT_TRUE(Logged("main.iet(2): ファイルが見つかりません。"));
    EXPECT_TRUE(Logged("main.iet(3): 書き込み先ファイルが作成できません。"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "gone.txt"));
}

// --- Macros --------------------------------------------------------------------------------------

TEST_F(EngineTest, MacroRunsWithItsParametersAsLocalsAndContinuesAfterTheTag) {
    Put("macro.iet",
        "*face\n[mark id=$id]\n[mark id=$f.other]\n[return]\n*wait\n[mark id=bad]\n"
        "[return]\n");
    // [face id=3] enters *face in macro.iet with id as a local. f.other stays visible there. After
    // the return, $id reads as "0". The second Frame lets the built-in wait finish.
    BootWith("[face id=3]\n[mark id=$id]\n[wait time=0]\n[mark id=after]\n");
    Engine().Variables().SetString("f.other", "global");
    Frame();
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"3", "global", "0", "after"}))
        << "the parameter is gone after the macro; the built-in wait is never a macro";
}

TEST_F(EngineTest, MacroFileListOrderAddAndDelete) {
    Put("macro.iet", "*face\n[mark id=first]\n[return]\n");
    Put("more.iet", "*face\n[mark id=second]\n[return]\n*extra\n[mark id=extra]\n[return]\n");
    BootWith(
        "[macroadd file=more.iet]\n[macroadd file=more.iet]\n[face]\n[extra]\n"
        "[macrodel file=macro.iet]\n[face]\n[macrodel file=more.iet]\n[face]\n");
    Frame();
    EXPECT_EQ(Engine().MacroFiles(), std::vector<std::string>{});
    EXPECT_EQ(marks, (std::vector<std::string>{"first", "extra", "second"}));
    EXPECT_TRUE(Logged("main.iet(8): [face] 未知のタグ、または未定義のマクロです。"));
}

// With no return, the macro runs past the label *b to the end of macro.iet, then carries on after
// the calling tag.
TEST_F(EngineTest, MacroWithoutReturnRunsOnToTheFileEnd) {
    Put("macro.iet", "*a\n[mark id=a]\n*b\n[mark id=b]\n");
    BootWith("[a]\n[mark id=after]\n");
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"a", "b", "after"}));
}

// The inner macro's v=in hides the outer v only until it returns, so the outer macro then reads
// "out" again.
TEST_F(EngineTest, MacrosNestWithScopesOfTheirOwn) {
    Put("macro.iet",
        "*outer\n[inner v=in]\n[mark id=$v]\n[return]\n*inner\n[mark id=$v]\n[return]\n");
    BootWith("[outer v=out]\n");
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"in", "out"}));
}

}  // namespace
}  // namespace corvane::testing_engine
