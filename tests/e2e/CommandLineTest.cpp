// The command line as users give it: help and version from the executable and every tool, values
// that look like options or hold quotes, outputs that cannot be written, and start-up failures
// that must name their cause.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "shell/Startup.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class CommandLine : public CHeadlessRunTest {
protected:
    // Runs a program of the build with `arguments` (already quoted for the shell) and no
    // display at all; returns its exit status and keeps its stdout and stderr.
    int Program(const std::string& name, const std::string& arguments) {
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 '" +
                                    std::string(CORVANE_BINARY_DIR) + "/" + name + "' " +
                                    arguments + " >'" + (m_out / "stdout").string() + "' 2>'" +
                                    (m_out / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        m_stdout = ReadText(m_out / "stdout");
        m_stderr = ReadText(m_out / "stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs a game headless in-process, as the executable would with these arguments.
    int Game(const std::vector<std::string>& arguments) {
        ::testing::internal::CaptureStderr();
        const int code = RunGame(arguments);
        m_errors = ::testing::internal::GetCapturedStderr();
        return code;
    }

    std::string m_stdout, m_stderr;
};

TEST_F(CommandLine, HelpAndVersionGoToStdoutWithSuccess) {
    const struct {
        const char* program;
        const char* arguments;
        const char* begins;
    } cases[] = {
        {"corvane", "--help", "usage: corvane "},
        {"corvane", "-h", "usage: corvane "},
        {"corvane", "no-such-game --help", "usage: corvane "},
        {"corvane", "--version", "corvane "},
        {"corvane-pack", "--help", "usage:"},
        {"corvane-image", "--help", "usage: corvane-image"},
        {"corvane-mkrft", "--help", "usage: corvane-mkrft"},
        {"corvane-demoart", "--help", "usage: corvane-demoart"},
        {"corvane-script", "--help", "usage: corvane-script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        EXPECT_EQ(Program(c.program, c.arguments), 0) << m_stderr;
        EXPECT_EQ(m_stdout.rfind(c.begins, 0), 0u) << m_stdout;
        EXPECT_EQ(m_stderr, "");
    }
}

TEST_F(CommandLine, UsageErrorsExitTwoWithTheUsageOnStderr) {
    const struct {
        const char* program;
        const char* arguments;
        const char* usage;
    } cases[] = {
        {"corvane", "-headless -frames 0", "usage: corvane "},
        {"corvane-pack", "--bogus", "corvane-pack create"},
        {"corvane-image", "-bogus in.png out.png", "usage: corvane-image"},
        {"corvane-mkrft", "-bogus", "usage: corvane-mkrft"},
        {"corvane-demoart", "", "usage: corvane-demoart"},
        {"corvane-script", "-bogus", "usage: corvane-script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        EXPECT_EQ(Program(c.program, c.arguments), 2);
        EXPECT_NE(m_stderr.find(c.usage), std::string::npos) << m_stderr;
        EXPECT_EQ(m_stdout, "");
    }
}

TEST_F(CommandLine, AValueIsTakenWholeWhateverItLooksLike) {
    const std::string game = (E2E_GAMES / "expressions").string();
    const std::string save = (m_out / "save").string();
    // The shell passes the value as one argument; nothing splits it again.
    const fs::path log = m_out / "my log's \"x\".txt";
    ASSERT_EQ(Game({game, "-headless", "-savedir", save, "-log", log.string()}), 0) << m_errors;
    EXPECT_TRUE(fs::exists(log)) << "the log is written under its whole name";
    // After an option that takes a value, "/name" is that value, not an option.
    EXPECT_EQ(Game({game, "-headless", "-savedir", save, "-input", "/no-such-input"}), 2);
    EXPECT_NE(m_errors.find("cannot read the input file /no-such-input"), std::string::npos)
        << m_errors;
}

TEST_F(CommandLine, AnOutputThatCannotBeWrittenFailsTheRun) {
    const std::string missing = (m_out / "missing" / "folder").string();
    std::vector<std::vector<std::string>> outputs = {
        {"-dumpvars", missing + "/vars.txt"},
        {"-shot", "0:" + missing + "/shot.png"},
    };
    // A device that is always full: the log opens but no line can be written.
    if (fs::is_character_file("/dev/full")) outputs.push_back({"-log", "/dev/full"});
    for (const auto& output : outputs) {
        SCOPED_TRACE(output[0]);
        std::vector<std::string> arguments = {(E2E_GAMES / "click_wait").string(),
                                              "-headless",
                                              "-frames",
                                              "2",
                                              "-savedir",
                                              (m_out / "save").string()};
        arguments.insert(arguments.end(), output.begin(), output.end());
        EXPECT_EQ(Game(arguments), 1);
        EXPECT_NE(m_errors.find("cannot write"), std::string::npos) << m_errors;
    }
}

TEST_F(CommandLine, AFailedStartNamesItsCause) {
    const struct {
        const char* file;
        const char* content;
        const char* cause;
    } cases[] = {
        {"root.pfs", "", "パックファイルが壊れているか、パックファイルではありません。"},
        {"root.pfs", "pf8 not really a pack",
         "パックファイルが壊れているか、パックファイルではありません。"},
        {"system.ini", "[WINDOWS]\nBOOT=start\n",
         "起動スクリプトがゲームフォルダにもパックファイルにもありません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.content);
        const fs::path game = m_out / "game";
        fs::remove_all(game);
        fs::create_directories(game);
        std::ofstream(game / c.file, std::ios::binary) << c.content;
        EXPECT_EQ(Game({game.string(), "-headless", "-savedir", (m_out / "save").string()}), 1);
        EXPECT_NE(m_errors.find(std::string("原因: ") + c.cause), std::string::npos) << m_errors;
    }
}

}  // namespace
}  // namespace corvane
