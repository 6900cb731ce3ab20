/*
 * Tests loading script files from a data folder made for each test. It covers how the asked name
 * is resolved, how the game's tag.ini table turns line tags into blocks, and how Lua blocks run
 * while the file loads. LoadScriptFile returns true on failure and rewrites the name to the file
 * it found. It appends messages to the log, each prefixed with that file name and the line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoding/Charset.h"
#include "script/ScriptLoader.h"
#include "storage/File.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Fails the chunks that contain "boom" and remembers what it ran.
class CFakeLua : public ILuaChunkRunner {
public:
    // Returning true with message set reports a failing chunk; false means the chunk ran.
    bool RunChunk(const std::string& code, std::string& message) override {
        chunks.push_back(code);
        if (code.find("boom") == std::string::npos) return false;
        message = "attempt to call a nil value";
        return true;
    }
    std::vector<std::string> chunks;
};

// Each test gets a data folder of its own as the game's.
class ScriptLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name keeps the folders apart, and remove_all clears what an earlier run left
        // behind.
        m_folder = fs::path(::testing::TempDir()) / "corvane_script" / info->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        storage::SetDataFolder(m_folder.string());
        storage::SetPrimaryPackPath("");
        storage::Reset();
    }
    // Unsets the data folder so later tests don't load from this one.
    void TearDown() override { storage::SetDataFolder(""); }

    void Put(const std::string& name, const std::string& text) {
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }

    fs::path m_folder;
};

TEST_F(ScriptLoaderTest, FindsTheFileWithOrWithoutItsExtension) {
    Put("main.iet", "[p]");
    Put("other", "[q]");
    const struct {
        const char* asked;
        bool fails;
        const char* found;
    } cases[] = {
        {"main", false, "main.iet"},
        {"main.iet", false, "main.iet"},
        {"other", false, "other"},
        {"missing", true, "missing"},
    };
    for (const auto& c : cases) {
        std::string name = c.asked;
        CParsedScript script;
        std::vector<std::string> log;
        // The name becomes the file actually found, with .iet added when only the extended form
        // exists; a missing file leaves both the name and the blocks untouched.
        EXPECT_EQ(LoadScriptFile(name, CHARSET_UTF8, nullptr, script, log), c.fails) << c.asked;
        EXPECT_EQ(name, c.found) << c.asked;
        EXPECT_EQ(script.blocks.size(), c.fails ? 0u : 1u) << c.asked;
    }
}

TEST_F(ScriptLoaderTest, ReadsTheLineTagTableOfTheGame) {
    Put("main.iet", "msg Alice,Hi\n");
    std::string name = "main.iet";
    CParsedScript script;
    std::vector<std::string> log;
    ASSERT_FALSE(LoadScriptFile(name, CHARSET_UTF8, nullptr, script, log));
    EXPECT_TRUE(script.blocks.empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(0, 12), "main.iet(1):");

    // tag.ini is written only after the first load, so the second load reads it; with the table,
    // the positional values map to name and text.
    Put("tag.ini", "[msg]\n0=name\n1=text\n");
    log.clear();
    ASSERT_FALSE(LoadScriptFile(name, CHARSET_UTF8, nullptr, script, log));
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(script.blocks.size(), 1u);
    EXPECT_EQ(script.blocks[0]->GetParam("name"), "Alice");
    EXPECT_EQ(script.blocks[0]->GetParam("text"), "Hi");
}

TEST_F(ScriptLoaderTest, RunsLuaBlocksAsTheFileLoads) {
    Put("main.iet", "[lua]x = 1[/lua]\n[lua]\nboom()\n[/lua]\n[/if]\n[lua script=\"y = 2\"]");
    std::string name = "main";
    CParsedScript script;
    std::vector<std::string> log;
    CFakeLua lua;
    ASSERT_FALSE(LoadScriptFile(name, CHARSET_UTF8, &lua, script, log));
    // Chunks run in file order with their text verbatim, line breaks included; one given by the
    // script parameter runs the same way.
    EXPECT_EQ(lua.chunks, (std::vector<std::string>{"x = 1", "\nboom()\n", "y = 2"}));
    EXPECT_EQ(log, (std::vector<std::string>{
                       "main.iet(4): [Lua] attempt to call a nil value",
                       "main.iet(5): /if に対応する if が見つかりません。",
                   }));
    ASSERT_EQ(script.blocks.size(), 3u);
    // Every Lua block stays as a block, the failing one included, with its script parameter
    // emptied.
    for (const auto& block : script.blocks) {
        EXPECT_EQ(block->GetName(), "lua");
        EXPECT_EQ(block->GetParam("script"), "");
    }
}

}  // namespace
}  // namespace corvane
