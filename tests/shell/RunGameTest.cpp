/*
 * Runs RunGame end to end on throwaway game folders and checks exit codes, captured stderr and the
 * files a run leaves behind. The fixture's Run resets storage, captures stderr around one RunGame
 * call and keeps the text in errors for assertions and failure messages. Tests write their folder
 * with CTempFolder before each Run, and some run several times in a row, changing the folder
 * between runs. The cases expect 0 for a run that completes, 1 for a game that cannot start and 2
 * for a bad option or input script.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "shell/Startup.h"
#include "storage/PackArchive.h"

namespace corvane {
namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, so a later
// find on it simply fails.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Whole headless runs of a small game folder, as an author's CI would start them.
class RunGameTest : public ::testing::Test {
protected:
    // One run, as a fresh process would start it.
    int Run(std::vector<std::string> arguments) {
        // Without this, state from an earlier Run in the same test, such as the patch test's three
        // runs, could carry into this one.
        storage::Reset();
        ::testing::internal::CaptureStderr();
        // The capture spans only this call, so errors holds just this run's reports.
        const int code = RunGame(arguments);
        errors = ::testing::internal::GetCapturedStderr();
        return code;
    }
    // game is the folder handed to RunGame; out keeps input scripts, logs and save folders outside
    // it.
    CTempFolder game, out;
    std::string errors;
};

TEST_F(RunGameTest, RunsAGameForAFrameBudget) {
    // CRLF line ends on purpose; SAVEPATH names a folder that the -savedir below must override.
    game.Write("system.ini", "[WINDOWS]\r\nWIDTH=640\r\nHEIGHT=480\r\nSAVEPATH=ignored\r\n");
    game.Write("main.iet", "hello\n");
    // Each line starts with a number followed by an event name and its arguments; a line starting
    // with # is skipped.
    const std::string input = out.Write("input.txt", "# a click\n2 click 10 10\n");
    const std::string save = out.Path() + "/saves/run1";
    EXPECT_EQ(Run({game.Path(), "-headless", "-frames", "5", "-input", input, "-savedir", save}), 0)
        << errors;
    EXPECT_TRUE(std::filesystem::is_directory(save));
    // Had SAVEPATH been used, a folder named ignored would have been made inside the game folder.
    EXPECT_FALSE(std::filesystem::exists(game.Path() + "/ignored")) << "-savedir wins";
    // Without a budget the run ends once the engine does.
    EXPECT_EQ(Run({game.Path(), "-headless"}), 0) << errors;
}

TEST_F(RunGameTest, GamesThatCannotStart) {
    // The explicit length keeps the embedded NUL; this garbled text names no usable boot script,
    // so the load fails.
    game.Write("junk/system.ini", std::string("\xff\xfe[[WINDOWS\n\0BOOT=x", 18));
    // BOOT exists but is empty, so the report's boot path line ends right after its label.
    game.Write("empty/system.ini", "[WINDOWS]\nBOOT=\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int code;
        std::string stderrHas;
    } cases[] = {
        {"no boot script",
         {game.Path() + "/junk", "-headless", "-frames", "1"},
         1,
         "起動スクリプトの読み込みに失敗しました。"},
        {"empty boot name",
         {game.Path() + "/empty", "-headless", "-frames", "1"},
         1,
         "起動スクリプトパス: \n"},
        {"missing folder", {game.Path() + "/none", "-headless"}, 1, "ゲームフォルダを開けません。"},
        {"bad frame count", {game.Path(), "-headless", "-frames", "x"}, 2, "-frames"},
        {"unreadable input",
         {game.Path(), "-headless", "-input", game.Path() + "/none"},
         2,
         "input"},
    };
    // Each case needs both its exit code and its text somewhere in stderr.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), c.code) << c.name << "\n" << errors;
        EXPECT_NE(errors.find(c.stderrHas), std::string::npos) << c.name << "\n" << errors;
    }
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// system.ini comes through file access: a loose file first, then the pack with its patches.
TEST_F(RunGameTest, SystemIniFromThePackAndItsPatches) {
    std::string error;
    CPackWriter pack(PACK_VERSION::PF3), patch(PACK_VERSION::PF3);
    pack.Add("system.ini", Bytes("[WINDOWS]\nBOOT=from_pack.iet\n"));
    patch.Add("system.ini", Bytes("[WINDOWS]\nBOOT=from_patch.iet\n"));
    // Write returns true on failure and fills error. No loose system.ini exists yet, so this run
    // reads the pack's copy and finds from_pack.iet.
    ASSERT_FALSE(pack.Write(game.Path() + "/root.pfs", error)) << error;
    game.Write("from_pack.iet", "");
    EXPECT_EQ(Run({game.Path(), "-headless", "-frames", "1"}), 0) << errors;

    // Patch 001 overrides the pack's system.ini and names a script that does not exist, so the run
    // must fail with 1.
    ASSERT_FALSE(patch.Write(game.Path() + "/root.pfs.001", error)) << error;
    EXPECT_EQ(Run({game.Path(), "-headless", "-frames", "1"}), 1);
    EXPECT_NE(errors.find("起動スクリプトパス: from_patch.iet"), std::string::npos) << errors;
    // The report marks the pack present and lists the patch numbers found, here just 1.
    EXPECT_NE(errors.find("root.pfs <OK>\nパッチファイル状況: 1 \n"), std::string::npos) << errors;

    // The loose file names the script that exists, so success shows it was read ahead of both pack
    // and patch.
    game.Write("system.ini", "[WINDOWS]\nBOOT=from_pack.iet\n");
    EXPECT_EQ(Run({game.Path(), "-headless", "-frames", "1"}), 0) << "the loose file wins";
}

TEST_F(RunGameTest, RelativeGameFolder) {
    game.Write("main.iet", "");
    const auto previous = std::filesystem::current_path();
    // Only the folder's name is passed, so RunGame must resolve it against the current directory.
    std::filesystem::current_path(std::filesystem::path(game.Path()).parent_path());
    const std::string name = std::filesystem::path(game.Path()).filename().string();
    EXPECT_EQ(Run({name, "-headless", "-frames", "2"}), 0) << errors;
    // EXPECT_EQ does not abort, so the working directory is restored even when the run fails.
    std::filesystem::current_path(previous);
}

TEST_F(RunGameTest, BadInputScriptNamesTheLine) {
    game.Write("main.iet", "");
    const std::string input = out.Write("input.txt", "1 key 13\n2 press 13\n");
    EXPECT_EQ(Run({game.Path(), "-headless", "-input", input}), 2);
    EXPECT_NE(errors.find("line 2: unknown event \"press\""), std::string::npos) << errors;
}

TEST_F(RunGameTest, LogFileGetsStartupReports) {
    const std::string log = out.Path() + "/run.log";
    // The game folder is empty, so startup fails and its report must reach the log file too.
    EXPECT_EQ(Run({game.Path(), "-headless", "-log", log}), 1);
    EXPECT_NE(ReadText(log).find("起動スクリプトの読み込みに失敗しました。"), std::string::npos);
}

TEST_F(RunGameTest, ScreenSaverSwitches) {
    // With SCREEN_SAVER on, the switch picks the mode; finding the title text in stderr is taken
    // as the settings box having been shown.
    game.Write("system.ini", "[WINDOWS]\nSCREEN_SAVER=1\nSCREEN_SAVER_TITLE=No settings\n");
    struct Case {
        const char* name;
        std::vector<std::string> switches;
        int code;
        bool showsSettings;
    } cases[] = {
        {"preview ends quietly", {"/p", "1234"}, 0, false},
        {"settings box", {"/c"}, 0, true},
        {"no switch: settings box", {}, 0, true},
        {"/S runs the saver", {"/S"}, 1, false},  // and fails on the missing boot script
    };
    for (const Case& c : cases) {
        // Switches are appended after the runner options.
        std::vector<std::string> arguments = {game.Path(), "-headless", "-frames", "1"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        EXPECT_EQ(Run(arguments), c.code) << c.name << "\n" << errors;
        EXPECT_EQ(errors.find("No settings") != std::string::npos, c.showsSettings) << c.name;
    }
}

}  // namespace
}  // namespace corvane
