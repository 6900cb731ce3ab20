/*
 * Checks the startup pieces that run before a game loads: argument splitting and the runner's own
 * options, system.ini reading into the CDynamicVariables settings, charset choice, the
 * boot-failure report, pack lookup, save and special folder resolution, and the s. constants
 * published to scripts. Most tests are tables of cases run in a loop, printing the input on
 * failure. Tests that touch the settings singleton use SettingsTest, which destroys it after each
 * test, and the one that changes HOME and XDG_CONFIG_HOME restores them through CEnvironmentGuard.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include "common/TempFolder.h"
#include "platform/posix/Folders.h"
#include "shell/CommandLine.h"
#include "shell/Configuration.h"
#include "shell/Startup.h"
#include "shell/SystemConstants.h"

namespace corvane {
namespace {

TEST(CommandLine, ReadsOptionsAndPositionalValues) {
    struct Case {
        std::vector<std::string> arguments;
        ArgumentMap expected;
    } cases[] = {
        {{"/s", "-p", "12", "a b", "c"}, {{"s", ""}, {"p", "12"}, {"0", "a b"}, {"1", "c"}}},
        {{"-x"}, {{"x", ""}}},
        {{"-x", "-y", "v"}, {{"x", ""}, {"y", "v"}}},
        {{"-k", "1", "-k", "2", "-K", "3"}, {{"k", "2"}, {"K", "3"}}},
        {{"-log", "/tmp/a.log", "/s"}, {{"log", "/tmp/a.log"}, {"s", ""}}},
        {{"/home/me/game", "-f"}, {{"0", "/home/me/game"}, {"f", ""}}},
        // Values keep the quotes and spaces the shell left in them.
        {{"-name", "my log's \"x\".txt", "", "'q'"},
         {{"name", "my log's \"x\".txt"}, {"0", ""}, {"1", "'q'"}}},
        {{"-", "/"}, {{"0", "-"}, {"1", "/"}}},
        {{}, {}},
    };
    // Per the cases, an argument starting with - or / is an option and takes the next argument as
    // its value unless that one is an option too; the rest get keys "0", "1" and so on in order. A
    // repeated option keeps its last value, keys are case-sensitive, a lone - or / is positional,
    // and a path such as /home/me/game stays positional.
    for (const Case& c : cases) {
        EXPECT_EQ(ToArgumentMap(ReadArguments(c.arguments)), c.expected)
            << testing::PrintToString(c.arguments);
    }
}

TEST(CommandLine, AnOptionTakingAValueTakesTheNextArgument) {
    const std::set<std::string> valueOptions = {"input", "log"};
    // A value option takes the next argument even when it looks like an option, as -log takes
    // -x.txt; s is not one, so /p stays a switch. A value option at the end gets an empty value.
    EXPECT_EQ(
        ReadArguments({"-input", "/file", "-log", "-x.txt", "-s", "/p"}, valueOptions),
        (ArgumentList{
            {true, "input", "/file"}, {true, "log", "-x.txt"}, {true, "s", ""}, {true, "p", ""}}));
    EXPECT_EQ(ReadArguments({"-input"}, valueOptions), (ArgumentList{{true, "input", ""}}));
}

TEST(CommandLine, GameFolderComesFirst) {
    struct Case {
        std::vector<std::string> arguments;
        const char* folder;
        std::vector<std::string> rest;
    } cases[] = {
        {{"game", "-headless"}, "game", {"-headless"}},
        {{"/abs/game", "/s"}, "/abs/game", {"/s"}},
        {{"/s", "game"}, "", {"/s", "game"}},
        {{"-headless"}, "", {"-headless"}},
        {{}, "", {}},
    };
    for (const Case& c : cases) {
        std::string folder;
        std::vector<std::string> rest;
        // The first argument is the folder only when it is not option-like; otherwise folder stays
        // empty and every argument goes to rest unchanged.
        SplitGameFolder(c.arguments, folder, rest);
        EXPECT_EQ(folder, c.folder) << c.folder;
        EXPECT_EQ(rest, c.rest) << c.folder;
    }
}

TEST(RunOptions, ReadsTheRunnerOptions) {
    const auto parse = [](const std::vector<std::string>& arguments, CRunOptions& options,
                          std::string& error) {
        // RunValueOptions names the options whose next argument is always their value.
        return ParseRunOptions(ReadArguments(arguments, RunValueOptions()), options, error);
    };
    CRunOptions options;
    std::string error;
    // ParseRunOptions returns true on failure, with error filled.
    ASSERT_FALSE(parse({"-headless", "-frames", "30", "-input", "in.txt", "-log", "/tmp/x.log",
                        "-loglevel", "3", "-savedir", "-s", "-fsr"},
                       options, error))
        << error;
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.frames, 30u);
    EXPECT_EQ(options.inputFile, "in.txt");
    EXPECT_EQ(options.logFile, "/tmp/x.log");
    EXPECT_EQ(options.logLevel, 3);
    EXPECT_EQ(options.saveDir, "-s") << "the argument after -savedir is its value";
    EXPECT_FALSE(options.help || options.version);

    // Rejected: a missing, zero, non-numeric or negative frame count, a stray positional value, a
    // value option with nothing after it, and an empty save folder.
    const std::vector<std::string> bad[] = {
        {"-frames"},           {"-frames", "0"}, {"-frames", "x"}, {"-frames", "-1"},
        {"-headless", "game"}, {"-log"},         {"-loglevel"},    {"-savedir", ""}};
    for (const auto& arguments : bad) {
        CRunOptions o;
        EXPECT_TRUE(parse(arguments, o, error)) << arguments[0];
        EXPECT_FALSE(error.empty()) << arguments[0];
    }
    for (const char* help : {"-h", "/h", "-help", "--help"}) {
        CRunOptions o;
        parse({"-frames", "0", help}, o, error);
        EXPECT_TRUE(o.help) << help << ": read after a bad option too, so that help wins";
    }
}

// Restores environment variables a test changes.
class CEnvironmentGuard {
public:
    // An unset variable is kept as nullopt, apart from one set to an empty string.
    explicit CEnvironmentGuard(std::vector<std::string> names) {
        for (const std::string& name : names) {
            const char* value = std::getenv(name.c_str());
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~CEnvironmentGuard() {
        for (const auto& [name, value] : m_saved) {
            // Variables that were set get their old value back; ones that were unset are removed
            // again.
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class SettingsTest : public ::testing::Test {
protected:
    void TearDown() override { CDynamicVariables::Destroy(); }
    // Bound when the fixture is built; a test that calls Destroy reads through a freshly taken
    // Instance instead.
    CDynamicVariables& settings = CDynamicVariables::Instance();
};

TEST_F(SettingsTest, ConfigurationKeysAndDefaults) {
    enum KIND { INT, BOOL, STRING };
    struct Case {
        const char* ini;
        const char* key;
        KIND kind;
        const char* expected;  // integers and booleans in decimal
    } cases[] = {
        {"", "ini.Width", INT, "800"},
        {"", "ini.Height", INT, "600"},
        {"", "ini.Boot", STRING, "main.iet"},
        {"", "ini.Charset", STRING, "Shift_JIS"},
        {"", "ini.SavePathCSIDL", INT, "-1"},
        {"", "ini.FontCacheSize", INT, "0"},
        {"[WINDOWS]\nWIDTH=abc\n", "ini.Width", INT, "0"},
        {"[WINDOWS]\nWIDTH=\n", "ini.Width", INT, "800"},
        {"[WINDOWS]\r\nWIDTH = 1280px\r\n", "ini.Width", INT, "1280"},
        {"[WINDOWS]\nBOOT=\n", "ini.Boot", STRING, ""},
        {"[WINDOWS]\nBOOT=start.iet\n", "ini.Boot", STRING, "start.iet"},
        {"[WINDOWS]\nSIDECUT=2\n", "ini.SideCut", BOOL, "1"},
        {"[WINDOWS]\nSIDECUT=\n", "ini.SideCut", BOOL, "0"},
        {"[WINDOWS]\nSAVEPATH_CSIDL=5\n", "ini.SavePathCSIDL", INT, "5"},
        {"[windows]\nWIDTH=1\n", "ini.Width", INT, "800"},  // section names are case-sensitive
        {"[WINDOWS]\nwidth=1\n", "ini.Width", INT, "800"},  // so are keys
        {"junk\x01\xff[[[\n=\n", "ini.Height", INT, "600"},
        {"[WINDOWS]\nDEBUG_LEVEL=-3\n", "ini.DebugLevel", INT, "-3"},
    };
    // From the cases: an absent or empty key keeps its default, yet an empty BOOT gives an empty
    // string; WIDTH=abc reads as 0 and 1280px as 1280, spaces round = allowed; any nonzero SIDECUT
    // is true; section and key names must match case; unreadable text leaves the defaults.
    for (const Case& c : cases) {
        // Each case starts from new settings so the previous case's values cannot leak in; s is
        // taken after the Destroy.
        CDynamicVariables::Destroy();
        CDynamicVariables& s = CDynamicVariables::Instance();
        LoadConfigurationText(c.ini, s);
        // Reading each value back by its kind and printing it in decimal lets one string column
        // hold ints, booleans and strings.
        const std::string actual = c.kind == STRING ? s.GetString(c.key)
                                   : c.kind == INT  ? std::to_string(s.GetInt(c.key))
                                                    : std::to_string(int(s.GetBool(c.key)));
        EXPECT_EQ(actual, c.expected) << c.key << " from \"" << c.ini << "\"";
    }
}

TEST_F(SettingsTest, CharsetSelection) {
    struct Case {
        const char* value;
        int charset;
    } cases[] = {{"UTF-8", 2}, {"utf-8", 2}, {"Utf-8", 2}, {"utf8", 0}, {"Shift_JIS", 0}, {"", 0}};
    // Only UTF-8, in any letter case, gives 2; anything else, including utf8 and an empty value,
    // gives 0.
    for (const Case& c : cases) {
        settings.SetString("ini.Charset", c.value);
        EXPECT_EQ(CharsetOfSettings(settings), c.charset) << c.value;
    }
}

TEST_F(SettingsTest, BootFailureReportListsPackAndPatches) {
    CTempFolder game;
    const std::string pack = game.Write("root.pfs", "pack");
    // Patches .000 and .002 exist with no .001 between them; the report lists just the numbers
    // found, 0 and 2.
    game.Write("root.pfs.000", "");
    game.Write("root.pfs.002", "");
    settings.SetString("GameDataPath", game.Path());
    settings.SetString("SaveDataPath", game.Path() + "/save");
    settings.SetString("ini.Boot", "");
    // With no title name, root.pfs in the game folder is the primary pack.
    EXPECT_EQ(FindPrimaryPack(game.Path(), "", "/bin/corvane"), pack);
    EXPECT_EQ(BootFailureReport(pack, settings),
              "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + pack +
                  " <OK>\nパッチファイル状況: 0 2 \nホームディレクトリ: " + game.Path() +
                  "\nセーブディレクトリ: " + game.Path() +
                  "/save\n起動スクリプトパス: \n原因: 起動スクリプトが指定されていません"
                  "（system.ini の BOOT が空です）。\n");
    // A pack path that does not exist is marked <NG> instead of <OK>.
    EXPECT_NE(BootFailureReport(game.Path() + "/none.pfs", settings).find("none.pfs <NG>\n"),
              std::string::npos);
}

TEST_F(SettingsTest, PrimaryPackProbeOrder) {
    CTempFolder game;
    // Order per these cases: the title-named pack, then root.pfs, then the third argument when
    // neither exists; the backslash in the title name acts as a separator into the game folder.
    EXPECT_EQ(FindPrimaryPack(game.Path(), "\\title.pfs", "/bin/corvane"), "/bin/corvane");
    const std::string root = game.Write("root.pfs", "");
    EXPECT_EQ(FindPrimaryPack(game.Path(), "\\title.pfs", "/bin/corvane"), root);
    const std::string title = game.Write("title.pfs", "");
    EXPECT_EQ(FindPrimaryPack(game.Path(), "\\title.pfs", "/bin/corvane"), title);
    // An empty title name goes straight to root.pfs even though title.pfs exists.
    EXPECT_EQ(FindPrimaryPack(game.Path(), "", "/bin/corvane"), root);
}

TEST_F(SettingsTest, SaveFolderIsMadeBelowItsBase) {
    CTempFolder game, home;
    CEnvironmentGuard guard({"HOME", "XDG_CONFIG_HOME"});
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
    // This file under XDG_CONFIG_HOME points the documents entry at $HOME/Docs, which csidl 5 then
    // uses.
    home.Write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    settings.SetString("GameDataPath", game.Path());
    struct Case {
        const char* savePath;
        int csidl;
        std::string expected;
        bool logs;
    } cases[] = {
        {"", -1, game.Path(), false},
        {"save", -1, game.Path() + "/save", false},
        {"a\\b", -1, game.Path() + "/a/b", false},
        {"maker\\game", 5, home.Path() + "/Docs/maker/game", false},
        {"other", 0x99, game.Path() + "/other", true},  // no such folder here: the data folder
    };
    // An empty SavePath means the data folder itself; backslashes become separators, so a\b gives
    // a/b; with a csidl the path goes below that special folder, and an unknown one falls back to
    // the data folder and logs.
    for (const Case& c : cases) {
        settings.SetString("ini.SavePath", c.savePath);
        settings.SetInt("ini.SavePathCSIDL", c.csidl);
        std::string log;
        EXPECT_EQ(ResolveSaveFolder(settings, log), c.expected) << c.savePath;
        // ResolveSaveFolder also creates the folder, so each expected path must exist afterwards.
        EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.expected;
        EXPECT_EQ(!log.empty(), c.logs) << c.savePath << ": " << log;
    }
    // A file in the way is left alone and the failure is logged.
    game.Write("blocked", "keep me");
    settings.SetString("ini.SavePath", "blocked");
    settings.SetInt("ini.SavePathCSIDL", -1);
    std::string log;
    ResolveSaveFolder(settings, log);
    EXPECT_FALSE(log.empty());
    std::ifstream kept(game.Path() + "/blocked");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
}

TEST(SpecialFolders, MapToUserFolders) {
    // The environment comes in as a function, so HOME and XDG_DATA_HOME are faked without touching
    // the process environment.
    auto env = [](const char* name) -> std::string {
        if (std::string(name) == "HOME") return "/home/u";
        if (std::string(name) == "XDG_DATA_HOME") return "/data";
        return "";
    };
    // $HOME inside a value is expanded, an absolute value is taken as is, and the comment line is
    // skipped.
    const std::string dirs =
        "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_MUSIC_DIR=\"/mnt/music\"\n"
        "XDG_VIDEOS_DIR=relative\n";
    struct Case {
        int csidl;
        const char* expected;
    } cases[] = {
        {0x00, "/home/u/Schreibtisch"},
        {0x10, "/home/u/Schreibtisch"},
        {0x05, "/home/u"},
        {0x0D, "/mnt/music"},
        {0x27, "/home/u"},
        {0x0E, "/home/u"},
        {0x1A, "/data"},
        {0x28, "/home/u"},
        {0x8005, "/home/u"},
        {0x24, ""},
        {0x25, ""},
    };
    // 0x00 and 0x10 both take the desktop entry, 0x8005 resolves as 0x05 does, 0x24 and 0x25 give
    // an empty string, and several ids resolve to HOME itself.
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveSpecialFolder(c.csidl, env, dirs), c.expected) << "csidl " << c.csidl;
    }
    auto noHome = [](const char*) { return std::string(); };
    // Without HOME the folder cannot be built, so the result is empty.
    EXPECT_EQ(ResolveSpecialFolder(0x05, noHome, dirs), "");
    auto noDataHome = [](const char* name) { return std::string(name) == "HOME" ? "/home/u" : ""; };
    // An unset XDG_DATA_HOME falls back to HOME/.local/share; with no dirs text the desktop id
    // falls back to HOME/Desktop.
    EXPECT_EQ(ResolveSpecialFolder(0x1C, noDataHome, ""), "/home/u/.local/share");
    EXPECT_EQ(ResolveSpecialFolder(0x00, noDataHome, ""), "/home/u/Desktop");
}

// Keeps every published value as text in one map, so the test can compare names and values and
// count them.
class CFakeVariables : public ISystemVariableWriter {
public:
    void SetInt(const std::string& name, std::int32_t value) override {
        values[name] = std::to_string(value);
    }
    void SetString(const std::string& name, const std::string& value) override {
        values[name] = value;
    }
    std::map<std::string, std::string> values;
};

TEST_F(SettingsTest, SystemConstantsArePublished) {
    settings.SetString("GameDataPath", "/games/\xE3\x81\x82");
    settings.SetString("SaveDataPath", "/saves");
    CFakeVariables variables;
    // Charset 0 republishes the UTF-8 data path in Shift_JIS; charset 2, what CharsetOfSettings
    // gives for UTF-8, leaves it unchanged.
    PublishSystemConstants(variables, settings, 0);
    const std::map<std::string, std::string> expected = {
        {"s.opengles2capable", "0"},
        {"s.engineversion", "1787"},
        {"s.minimumsupportversion", "1103"},
        {"s.savedataversion", "1000"},
        {"s.datapath", "/games/\x82\xA0"},  // in the script's Shift_JIS
        {"s.savepath", "/saves"},
        {"s.status.automode", "0"},
        {"s.status.commandskip", "0"},
        {"s.status.controlskip", "0"},
        {"s.status.alreadyread", "0"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(variables.values[name], value) << name;
    EXPECT_FALSE(variables.values["s.copyright"].empty());
    // 24 characters is the length of the clock-style text BuildDateText produces.
    EXPECT_EQ(variables.values["s.builddate"].size(), 24u) << variables.values["s.builddate"];
    EXPECT_EQ(variables.values.size(), expected.size() + 2);

    PublishSystemConstants(variables, settings, 2);
    EXPECT_EQ(variables.values["s.datapath"], "/games/\xE3\x81\x82");
}

TEST(SystemConstants, BuildDateHasTheClockFormat) {
    // Inputs follow the standard __DATE__ and __TIME__ forms, with a space-padded day; the weekday
    // is worked out from the date, and text that does not parse comes back unchanged.
    EXPECT_EQ(BuildDateText("Jun 18 2014", "09:12:10"), "Wed Jun 18 09:12:10 2014");
    EXPECT_EQ(BuildDateText("Feb  1 2000", "00:00:00"), "Tue Feb  1 00:00:00 2000");
    EXPECT_EQ(BuildDateText("Dec 13 2026", "19:00:00"), "Sun Dec 13 19:00:00 2026");
    EXPECT_EQ(BuildDateText("garbage", "x"), "garbage");
}

}  // namespace
}  // namespace corvane
