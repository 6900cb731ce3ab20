/*
 * Exercises the Lua host that LuaTest installs. Each test boots a small script with BootWith,
 * defines Lua functions through Run, then either drives the engine with Frame or calls the host
 * directly. It then compares the ids gathered in marks, the log and the host's last error text
 * against expectations. Most tests walk a table of cases, clearing marks or the last error before
 * each case so that a value left by an earlier case cannot pass. Tests that need a fresh engine
 * and host call MakeLuaEngine.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lua/LuaFixture.h"
#include "storage/PackArchive.h"

namespace corvane::testing_engine {
namespace {

// The last error text expected whenever a dotted function path leads to no callable value; it is
// compared whole, and also appears after the handler name in logged event failures.
const std::string NOT_A_FUNCTION = "指定されたfunctionが見つかりません";

// Reads the file as raw bytes; a file that cannot be opened yields an empty string, so the
// finaliser test fails on its expected "0" instead of throwing.
std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The function sits two tables deep. The mark shows that the host arrives as userdata, that the
// argument table holds the function path besides p, that p comes as the string "1", and that
// exactly two arguments are passed.
TEST_F(LuaTest, CallluaPassesTheHostAndItsParametersToANestedFunction) {
    BootWith(
        "[lua script=\"game = {handlers = {}}\n"
        "function game.handlers.frame(host, args)\n"
        "  host:tag{'mark', id = type(host) .. ',' .. args['function'] .. ',' .. args.p ..\n"
        "                       ',' .. type(args.p) .. ',' .. select('#', host, args)}\n"
        "end\n"
        "function game.handlers.bare(...) host_only = select('#', ...) end\"]\n"
        "[calllua function=game.handlers.frame p=1]\n[mark id=after]\n@\n");
    // A single frame runs the lua block, the calllua and the following mark in order.
    Frame();
    EXPECT_EQ(marks,
              (std::vector<std::string>{"userdata,game.handlers.frame,1,string,2", "after"}));
    ASSERT_FALSE(m_lua->CallFunction("game.handlers.bare", {}));
    EXPECT_EQ(Show("host_only"), "1") << "an empty map passes the host alone";
}

// The paths stop at a number or a string, name a table that is not a function, name nothing, or
// are empty or have an empty segment; every one must give the same message.
TEST_F(LuaTest, PathsThatReachNoFunctionFailWithTheirMessage) {
    BootWith(
        "[lua script=\"game = {count = 3, handlers = {}, text = 'abc'}\"]\n"
        "[calllua function=game.count.frame]\n[mark id=after]\n@\n");
    Frame();
    EXPECT_TRUE(Logged("main.iet(2): [Lua] " + NOT_A_FUNCTION));
    EXPECT_EQ(marks, (std::vector<std::string>{"after"})) << "the engine goes on";
    for (const char* path : {"game.count.frame", "game.count", "game.handlers", "game.missing",
                             "missing", "", "game..count", "game.text.len", "game.handlers."}) {
        // Cleared first, so each path's own failure has to set the text.
        m_lua->SetLastError("");
        EXPECT_TRUE(m_lua->CallFunction(path, {})) << path;
        EXPECT_EQ(m_lua->LastError(), NOT_A_FUNCTION) << path;
    }
}

// The cases cover a syntax error, string and non-string error objects, deep Lua recursion,
// recursion through an __index function, and an error raised inside an xpcall handler; only a
// substring of each message is checked.
TEST_F(LuaTest, LuaErrorsFailTheCallWithTheirMessageAndTheEngineGoesOn) {
    BootWith("[calllua function=fails]\n[mark id=after]\n@\n");
    const struct {
        const char* code;
        const char* message;  // expected within the last error text
    } cases[] = {
        {"this is not Lua", "[string \"this is not Lua\"]:1:"},
        {"error('boom')", ":1: boom"},
        {"error({})", "(error object is a table value)"},
        {"error()", "(error object is a nil value)"},
        {"local function deep(n) return 1 + deep(n + 1) end deep(1)", "stack overflow"},
        {"local ok, message = xpcall(function() error('a') end, function() error('b') end)\n"
         "error(message, 0)",
         "error in error handling"},
        {"local t = setmetatable({}, {__index = function(t, k) return t[k] end}) return t.x",
         "stack overflow"},
    };
    for (const auto& c : cases) ExpectError(c.code, c.message);
    // Level 0 keeps Lua from prefixing a position, so the log holds the engine's file and line
    // followed by the message alone.
    Run("function fails() error('from calllua', 0) end");
    Frame();
    EXPECT_TRUE(Logged("main.iet(1): [Lua] from calllua"));
    EXPECT_EQ(marks, (std::vector<std::string>{"after"}));
    EXPECT_EQ(Show("1 + 1"), "2") << "the interpreter still works";
}

// again re-enters itself through the engine's calllua tag, so each level adds a host call and a
// Lua call, and only the interpreter's nesting limit ends the chain. The test expects the outer
// CallFunction to succeed while the overflow is logged once.
TEST_F(LuaTest, CallsThroughTheEngineNestUpToLuasLimit) {
    BootWith("@\n");
    Run("depth = 0\n"
        "function again(host) depth = depth + 1; host:tag{'calllua', ['function'] = 'again'} end");
    EXPECT_FALSE(m_lua->CallFunction("again", {})) << m_lua->LastError();
    int overflows = 0;
    // Every logged Lua error line is counted, and each one must be the overflow.
    for (const std::string& line : LogLines()) {
        if (line.find("[Lua]") != std::string::npos) {
            EXPECT_NE(line.find("stack overflow"), std::string::npos) << line;
            ++overflows;
        }
    }
    EXPECT_EQ(overflows, 1) << "only the innermost call fails";
    // A depth above 50 shows that the calls really nested instead of failing at the first level.
    EXPECT_GT(std::stoi(Show("depth")), 50);

    // A coroutine calls through the engine into Lua again.
    Run("function marked(host) host:tag{'mark', id = 'through a coroutine'} end");
    marks.clear();
    // The calllua is issued while a coroutine is running, and it must still reach Lua again and
    // run the mark.
    ASSERT_FALSE(CallWithHost(
        "coroutine.wrap(function() host:tag{'calllua', ['function'] = 'marked'} end)()"));
    EXPECT_EQ(marks, std::vector<std::string>{"through a coroutine"});
}

// Numbers are truncated toward zero and clamped to the int range, and NaN becomes 0: 2.7 gives
// "2", -2.7 gives "-2", 1e12 gives 2147483647. Booleans and tables give an empty id, an extra
// positional entry does not stop the mark, and a bare string runs the tag with no parameters. A
// description without a string at index 1 runs nothing, yet it is not a Lua error.
TEST_F(LuaTest, TagAndEnqueueTagBuildBlocksFromDescriptions) {
    BootWith("[calllua function=queue]\n[mark id=after]\n@\n");
    const struct {
        const char* description;
        const char* id;  // the mark's id; null: no mark ran
    } cases[] = {
        {"{'mark', id = 'text'}", "text"},     {"{'mark', id = 2.7}", "2"},
        {"{'mark', id = -2.7}", "-2"},         {"{'mark', id = 0/0}", "0"},
        {"{'mark', id = 1/0}", "2147483647"},  {"{'mark', id = -1/0}", "-2147483648"},
        {"{'mark', id = 1e12}", "2147483647"}, {"{'mark', id = true}", ""},
        {"{'mark', id = {}, [2] = 'x'}", ""},  {"'mark'", ""},
        {"{id = 'unnamed'}", nullptr},         {"{7, id = 'numeric name'}", nullptr},
    };
    // Each call must succeed as Lua, so only marks tell whether and how the tag ran.
    for (const auto& c : cases) {
        marks.clear();
        ASSERT_FALSE(CallWithHost(std::string("host:tag(") + c.description + ")"));
        if (c.id == nullptr) {
            EXPECT_TRUE(marks.empty()) << c.description;
        } else {
            EXPECT_EQ(marks, std::vector<std::string>{c.id}) << c.description;
        }
    }
    // The same truncation applies to var data, so 2.7 is stored as "2".
    ASSERT_FALSE(CallWithHost("host:tag{'var', name = 'x', data = 2.7}"));
    EXPECT_EQ(Engine().Variables().GetString("x"), "2");

    // Queued tags run before the position goes on; tags run at once.
    Run("function queue(host) host:enqueueTag{'mark', id = 'queued'}\n"
        "host:tag{'mark', id = 'now'} end");
    // enqueueTag is called first, yet its mark lands second, between the immediate one and the
    // script's next mark.
    marks.clear();
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"now", "queued", "after"}));
}

// Each bad call leaves its message in the last error. It returns nil, except getScriptBlock, which
// returns an empty table; Show renders these as "nil" and "table:0". Index 2 lies past main.iet's
// blocks, while index 0 is its mark.
TEST_F(LuaTest, BadArgumentsSetTheLastErrorAndReturnNilOrAnEmptyTable) {
    BootWith("[mark id=first]\n@\n");
    const struct {
        const char* call;
        const char* error;
        const char* result;
    } cases[] = {
        {"host:include(1)", "includeの引数が不正です", "nil"},
        {"host:include('missing.lua')", "includeで対象のファイルが見つかりません", "nil"},
        {"host:debug({})", "debugの引数が不正です", "nil"},
        {"host:file()", "fileの引数が不正です", "nil"},
        {"host:file('missing.txt')", "指定されたファイルが見つかりません", "nil"},
        {"host:tag(5)", "tagの引数が不正です", "nil"},
        {"host:enqueueTag(true)", "tagの引数が不正です", "nil"},
        {"host:var(12)", "varの引数が不正です", "nil"},
        {"host:setScriptStatus('1')", "setScriptStatusの引数が不正です", "nil"},
        {"host:setScriptStack(3)", "setScriptStackの引数が不正です", "nil"},
        {"host:getScriptBlock(3)", "getScriptBlockの引数が不正です", "table:0"},
        {"host:getScriptBlock{file = 'main.iet', index = 2}",
         "getScriptBlockの引数が不正です。指定されたブロックは見つかりません", "table:0"},
        {"host:getScriptBlock{file = 'other.iet', index = 0}",
         "getScriptBlockの引数が不正です。指定されたブロックは見つかりません", "table:0"},
        {"host:setEventHandler('f')", "setEventHandlerの引数が不正です", "nil"},
        {"host:isPush('1')", "isPushの引数が不正です", "nil"},
        {"host:isDown()", "isDownの引数が不正です", "nil"},
        {"host:isDownEdge({})", "isDownEdgeの引数が不正です", "nil"},
        {"host:isUpEdge('a')", "isUpEdgeの引数が不正です", "nil"},
        {"host:isDecide(nil)", "isDecideの引数が不正です", "nil"},
    };
    for (const auto& c : cases) {
        // Cleared before each call, so the check sees this call's text and not the previous
        // case's.
        m_lua->SetLastError("");
        EXPECT_EQ(Show(c.call), c.result) << c.call;
        EXPECT_EQ(m_lua->LastError(), c.error) << c.call;
    }
    // A successful lookup returns the block with its parameters as a table, so .parameter.id reads
    // the mark's id.
    EXPECT_EQ(Show("host:getScriptBlock{file = 'main.iet', index = 0}.parameter.id"), "first");
    EXPECT_EQ(m_lua->LastError(), "isDecideの引数が不正です") << "success leaves the text alone";
}

TEST_F(LuaTest, QueriesAnswerFromTheEngine) {
    BootWith("@\n");
    m_clock.now = 0x80001234u;
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"host:var('1+2')", "3"},
        {"host:now()", "4660"},  // 0x1234: the clock masked to 31 bits
        {"host:getScriptStatus()", "0"},
        {"host:getScriptStack()[0].file", "main.iet"},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(c.expression), c.expected) << c.expression;
    // host:random() must fall in [0, 65536); its exact draw is checked against the generator in
    // MathRandomDrawsFromTheEnginesGenerator.
    const int random = std::stoi(Show("host:random()"));
    EXPECT_GE(random, 0);
    EXPECT_LT(random, 65536);
    // The percent signs come out literally in the log, so the text is not treated as a format.
    ASSERT_FALSE(CallWithHost("host:debug('hello %s %d')"));
    EXPECT_TRUE(Logged("Lua: hello %s %d"));
}

TEST_F(LuaTest, ScriptPositionIsReadAndWrittenThroughTheHost) {
    Put("sub.iet", "[calllua function=look]\n[mark id=sub]\n[return]\n");
    BootWith("[call file=sub.iet]\n[mark id=back]\n[mark id=skipped]\n[mark id=end]\n@\n");
    Run("function look(host)\n"
        "  local stack = host:getScriptStack()\n"
        "  local block = host:getScriptBlock(stack[1])\n"
        "  host:tag{'mark', id = #stack .. ' ' .. stack[0].file .. ':' .. stack[0].index .. ' ' "
        "..\n"
        "    stack[1].file .. ':' .. stack[1].index .. ' ' .. block.command .. '@' ..\n"
        "    block.line .. ' ' .. block.parameter.id}\n"
        "end");
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"1 main.iet:1 sub.iet:1 mark@2 sub", "sub", "back",
                                               "skipped", "end"}));

    // Jumping by index, and a negative index counting as past the end of the file.
    const struct {
        const char* function;
        std::vector<std::string> marks;
        CCorvane::STATUS status;
    } cases[] = {
        {"skip", {"end"}, CCorvane::ClickWait},
        {"finish", {}, CCorvane::Ended},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh engine and host, so one jump cannot affect the next.
        MakeLuaEngine();
        BootWith("[calllua function=" + std::string(c.function) +
                 "]\n[mark id=one]\n[mark id=two]\n[mark id=end]\n@\n");
        // skip sets index 3, the end mark, and file = 7 leaves the file as main.iet, as the end
        // mark shows. finish's -5 ends the script, so no mark runs.
        Run("function skip(host) host:setScriptStack{index = 3, file = 7} end\n"
            "function finish(host) host:setScriptStack{index = -5} end");
        Frame();
        EXPECT_EQ(marks, c.marks) << c.function;
        EXPECT_EQ(Engine().Status(), c.status) << c.function;
    }
}

// 3.9 is written into the status word and read back as Stopped. The mark is then held for two
// frames while previousStatus stays Running, and writing 0 lets the mark run and the engine reach
// its click wait.
TEST_F(LuaTest, SetScriptStatusWritesTheStatusWordWithoutItsEffects) {
    BootWith("[calllua function=stop]\n[mark id=held]\n@\n");
    Run("function stop(host) host:setScriptStatus(3.9) end\n"
        "function go(host) host:setScriptStatus(0) end");
    // No Lua function has this name, so reaching the @ after resuming logs the not-a-function
    // message instead of stopping the engine.
    Engine().LuaClickWaitIn() = "never";
    Frame();
    Frame();
    EXPECT_EQ(Engine().Status(), CCorvane::Stopped);
    EXPECT_EQ(Engine().Caret().previousStatus, CCorvane::Running);
    EXPECT_TRUE(marks.empty());
    ASSERT_FALSE(m_lua->CallFunction("go", {}));
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"held"}));
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait);
    EXPECT_TRUE(Logged("[Lua] onClickWaitIn never: " + NOT_A_FUNCTION));
}

// register names three handlers, and the test expects the numeric onSave and the positional entry
// to be dropped. The frame handler raises on its third call, and the click moves past the first @,
// so the test expects two waits entered and one left.
TEST_F(LuaTest, EventFunctionsAreCalledUntilTheyFail) {
    BootWith("[calllua function=register]\n@\n[mark id=read]\n@\n");
    Run("frames, waits, leaves = 0, 0, 0\n"
        "function register(host)\n"
        "  host:setEventHandler{onEnterFrame = 'events.frame', onClickWait = 'events.wait',\n"
        "                       onClickWaitOut = 'events.leave', onSave = 5, [1] = 'x'}\n"
        "end\n"
        "events = {}\n"
        "function events.frame(host) frames = frames + 1; if frames == 3 then error('third') end "
        "end\n"
        "function events.wait(host) waits = waits + 1 end\n"
        "function events.leave(host) leaves = leaves + 1 end");
    // Only the second frame, with i == 1, holds the left button.
    for (int i = 0; i < 5; ++i) Frame(i == 1 ? std::set<int>{VK_LBUTTON} : std::set<int>{});
    EXPECT_EQ(Show("frames"), "3") << "not called again after its error";
    EXPECT_EQ(Show("waits"), "2");
    EXPECT_EQ(Show("leaves"), "1");
    int reports = 0;
    for (const std::string& line : LogLines()) {
        // rfind at position 0 is a prefix test, and the handler's failure must be logged exactly
        // once.
        if (line.rfind("[Lua] onEnterFrame events.frame: ", 0) == 0) ++reports;
    }
    EXPECT_EQ(reports, 1);
    // The failing onEnterFrame handler is cleared after its error.
    EXPECT_TRUE(Engine().LuaEnterFrame().empty());
    EXPECT_TRUE(Engine().LuaOnSave().empty()) << "a value that is not a string is ignored";
    // An empty name clears a handler.
    ASSERT_FALSE(CallWithHost("host:setEventHandler{onClickWaitIn = ''}"));
    EXPECT_TRUE(Engine().LuaClickWaitIn().empty());
    ASSERT_FALSE(CallWithHost("host:setEventHandler{onSave = 's', onLoad = 'l'}"));
    EXPECT_EQ(Engine().LuaOnSave(), "s");
    EXPECT_EQ(Engine().LuaOnLoad(), "l");
}

// The filter sees the mark's parameters after $ substitution, so $f.id arrives as "drop".
// Returning true replaces the block, here with a mark made from Lua that never reaches the filter,
// as seen shows. Returning false lets the block run, and a filter error is logged while the block
// still runs.
TEST_F(LuaTest, TagFilterSeesScriptedTagsOnly) {
    BootWith(
        "[calllua function=install]\n[var name=f.id data=drop]\n[mark id=$f.id]\n"
        "[mark id=kept]\n[mark id=fault]\n@\n");
    Run("seen = {}\n"
        "function install(host) host:setTagFilter{mark = filter} end\n"
        "function filter(host, p)\n"
        "  seen[#seen + 1] = p.id\n"
        "  if p.id == 'fault' then error('filter broke', 0) end\n"
        "  if p.id == 'drop' then host:tag{'mark', id = 'from lua ' .. p.id} return true end\n"
        "  return false\n"
        "end");
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"from lua drop", "kept", "fault"}));
    EXPECT_EQ(Show("table.concat(seen, ',')"), "drop,kept,fault");
    EXPECT_TRUE(Logged("[Lua] TagFilter mark: filter broke"));

    // Replayed blocks are not filtered, and the filter survives a new boot.
    marks.clear();
    Engine().Execute(CScriptBlock("mark", "id", "drop", 3), true);
    EXPECT_EQ(marks, (std::vector<std::string>{"drop"}));
    Put("again.iet", "[mark id=drop]\n@\n");
    // ini.Boot selects the script that Boot loads next.
    CDynamicVariables::Instance().SetString("ini.Boot", "again.iet");
    ASSERT_FALSE(Engine().Boot());
    marks.clear();
    Frame();
    EXPECT_EQ(marks, (std::vector<std::string>{"from lua drop"}));
    // Passing nil removes the filter.
    ASSERT_FALSE(CallWithHost("host:setTagFilter(nil)"));
    EXPECT_FALSE(m_lua->HasTagFilter());
}

// A file that raises keeps its side effect and leaves the error with its file and line. A syntax
// error runs nothing and names the chunk by the file name, and a name differing only in case still
// loads ok.lua. lua\packed.lua exists only in root.pfs, so it must be read from the pack. Every
// include call succeeds as a Lua call.
TEST_F(LuaTest, IncludeFallsBackToTheGameFilesOnlyWhenLoadingFails) {
    Put("late.lua", "runs = (runs or 0) + 1\nerror('late')\n");
    Put("broken.lua", "this is not Lua\n");
    Put("ok.lua", "ok_value = 'loaded'\n");
    // Builds a pack holding one Lua file and makes it the primary pack before the boot.
    CPackWriter writer(PACK_VERSION::PF2);
    const std::string packed = "packed_value = 'from the pack'\n";
    writer.Add("lua\\packed.lua", std::vector<std::uint8_t>(packed.begin(), packed.end()));
    std::string error;
    ASSERT_FALSE(writer.Write((m_folder / "root.pfs").string(), error)) << error;
    storage::SetPrimaryPackPath("root.pfs");
    BootWith("@\n");
    const struct {
        const char* include;
        const char* check;
        const char* value;
        const char* error;  // the last error text afterwards
    } cases[] = {
        {"late.lua", "runs", "1", "late.lua:2: late"},
        {"broken.lua", "nil", "nil", "[string \"broken.lua\"]:1:"},
        {"ok.lua", "ok_value", "loaded", ""},
        {"OK.LUA", "ok_value", "loaded", ""},
        {"lua\\packed.lua", "packed_value", "from the pack", ""},
    };
    for (const auto& c : cases) {
        m_lua->SetLastError("");
        ASSERT_FALSE(CallWithHost(std::string("host:include([[") + c.include + "]])"));
        EXPECT_EQ(Show(c.check), c.value) << c.include;
        // Only the start of the last error is compared, because a syntax error's message goes on
        // past the position.
        EXPECT_EQ(m_lua->LastError().substr(0, std::string(c.error).size()), c.error)
            << c.include << "\n"
            << m_lua->LastError();
    }
}

TEST_F(LuaTest, FileReturnsTheTextUpToItsFirstZeroByte) {
    // Twelve bytes with a zero in the middle; host:file returns what precedes it, and main.iet is
    // "@\n", two bytes.
    Put("data.txt", std::string("before\0after", 12));
    BootWith("@\n");
    EXPECT_EQ(Show("host:file('data.txt')"), "before");
    EXPECT_EQ(Show("#host:file('main.iet')"), "2");
}

// loadstring, load with a reader, DoString and include all refuse a chunk that begins with the
// escape byte and "Lua", giving one message, while text chunks, multi-piece readers and reader
// errors behave as usual.
TEST_F(LuaTest, PrecompiledChunksAreRefusedEverywhere) {
    Run("dumped = string.dump(function() return 1 end)");
    Put("dumped.lua", "\x1bLua garbage");
    BootWith("@\n");
    EXPECT_EQ(Show("select(2, loadstring(dumped))"), "precompiled chunks are not accepted");
    // The reader returns the dump once and nil afterwards, so load receives the whole dump as one
    // piece.
    EXPECT_EQ(Show("select(2, load(function() local d = dumped; dumped = nil; return d end))"),
              "precompiled chunks are not accepted");
    EXPECT_EQ(Show("loadstring('return 4', 'four')()"), "4");
    // A reader that yields the text in two pieces still loads it.
    EXPECT_EQ(Show("load(coroutine.wrap(function() coroutine.yield('return ')\n"
                   "coroutine.yield('5') end))()"),
              "5");
    EXPECT_EQ(Show("select(2, load(function() error('reader', 0) end))"), "reader");
    // DoString returns true when the chunk fails.
    EXPECT_TRUE(m_lua->DoString("\x1bLua"));
    EXPECT_EQ(m_lua->LastError(), "precompiled chunks are not accepted");
    m_lua->SetLastError("");
    ASSERT_FALSE(CallWithHost("host:include('dumped.lua')"));
    EXPECT_EQ(m_lua->LastError(), "precompiled chunks are not accepted");
}

// A reference generator with the same seed predicts each draw. Its output divided by 2^32 is a
// fraction f in [0, 1), so math.random(1, 100) is floor(f * 100) + 1, and host:random is the raw
// output modulo 65536. Each draw uses one output, so the calls must come in the reference's order.
TEST_F(LuaTest, MathRandomDrawsFromTheEnginesGenerator) {
    BootWith("@\n");
    Engine().Random().seed(5);
    std::mt19937 reference(5);
    const auto next = [&reference] { return reference() / 4294967296.0; };
    EXPECT_EQ(Show("math.random(1, 100)"), std::to_string(int(std::floor(next() * 100)) + 1));
    EXPECT_EQ(Show("math.random(6)"), std::to_string(int(std::floor(next() * 6)) + 1));
    EXPECT_NEAR(std::stod(Show("math.random()")), next(), 1e-12);
    EXPECT_EQ(Show("host:random()"), std::to_string(reference() % 65536));
    // randomseed reseeds the engine's own generator, so its next output equals a fresh
    // mt19937(9)'s first.
    ASSERT_FALSE(CallWithHost("math.randomseed(9)"));
    EXPECT_EQ(Engine().Random()(), std::mt19937(9)());
    // An empty interval raises the standard Lua error.
    EXPECT_NE(Show("math.random(0)").find("interval is empty"), std::string::npos);
}

// Three frames press, hold and release Return. isDownEdge and isPush are true only on the press,
// isDown while the key is held, and isUpEdge on the release; isDecide accepts 13.5 and answers
// true on the press alone.
TEST_F(LuaTest, KeyQueriesFollowTheInputState) {
    BootWith("@\n");
    constexpr int VK_RETURN = 13;
    const char* expression =
        "tostring(host:isDownEdge(13)) .. tostring(host:isDown(13)) .. tostring(host:isPush(13))"
        " .. tostring(host:isUpEdge(13)) .. tostring(host:isDecide(13.5))";
    const struct {
        bool held;
        const char* expected;
    } frames[] = {
        {true, "truetruetruefalsetrue"},
        {true, "falsetruefalsefalsefalse"},
        {false, "falsefalsefalsetruefalse"},
    };
    for (const auto& f : frames) {
        Frame(f.held ? std::set<int>{VK_RETURN} : std::set<int>{});
        EXPECT_EQ(Show(expression), f.expected) << "frame " << frame;
    }
    EXPECT_EQ(Show("host:isDown(1e10)"), "false");
}

// The proxy's __gc calls the host twice and math.random once, then writes how many answers it got.
// All three give nothing once the engine is gone, so #answers is 0.
TEST_F(LuaTest, FinalisersThatOutliveTheEngineFindTheHostGone) {
    BootWith("@\n");
    const std::filesystem::path written = m_folder / "finaliser.txt";
    ASSERT_FALSE(CallWithHost(
        "kept = newproxy(true)\n"
        "getmetatable(kept).__gc = function()\n"
        "  local answers = {host:var('1'), host:tag{'mark', id = 'late'}, math.random()}\n"
        "  local file = io.open([[" +
        written.string() +
        "]], 'w')\n"
        "  file:write(#answers)\n"
        "  file:close()\n"
        "end"));
    // Replacing the engine closes the old host's state, which runs kept's finaliser.
    MakeLuaEngine();
    EXPECT_EQ(ReadFileText(written), "0") << "the methods answer nothing once the engine is gone";
}

}  // namespace
}  // namespace corvane::testing_engine
