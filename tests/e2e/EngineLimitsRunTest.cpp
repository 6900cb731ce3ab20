// Hostile scripts played from boot: each bound logs its message, the next tag runs, and the
// process stays well under a gigabyte of resident memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "HeadlessRun.h"
#include "common/ResidentMemory.h"
#include "common/Xvfb.h"
#include "script/CorvaneParser.h"
#include "shell/Startup.h"

namespace corvane {
namespace {

class EngineLimitsRun : public CHeadlessRunTest {
protected:
    // Runs `game` at the warning level (a trace of ten thousand nested calls or of a loop that
    // never waits would be written line by line) and dumps the variables.
    int Run(const std::filesystem::path& game, std::vector<std::string> options = {}) {
        options.insert(options.end(),
                       {"-loglevel", "2", "-dumpvars", (m_out / "vars.txt").string()});
        return RunHeadless(game, options);
    }

    void ExpectLogged(const std::string& line) {
        EXPECT_NE(Log().find(line), std::string::npos) << "not logged: " << line;
    }

    // The dumped value of `name`, or "(none)".
    std::string Var(const std::string& name) {
        const std::string vars = "\n" + ReadText(m_out / "vars.txt");
        const std::size_t at = vars.find("\n" + name + "\t");
        if (at == std::string::npos) return "(none)";
        const std::size_t begin = at + name.size() + 2;
        return vars.substr(begin, vars.find('\n', begin) - begin);
    }
};

TEST_F(EngineLimitsRun, LayerPathsPastTheDepthBoundAreRefused) {
    ASSERT_EQ(Run(E2E_GAMES / "limits_layer_path"), 0) << m_errors;
    // The id is quoted up to 256 bytes.
    std::string shown;
    while (shown.size() < 256) shown += "a.";
    ExpectLogged("main.iet(20): [lyc id=\"" + shown +
                 "...\"] レイヤーの階層が深すぎます (上限 64 階層)。");
    EXPECT_EQ(Var("deepest.width"), "2") << "64 levels make a layer";
    EXPECT_EQ(Var("after"), "1");
    ExpectPeakResidentBelow(ONE_GIB);
}

TEST_F(EngineLimitsRun, StringsStopAtTheLengthBound) {
    ASSERT_EQ(Run(E2E_GAMES / "limits_strings"), 0) << m_errors;
    ExpectLogged(
        "main.iet(7): [var] 文字列が上限 (67108864 バイト) を超えるため、処理を中止しました。");
    EXPECT_EQ(Var("s_length"), "67108864");
    ExpectLogged(
        "main.iet(24): [var system=\"explode\"] 要素数が上限 (1048576) "
        "を超えるため、処理を中止しました。");
    EXPECT_EQ(Var("parts.size"), "7");
    ExpectLogged(
        "main.iet(37): [var] 文字列が上限 (67108864 バイト) を超えるため、処理を中止しました。");
    EXPECT_EQ(Var("joined"), "unchanged");
    EXPECT_EQ(Var("after"), "1");
    ExpectPeakResidentBelow(ONE_GIB);
}

TEST_F(EngineLimitsRun, CallsAndMacrosStopAtTheNestingBound) {
    ASSERT_EQ(Run(E2E_GAMES / "limits_calls"), 0) << m_errors;
    ExpectLogged(
        "macro.iet(2): [self] 呼び出しの入れ子が深すぎるため (上限 10000)、呼び出しません。");
    ExpectLogged(
        "main.iet(9): [call] 呼び出しの入れ子が深すぎるため (上限 10000)、呼び出しません。");
    EXPECT_EQ(Var("after_macro"), "1");
    EXPECT_EQ(Var("after_call"), "1");
    ExpectPeakResidentBelow(ONE_GIB);
}

// The loop never waits: every step ends at its time budget, so a frame limit ends the run.
TEST_F(EngineLimitsRun, ALoopThatNeverWaitsYieldsEachFrame) {
    ASSERT_EQ(Run(E2E_GAMES / "limits_runaway", {"-frames", "5"}), 0) << m_errors;
    const std::string message =
        "main.iet(4): スクリプトが待たずに 200 ミリ秒以上実行され続けています。"
        "続きは次のフレームで実行します。";
    const std::string log = Log();
    const std::size_t first = log.find(message);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(message, first + 1), std::string::npos) << "said once";
    ExpectPeakResidentBelow(ONE_GIB);
}

TEST_F(EngineLimitsRun, ScriptsPastTheSizeBoundsAreRefused) {
    const std::filesystem::path game = m_out / "game";
    std::filesystem::copy(E2E_GAMES / "limits_script_size", game);
    std::ofstream(game / "huge.iet", std::ios::binary)
        << std::string(CCorvaneParser::MAX_TEXT_BYTES + 1, '@');
    std::ofstream(game / "many.iet", std::ios::binary)
        << std::string(CCorvaneParser::MAX_BLOCKS + 1, '@');
    ASSERT_EQ(Run(game), 0) << m_errors;
    ExpectLogged(
        "huge.iet: スクリプトファイルが大きすぎるため (上限 33554432 バイト)、読み込まれません。");
    ExpectLogged(
        "many.iet(1): スクリプトのブロック数が上限 (1048576) "
        "を超えたため、このファイルは読み込まれません。");
    EXPECT_EQ(Var("after"), "1");
    ExpectPeakResidentBelow(ONE_GIB);
}

TEST_F(EngineLimitsRun, AStrayByteKeepsTheQuoteAndAnOpenQuoteIsReported) {
    ASSERT_EQ(Run(E2E_GAMES / "limits_utf8"), 0) << m_errors;
    EXPECT_EQ(Var("a"), "caf\xE9");
    EXPECT_EQ(Var("b"), "2");
    EXPECT_EQ(Var("open"), "(none)");
    ExpectLogged(
        "main.iet(4): \" に対応する \" が見つかりません。ファイルの終わりまでが無視されます。");
    ExpectPeakResidentBelow(ONE_GIB);
}

// Layers, tweens and message layout get values at the ends of the 32-bit range; the sanitizer
// build ends the run at the first overflow.
TEST_F(EngineLimitsRun, TagValuesAtTheIntLimitsRunClean) {
    ASSERT_EQ(Run(E2E_GAMES / "limits_int_values"), 0) << m_errors;
    EXPECT_EQ(Var("after"), "1");
    ExpectPeakResidentBelow(ONE_GIB);
}

class EngineLimitsWindow : public CHeadlessRunTest {};

// The loop that never waits, in a real window: closing it (here by the quit request a desktop
// sends, which SDL turns into a close) ends the game while the script still loops.
TEST_F(EngineLimitsWindow, ALoopThatNeverWaitsStillCloses) {
    if (!InsideXvfb()) {
        ExpectPassUnderXvfb("EngineLimitsWindow.*");
        return;
    }
    ::alarm(60);  // a window that never closes fails the check instead of hanging it
    const std::string looping = "スクリプトが待たずに";
    std::atomic<bool> done{false};
    std::thread closer([&] {
        const std::string id = FindOwnWindow([&] { return done.load(); });
        for (int tries = 0; tries < 100 && !done && Log().find(looping) == std::string::npos;
             ++tries) {
            ::usleep(100 * 1000);
        }
        if (!id.empty() && !done) ::kill(::getpid(), SIGTERM);
    });
    const int code =
        RunGame({(E2E_GAMES / "limits_runaway").string(), "-log", (m_out / "log.txt").string(),
                 "-loglevel", "2", "-savedir", (m_out / "save").string()});
    done = true;
    closer.join();
    EXPECT_EQ(code, 0);
    EXPECT_NE(Log().find(looping), std::string::npos);
}

}  // namespace
}  // namespace corvane
