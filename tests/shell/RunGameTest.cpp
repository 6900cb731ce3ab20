#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "shell/Startup.h"

namespace corvane {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Whole headless runs of a small game folder, as an author's CI would start them.
class RunGameTest : public ::testing::Test {
protected:
    int Run(std::vector<std::string> arguments) {
        ::testing::internal::CaptureStderr();
        const int code = RunGame(arguments);
        errors = ::testing::internal::GetCapturedStderr();
        return code;
    }
    CTempFolder game, out;
    std::string errors;
};

TEST_F(RunGameTest, RunsAGameForAFrameBudget) {
    game.Write("system.ini", "[WINDOWS]\r\nWIDTH=640\r\nHEIGHT=480\r\nSAVEPATH=ignored\r\n");
    game.Write("main.iet", "hello\n");
    const std::string input = out.Write("input.txt", "# a click\n2 click 10 10\n");
    const std::string save = out.Path() + "/saves/run1";
    EXPECT_EQ(Run({game.Path(), "-headless", "-frames", "5", "-input", input, "-savedir", save}), 0)
        << errors;
    EXPECT_TRUE(std::filesystem::is_directory(save));
    EXPECT_FALSE(std::filesystem::exists(game.Path() + "/ignored")) << "-savedir wins";
    // Without a budget the run ends once the engine does.
    EXPECT_EQ(Run({game.Path(), "-headless"}), 0) << errors;
}

TEST_F(RunGameTest, GamesThatCannotStart) {
    game.Write("junk/system.ini", std::string("\xff\xfe[[WINDOWS\n\0BOOT=x", 18));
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
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), c.code) << c.name << "\n" << errors;
        EXPECT_NE(errors.find(c.stderrHas), std::string::npos) << c.name << "\n" << errors;
    }
}

TEST_F(RunGameTest, BadInputScriptNamesTheLine) {
    game.Write("main.iet", "");
    const std::string input = out.Write("input.txt", "1 key 13\n2 press 13\n");
    EXPECT_EQ(Run({game.Path(), "-headless", "-input", input}), 2);
    EXPECT_NE(errors.find("line 2: unknown event \"press\""), std::string::npos) << errors;
}

TEST_F(RunGameTest, LogFileGetsStartupReports) {
    const std::string log = out.Path() + "/run.log";
    EXPECT_EQ(Run({game.Path(), "-headless", "-log", log}), 1);
    EXPECT_NE(ReadText(log).find("起動スクリプトの読み込みに失敗しました。"), std::string::npos);
}

TEST_F(RunGameTest, ScreenSaverSwitches) {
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
        std::vector<std::string> arguments = {game.Path(), "-headless", "-frames", "1"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        EXPECT_EQ(Run(arguments), c.code) << c.name << "\n" << errors;
        EXPECT_EQ(errors.find("No settings") != std::string::npos, c.showsSettings) << c.name;
    }
}

}  // namespace
}  // namespace corvane
