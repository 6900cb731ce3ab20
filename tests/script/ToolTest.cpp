/*
 * Runs the built corvane-script program on a temporary game folder and checks its standard output
 * and exit status. SetUp gives each test an empty folder, Put writes files into it, and Run
 * launches the tool through the shell and keeps what it printed.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ScriptTestSupport.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// CORVANE_BINARY_DIR is supplied by the build.
const std::string TOOL = std::string(CORVANE_BINARY_DIR) + "/corvane-script";

class ScriptToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(TOOL)) << "build corvane-script first: " << TOOL;
        m_folder = fs::path(::testing::TempDir()) / "corvane_script_tool";
        // Removing first drops files a previous run left behind.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "game");
    }

    void Put(const std::string& name, const std::string& text) {
        // Binary mode keeps the text byte for byte, newlines included.
        std::ofstream(m_folder / "game" / name, std::ios::binary) << text;
    }

    // Runs the tool on the game folder; returns its exit status and keeps its output.
    int Run(const std::string& arguments) {
        const std::string out = (m_folder / "stdout").string();
        // Paths are single-quoted for the shell, and standard error is discarded so only the
        // listing reaches m_output.
        const std::string command = "'" + TOOL + "' -game '" + (m_folder / "game").string() + "' " +
                                    arguments + " >'" + out + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        std::ifstream in(out, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        m_output = text.str();
        // A tool that did not exit normally, such as one killed by a signal, reads as -1, apart
        // from every exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_folder;
    std::string m_output;
};

// The tool shows the same listing the parser tests compare against, for the file the engine
// would load, with the game's tag.ini and character set.
TEST_F(ScriptToolTest, ListsAScriptAsTheEngineReadsIt) {
    const std::string script = "*start\n[if estimate=$a]「はい」。\n[/if]\nmsg Alice,Hi\n[&x]\n";
    const std::string tagIni = "[msg]\n0=name\n1=text\n";
    Put("system.ini", "[WINDOWS]\nCHARSET=UTF-8\n");
    Put("tag.ini", tagIni);
    Put("main.iet", script);
    ASSERT_EQ(Run("main"), 0);
    // The argument main selects main.iet; after an "== main.iet" header the listing must equal the
    // parser's dump with the same table and charset.
    EXPECT_EQ(m_output, "== main.iet\n" + DumpOf(script, CHARSET_UTF8, MakeTagTable(tagIni)));
}

TEST_F(ScriptToolTest, ExitStatus) {
    Put("main.iet", "[p]");
    const struct {
        const char* arguments;
        int status;
    } cases[] = {
        {"main", 0}, {"main missing", 1}, {"", 2}, {"-charset latin1 main", 2}, {"-bogus main", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.arguments), c.status) << c.arguments;
}

}  // namespace
}  // namespace corvane
