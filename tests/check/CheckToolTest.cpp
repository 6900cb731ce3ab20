// corvane-check run as authors run it, on small games: one with one of each mistake (loose, and
// packed into root.pfs with prefix archives), Japanese names in Shift_JIS and UTF-8, and every
// game that ships with the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace corvane {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = CORVANE_SOURCE_DIR;
const fs::path GAMES = SOURCE / "tests/check/games";
const std::string BINARIES = CORVANE_BINARY_DIR;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CheckTool : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_out = fs::path(::testing::TempDir()) / "corvane_check" / info->name();
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        ASSERT_TRUE(fs::exists(BINARIES + "/corvane-check")) << "build corvane-check first";
    }

    // Runs a built tool with `arguments` (already quoted); keeps its stdout in m_stdout.
    int Run(const std::string& tool, const std::string& arguments) {
        const fs::path out = m_out / "stdout";
        const std::string command = "'" + BINARIES + "/" + tool + "' " + arguments + " >'" +
                                    out.string() + "' 2>'" + (m_out / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        m_stdout = Slurp(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Check(const fs::path& game, const std::string& options = "") {
        return Run("corvane-check", options + " '" + game.string() + "'");
    }

    // The game in `source` packed as the engine finds it packed: each folder in `prefixed` as a
    // prefix archive FOLDER.pfs, everything else in root.pfs.
    fs::path Packed(const fs::path& source, const std::vector<std::string>& prefixed,
                    const std::string& charset) {
        const fs::path staging = m_out / "staging";
        const fs::path game = m_out / "packed";
        fs::copy(source, staging, fs::copy_options::recursive);
        fs::create_directories(game);
        for (const std::string& folder : prefixed) {
            EXPECT_EQ(Run("corvane-pack", "create --charset " + charset + " '" +
                                              (game / (folder + ".pfs")).string() + "' '" +
                                              (staging / folder).string() + "'"),
                      0);
            fs::remove_all(staging / folder);
        }
        EXPECT_EQ(
            Run("corvane-pack", "create --charset " + charset + " '" +
                                    (game / "root.pfs").string() + "' '" + staging.string() + "'"),
            0);
        return game;
    }

    fs::path m_out;
    std::string m_stdout;
};

TEST_F(CheckTool, EachMistakeIsReportedOnceAtItsLine) {
    EXPECT_EQ(Check(GAMES / "mistakes"), 1);
    EXPECT_EQ(m_stdout, Slurp(SOURCE / "tests/check/mistakes-expected.txt"));
}

TEST_F(CheckTool, APackedGameGivesTheSameReport) {
    ASSERT_EQ(Check(GAMES / "mistakes"), 1);
    const std::string loose = m_stdout;
    const fs::path packed = Packed(GAMES / "mistakes", {"image", "se"}, "utf-8");
    ASSERT_FALSE(fs::exists(packed / "main.iet"));
    EXPECT_EQ(Check(packed), 1);
    EXPECT_EQ(m_stdout, loose);
}

TEST_F(CheckTool, OutputModes) {
    const std::string expected = Slurp(SOURCE / "tests/check/mistakes-expected.txt");
    // -q: the error lines alone.
    std::string errors;
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("): error: ") != std::string::npos) errors += line + "\n";
    }
    EXPECT_EQ(Check(GAMES / "mistakes", "-q"), 1);
    EXPECT_EQ(m_stdout, errors);

    // --unreached: one more warning, for the label nothing names, at the label's own line.
    EXPECT_EQ(Check(GAMES / "mistakes", "--unreached"), 1);
    EXPECT_NE(m_stdout.find("sub.iet(3): warning: *orphan is never the target of a literal jump, "
                            "call or link\n"),
              std::string::npos)
        << m_stdout;
    EXPECT_NE(m_stdout.find("10 error(s), 2 warning(s)"), std::string::npos) << m_stdout;

    // --json: the same findings, with quotes escaped, and the counts.
    EXPECT_EQ(Check(GAMES / "mistakes", "--json"), 1);
    EXPECT_EQ(m_stdout.rfind("{\"findings\": [\n  {\"file\": ", 0), 0u) << m_stdout;
    EXPECT_NE(m_stdout.find("{\"file\": \"main.iet\", \"line\": 11, \"severity\": \"error\", "
                            "\"message\": \"[lyc file=\\\"chara\\\"] no image of this name is "
                            "in the game\"}"),
              std::string::npos)
        << m_stdout;
    EXPECT_NE(m_stdout.find("\"scripts\": 3, \"errors\": 10, \"warnings\": 1, \"skipped\": 1}"),
              std::string::npos)
        << m_stdout;
}

TEST_F(CheckTool, AFolderThatIsNoGameIsAUsageError) {
    EXPECT_EQ(Check(m_out / "no-such-game"), 2);
    EXPECT_EQ(m_stdout, "");
    EXPECT_NE(Slurp(m_out / "stderr").find("is not a folder"), std::string::npos);
}

TEST_F(CheckTool, JapaneseNamesCheckCleanInBothCharacterSets) {
    const struct {
        const char* game;
        const char* charset;
    } cases[] = {{"sjis", "sjis"}, {"utf8", "utf-8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        EXPECT_EQ(Check(GAMES / c.game), 0);
        EXPECT_EQ(m_stdout,
                  "2 script(s) checked: 0 error(s), 0 warning(s), 0 $ value(s) not checked\n");
        const fs::path packed = Packed(GAMES / c.game, {}, c.charset);
        EXPECT_EQ(Check(packed), 0);
        EXPECT_EQ(m_stdout,
                  "2 script(s) checked: 0 error(s), 0 warning(s), 0 $ value(s) not checked\n");
        fs::remove_all(m_out / "staging");
        fs::remove_all(m_out / "packed");
    }
}

// The errors a game's expected-check.txt lists, without its comment lines (`#`).
std::string ExpectedErrors(const fs::path& file) {
    std::string errors;
    std::istringstream lines(Slurp(file));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') errors += line + "\n";
    }
    return errors;
}

// The demo and every end-to-end game check without errors. A game that holds a mistake on
// purpose (to show the engine's own message), or whose files its test makes when it runs,
// lists the errors it must give in expected-check.txt, with the reason.
TEST_F(CheckTool, ShippedGamesHaveNoErrors) {
    std::vector<fs::path> games = {SOURCE / "examples/demo"};
    for (const auto& entry : fs::directory_iterator(SOURCE / "tests/e2e/games")) {
        if (entry.is_directory()) games.push_back(entry.path());
    }
    for (const fs::path& game : games) {
        SCOPED_TRACE(game.string());
        const fs::path expected = game / "expected-check.txt";
        if (fs::exists(expected)) {
            EXPECT_EQ(Check(game, "-q"), 1);
            EXPECT_EQ(m_stdout, ExpectedErrors(expected));
        } else {
            EXPECT_EQ(Check(game, "-q"), 0);
            EXPECT_EQ(m_stdout, "");
        }
    }
}

}  // namespace
}  // namespace corvane
