// Lua games under the headless runner: blocks that run as the boot script loads, calllua, the
// host's methods, pluto, event functions with scripted input, and a tag filter on text.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"

namespace corvane {
namespace {

// Fixture for the Lua games: each run dumps its variables to a file that the helpers below read
// back.
class LuaRun : public CHeadlessRunTest {
protected:
    // Returns the runner's exit code; with frames 0 no -frames option is passed, so the run's
    // length is left to the runner.
    int Run(const std::string& game, int frames) {
        std::vector<std::string> options = {"-dumpvars", (m_out / "vars.txt").string()};
        if (frames > 0) options.insert(options.end(), {"-frames", std::to_string(frames)});
        return RunHeadless(E2E_GAMES / game, options);
    }

    // The game's "t." variables, one "name<TAB>value" line each.
    std::string GameVariables() const {
        // Reads the dump that Run wrote, so Run must be called first.
        std::istringstream lines(ReadText(m_out / "vars.txt"));
        std::string kept;
        for (std::string line; std::getline(lines, line);) {
            // rfind at position 0 is a prefix test: only lines starting with "t." are kept, in the
            // dump's order, each ending in a newline.
            if (line.rfind("t.", 0) == 0) kept += line + "\n";
        }
        return kept;
    }

    // The log's lines that hold `text`.
    std::vector<std::string> LogLinesWith(const std::string& text) const {
        std::istringstream lines(Log());
        std::vector<std::string> found;
        for (std::string line; std::getline(lines, line);) {
            // The match is a plain substring anywhere in the line, not only at its start.
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }
};

TEST_F(LuaRun, HostMethodsDriveTheEngineAndErrorsAreLoggedWhileTheGameGoesOn) {
    ASSERT_EQ(Run("lua_host", 0), 0) << m_errors;
    EXPECT_EQ(GameVariables(), ReadText(E2E_GAMES / "lua_host" / "expected-vars.txt"));
    // Each report is one expected log line: it starts with `start` and holds `within` somewhere
    // after it.
    const struct {
        const char* start;  // of the one line expected
        const char* within;
    } reports[] = {
        {"main.iet(48): [Lua] [string \"this line is not Lua\"]:1: ", "near 'line'"},
        {"main.iet(54): [Lua] ", "指定されたfunctionが見つかりません"},
        {"main.iet(55): [Lua] ", "broken on purpose"},
        {"main.iet(56): [Lua] ", "stack overflow"},
    };
    for (const auto& report : reports) {
        const std::vector<std::string> lines = LogLinesWith(report.start);
        // The ASSERT stops the test at the first report that matches none or several lines, and
        // prints the whole log.
        ASSERT_EQ(lines.size(), 1u) << report.start << "\n" << Log();
        EXPECT_NE(lines[0].find(report.within), std::string::npos) << lines[0];
    }
    // Every `start` holds "[Lua]", so this total rules out any further Lua error besides the four
    // reports.
    EXPECT_EQ(LogLinesWith("[Lua]").size(), std::size(reports)) << Log();
}

TEST_F(LuaRun, EventFunctionsFollowFramesClickWaitsAndInput) {
    ASSERT_EQ(Run("lua_events", 60), 0) << m_errors;
    EXPECT_EQ(GameVariables(),
              "t.end\t1\n"
              "t.failures\t1\n"
              "t.frames\t35\n"
              "t.key\t10\n"
              "t.leaves\t2\n"
              "t.mouse\t100,50\n"
              "t.waits\t2\n");
    // The event game logs exactly one Lua line, from the failing frame handler.
    EXPECT_EQ(LogLinesWith("[Lua]"),
              std::vector<std::string>{"[Lua] onEnterFrame failing: frame failed"});
}

TEST_F(LuaRun, TagFilterSwallowsScriptedTextButNotTextSentByLua) {
    ASSERT_EQ(Run("lua_filter", 0), 0) << m_errors;
    EXPECT_EQ(GameVariables(),
              "t.tags.0\tfont,height,64,left,8,top,8,width,300\n"
              "t.tags.1\tprint,data,[a secret]\n"
              "t.tags.2\trt\n"
              "t.tags.3\tprint,data,Plain words.\n"
              "t.tags.size\t4\n");
    // The filter swallows tags without any Lua error reaching the log.
    EXPECT_TRUE(LogLinesWith("[Lua]").empty()) << Log();
}

}  // namespace
}  // namespace corvane
