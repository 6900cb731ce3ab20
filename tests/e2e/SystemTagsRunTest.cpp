// The system tags under the headless runner, from boot: dialogs answered from the input file,
// plug-ins loaded only from the game's and the program's folders, the desktop's opener given its
// target as one argument, secrets kept out of the trace, restarting, reloading and the debugger
// channel that [debug mode=2] opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "HeadlessRun.h"
#include "common/DebuggerTool.h"

namespace corvane {
namespace {

// Sets an environment variable for the life of the object.
class CScopedEnvironment {
public:
    // Keeps the variable's previous value before overwriting it, so the destructor can put it
    // back.
    CScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts the previous value back, or removes the variable when none was kept.
    ~CScopedEnvironment() {
        if (m_old.empty()) {
            ::unsetenv(m_name);
        } else {
            ::setenv(m_name, m_old.c_str(), 1);
        }
    }

private:
    // Holds the caller's pointer, so the name must outlive the object.
    const char* m_name;
    std::string m_old;
};

class SystemTagsRun : public CHeadlessRunTest {
protected:
    // A copy of the test game `name` in the output folder.
    std::filesystem::path Game(const std::string& name) {
        const std::filesystem::path game = m_out / "game";
        std::filesystem::copy(E2E_GAMES / name, game);
        return game;
    }
    // The options are taken by value, so appending -dumpvars never changes the caller's list, and
    // every run writes vars.txt for Vars to read.
    int Run(const std::filesystem::path& game, std::vector<std::string> options = {}) {
        options.insert(options.end(), {"-dumpvars", (m_out / "vars.txt").string()});
        return RunHeadless(game, options);
    }
    // Whether the log has `text`.
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
};

TEST_F(SystemTagsRun, DialogsAreAnsweredFromTheInputFile) {
    ASSERT_EQ(Run(E2E_GAMES / "system_dialog", {"-frames", "400"}), 0) << m_errors;
    auto vars = Vars();
    EXPECT_EQ(vars["f.ok"], "1") << "the Enter of frame 5 came within half a second";
    EXPECT_EQ(vars["f.no"], "0");
    EXPECT_EQ(vars["f.name"], "abcdefgh") << "ten characters typed, eight kept";
    EXPECT_EQ(vars["f.second"], "1");
    // count checks that the variable is absent; a lookup with [] could not tell a missing variable
    // from an empty one.
    EXPECT_EQ(vars.count("f.first"), 0u) << "the replaced dialog never completes";
    EXPECT_EQ(vars["f.after"], "1") << "and the script went on once";
    EXPECT_FALSE(Logged("未知のタグ")) << Log();
}

// The game goes on drawing frames while a dialog is open, but samples no input: the press that
// opened the dialog must not be seen again in every frame until it closes.
TEST_F(SystemTagsRun, ADialogOpenedByAClickIsAskedOnce) {
    ASSERT_EQ(Run(E2E_GAMES / "system_dialog_click", {"-frames", "120"}), 0) << m_errors;
    auto vars = Vars();
    EXPECT_EQ(vars["f.asked"], "1");
    EXPECT_EQ(vars["f.quit"], "0");
    EXPECT_EQ(vars["f.after"], "1");
}

TEST_F(SystemTagsRun, ADialogStoresShiftJisCharactersOnly) {
    ASSERT_EQ(Run(E2E_GAMES / "system_dialog_sjis", {"-frames", "300"}), 0) << m_errors;
    auto vars = Vars();
    EXPECT_EQ(vars["f.name"], "あ") << "a size of 1 keeps one double-byte character";
    EXPECT_EQ(vars["f.mixed"], "ab") << "a character Shift_JIS cannot hold is refused";
}

TEST_F(SystemTagsRun, PluginsOpenerSecretsAndTagsOfOtherPlatforms) {
    const std::filesystem::path game = Game("system_tags");
    const std::filesystem::path binary = CORVANE_BINARY_DIR;
    // The game folder gets the test plug-in, a second build of it, and a symlink to a copy outside
    // the folder; f.outside and f.link must stay empty, and the loads file must never name the
    // outside copy.
    std::filesystem::copy_file(binary / "corvane_test_plugin.so", game / "plugin.so");
    std::filesystem::copy_file(binary / "corvane_test_plugin_nodelete.so", game / "nodelete.so");
    std::filesystem::create_directories(m_out / "outside");
    std::filesystem::copy_file(binary / "corvane_test_plugin.so", m_out / "outside/plugin.so");
    std::filesystem::create_symlink(m_out / "outside/plugin.so", game / "link.so");
    // A stand-in for the desktop's opener that writes down what it was given.
    const std::filesystem::path bin = m_out / "bin", calls = m_out / "calls";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(calls);
    {
        std::ofstream opener(bin / "xdg-open");
        // The fake opener writes its argument count and then each argument on its own line, into a
        // file named by its process id, so two calls never overwrite each other.
        opener << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << calls.string() << "'/call.$$\n";
    }
    // owner_all includes execute, which a shell script needs to be run through PATH.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    // Putting bin first makes the fake opener the one found; a default search path stands in when
    // PATH is unset.
    CScopedEnvironment searchPath("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    // The run records each plug-in it loads into this file, which is read back below.
    CScopedEnvironment loads("CORVANE_PLUGIN_LOADS", (m_out / "loads.txt").string());
    const std::filesystem::path here = std::filesystem::current_path();
    ASSERT_EQ(Run(game), 0) << m_errors;
    // The working folder is restored after the run, so `here` still names the test's folder when
    // the checks look for a stray x there.
    std::filesystem::current_path(here);

    auto vars = Vars();
    EXPECT_EQ(vars["f.with"], "Hello, abc");
    EXPECT_EQ(vars["f.noextension"], "Hello, x") << "PLUGIN is plugin.so";
    EXPECT_EQ(vars["f.beside"], "Hello, p") << "found beside the program";
    for (const char* empty :
         {"f.without", "f.missing", "f.nomethod", "f.null", "f.outside", "f.link"}) {
        // count first, so a missing variable fails even though its empty value would match.
        EXPECT_EQ(vars.count(empty), 1u) << empty;
        EXPECT_EQ(vars[empty], "") << empty;
    }
    const std::string loaded = ReadText(m_out / "loads.txt");
    EXPECT_NE(loaded.find("/game/plugin.so"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("outside"), std::string::npos) << "never loaded from outside: " << loaded;

    std::multiset<std::string> arguments;
    // The opener may run after the game has ended, so the calls folder is read again every 50 ms,
    // for at most about 5 seconds, until two calls are seen; the set is cleared before each pass
    // so it holds only the latest read.
    for (int tries = 0; tries < 100 && arguments.size() < 2; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        arguments.clear();
        for (const auto& call : std::filesystem::directory_iterator(calls)) {
            arguments.insert(ReadText(call.path()));
        }
    }
    const std::string gameFolder = std::filesystem::canonical(game).string();
    // Each expected text starts with the count 1, so each target reached the opener as one
    // argument; the second shows the target -x given with the canonical game folder in front.
    EXPECT_EQ(arguments,
              (std::multiset<std::string>{"1\na b;$(touch x)\n", "1\n" + gameFolder + "/-x\n"}));
    // No file x may appear in either folder, so the $(touch x) text was never run by a shell.
    EXPECT_FALSE(std::filesystem::exists(game / "x"));
    EXPECT_FALSE(std::filesystem::exists(here / "x"));

    // The key's value is shown as *** in the trace, and its text never appears anywhere in the
    // log.
    EXPECT_TRUE(Logged("key=\"***\"")) << Log();
    EXPECT_FALSE(Logged("SECRET")) << "the signing key never reaches the log";
    EXPECT_FALSE(vars["f.sig"].empty());
    EXPECT_TRUE(Logged("main.iet(15): debugprint hello there")) << Log();
    EXPECT_FALSE(Logged("未知のタグ")) << "every tag is known: " << Log();
}

TEST_F(SystemTagsRun, ResetRestartsAfterACrossfadeAndKeepsGlobalVariables) {
    const struct {
        const char* frames;
        const char* click;  // input line, or none
        bool restarted;
    } cases[] = {
        {"30", nullptr, false},  // half a second into the crossfade
        {"90", nullptr, true},
        {"30", "10 click 10 10\n", true},  // a click finishes the crossfade
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.frames) + (c.click ? " with a click" : ""));
        std::vector<std::string> options = {"-frames", c.frames};
        if (c.click) {
            // The input file is written only for the click case, and -input is added only then.
            std::ofstream(m_out / "input.txt") << c.click;
            options.insert(options.end(), {"-input", (m_out / "input.txt").string()});
        }
        // The save folder is removed before each case so globals saved by an earlier case cannot
        // raise g.boots above 1.
        std::filesystem::remove_all(m_out / "save");
        ASSERT_EQ(Run(E2E_GAMES / "system_reset", options), 0) << m_errors;
        auto vars = Vars();
        EXPECT_EQ(vars["g.boots"], "1");
        EXPECT_EQ(vars.count("f.second"), c.restarted ? 1u : 0u);
        EXPECT_EQ(vars.count("f.local"), c.restarted ? 1u : 0u)
            << "the restart forgets the slot's variables until the script sets them again";
        if (c.click) {
            EXPECT_EQ(vars["s.clickskip"], "1");
        }
    }
}

TEST_F(SystemTagsRun, DebugReloadReadsTheEditedScriptAndKeepsThePosition) {
    const std::filesystem::path game = Game("system_reload");
    ASSERT_EQ(Run(game), 0) << m_errors;
    auto vars = Vars();
    EXPECT_EQ(vars["f.before"], "1");
    EXPECT_EQ(vars["f.value"], "new") << Log();
}

TEST_F(SystemTagsRun, DebugModeTwoOpensTheDebuggerChannel) {
    // The process id in the name keeps concurrent test runs on separate channels.
    const std::string channel = "CorvaneSystemTags_" + std::to_string(::getpid());
    CDebuggerTool tool;
    ASSERT_TRUE(tool.Start(channel, m_out)) << tool.Errors();
    {
        // The variable is set only for the game's run and is restored before the tool is waited
        // for.
        CScopedEnvironment name("CORVANE_DEBUG_CHANNEL", channel);
        ASSERT_EQ(Run(E2E_GAMES / "system_debug"), 0) << m_errors;
    }
    EXPECT_EQ(tool.Wait(), 0) << "the game's EXIT ends the tool: " << tool.Errors();
    const std::string output = tool.Output();
    EXPECT_NE(output.find("main.iet(3): debugprint through the channel\n"), std::string::npos)
        << output;
    EXPECT_TRUE(output.ends_with("EXIT\n")) << output;
}

}  // namespace
}  // namespace corvane
