// Whole-engine runs of the small games under games/, through the headless runner exactly as the
// command line starts it. Each run's log (level 3, UTF-8) must equal the game's expected-F.log,
// where F is the frame budget (0: until the engine ends).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "shell/Startup.h"

namespace corvane {
namespace {

class HeadlessRun : public CHeadlessRunTest {
protected:
    // Runs `game` for `frames` frames (0: until it ends); leaves the log and the variable dump in
    // the output folder.
    int Run(const std::string& game, int frames) {
        std::vector<std::string> options = {"-dumpvars", (m_out / "vars.txt").string()};
        if (frames > 0) options.insert(options.end(), {"-frames", std::to_string(frames)});
        return RunHeadless(E2E_GAMES / game, options);
    }

    std::string Dump() const { return ReadText(m_out / "vars.txt"); }
};

TEST_F(HeadlessRun, GamesWriteTheirExpectedLogs) {
    const struct {
        const char* game;
        int frames;
        const char* shows;
    } runs[] = {
        {"call_trace", 0, "a called file's lines indented by depth; its end returns"},
        {"unknown_tag", 1, "the unknown-tag line, and the next block in the same frame"},
        {"click_wait", 5, "frame 4: still at the click wait"},
        {"click_wait", 6, "a click in frame 5 runs the next block in frame 5"},
        {"timed_wait", 67, "a wait of 100 from t=1001 still waits at t=1101"},
        {"timed_wait", 68, "and ends in the next frame"},
        {"macros", 0, "a macro with parameters; wait stays built in; macrodel"},
        {"runtime_tags", 0, "tag, if/elseif, a failed jump, exit"},
        {"shift_jis", 0, "a Shift_JIS game logs UTF-8"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(std::string(run.game) + " " + std::to_string(run.frames) + ": " + run.shows);
        ASSERT_EQ(Run(run.game, run.frames), 0) << m_errors;
        EXPECT_EQ(Log(), ReadText(E2E_GAMES / run.game /
                                  ("expected-" + std::to_string(run.frames) + ".log")));
    }
}

TEST_F(HeadlessRun, VariableDumpListsEveryVariableInNameOrder) {
    ASSERT_EQ(Run("runtime_tags", 0), 0) << m_errors;
    const std::string dump = Dump();
    EXPECT_NE(dump.find("s.automodewait\t1000\ns.bgmvol\t1000\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("s.status.automode\t0\n"), std::string::npos) << dump;
    // Names (up to the tab) ascend byte by byte; multi-line values continue their line.
    std::string previous;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string name = line.substr(0, tab);
        if (name.rfind("s.", 0) != 0) continue;
        EXPECT_LT(previous, name);
        previous = name;
    }
    EXPECT_FALSE(std::filesystem::exists(m_out / "vars.txt.tmp"));
}

// The game's own variables: the dump without the engine's "s." ones, whose multi-line values
// continue on lines without a tab.
std::string GameVariables(const std::string& dump) {
    std::istringstream lines(dump);
    std::string kept;
    bool system = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find('\t') != std::string::npos) system = line.rfind("s.", 0) == 0;
        if (!system) kept += line + "\n";
    }
    return kept;
}

TEST_F(HeadlessRun, VarFunctionsGiveTheSameVariablesInBothCharacterSets) {
    ASSERT_EQ(Run("var_utf8", 0), 0) << m_errors;
    const std::string utf8 = Dump();
    ASSERT_EQ(Run("var_sjis", 0), 0) << m_errors;
    const std::string sjis = Dump();
    EXPECT_EQ(GameVariables(sjis), GameVariables(utf8));
    EXPECT_EQ(GameVariables(utf8), ReadText(E2E_GAMES / "var_utf8" / "expected-vars.txt"));
}

TEST_F(HeadlessRun, StringLiteralsWorkInParametersAndConditions) {
    ASSERT_EQ(Run("expressions", 0), 0) << m_errors;
    EXPECT_EQ(GameVariables(Dump()), ReadText(E2E_GAMES / "expressions" / "expected-vars.txt"));
}

TEST_F(HeadlessRun, AHandlersLabelAloneIsFoundInTheFileCurrentWhenItFires) {
    // A macro of macro.iet starts the tween and sets the click handler for main.iet, which
    // waits; macro.iet has labels of the same names that must not run.
    ASSERT_EQ(Run("handler_file", 60), 0) << m_errors;
    const std::string vars = "\n" + GameVariables(Dump());
    EXPECT_NE(vars.find("\ntween\tmain\n"), std::string::npos) << "[lytween label=done]" << vars;
    EXPECT_NE(vars.find("\nclick\tmain\n"), std::string::npos) << "[lyevent label=clicked]" << vars;
}

TEST_F(HeadlessRun, MissingBootScriptDoesNotStart) {
    const std::filesystem::path game = m_out / "empty";
    std::filesystem::create_directories(game);
    std::ofstream(game / "system.ini") << "[WINDOWS]\nBOOT=start\n";
    EXPECT_EQ(RunGame({game.string(), "-headless", "-savedir", (m_out / "save").string()}), 1);
}

}  // namespace
}  // namespace corvane
