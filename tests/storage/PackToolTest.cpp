/*
 * Runs the built corvane-pack tool through std::system with its output redirected to files in the
 * fixture folder, then checks exit status, messages and the files left behind. The round-trip test
 * creates, lists and extracts an archive in each version and reads the result through the engine's
 * search. Other cases cover UTF-8 names, embedding after an executable, usage errors with status
 * 2, and refusals with status 1. The extract tests check that entries are kept inside the target
 * folder, that existing files and symbolic links are respected, and that the archive being read is
 * never overwritten.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "encoding/Charset.h"
#include "storage/PackArchive.h"
#include "storage/StorageFixture.h"

namespace corvane::testing_storage {
namespace {

namespace fs = std::filesystem;

// CORVANE_BINARY_DIR comes from the build, so the tool must be built beside the tests.
const std::string TOOL = std::string(CORVANE_BINARY_DIR) + "/corvane-pack";

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PackToolTest : public StorageTest {
protected:
    // Runs the tool with `arguments` (already quoted); its stdout and stderr go to files.
    int Run(const std::string& arguments) {
        const std::string command =
            "'" + TOOL + "' " + arguments + " >'" + Path("stdout") + "' 2>'" + Path("stderr") + "'";
        const int status = std::system(command.c_str());
        // A tool ended by a signal has no exit code and counts as -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Path(const std::string& relative) { return (m_folder / relative).string(); }
    std::string Quoted(const std::string& relative) { return "'" + Path(relative) + "'"; }
    std::string Out() { return Slurp(Path("stdout")); }
    std::string Err() { return Slurp(Path("stderr")); }

    void SetUp() override {
        StorageTest::SetUp();
        // Without the binary, every case would fail with a confusing shell error, so the test
        // stops early with a clear message.
        ASSERT_TRUE(fs::exists(TOOL)) << "build corvane-pack first: " << TOOL;
    }
};

// Every regular file below `folder`, by relative path.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            // Relative paths with forward slashes let two trees be compared as maps of path to
            // contents.
            files[entry.path().lexically_relative(folder).generic_string()] = Slurp(entry.path());
        }
    }
    return files;
}

TEST_F(PackToolTest, CreateListExtractRoundTrip) {
    std::string binary;
    // 31 is odd, so i * 31 % 256 reaches every byte value within each run of 256.
    for (int i = 0; i < 70000; ++i) binary += char(i * 31 % 256);
    Put("in/readme.txt", Text("hello\n"));
    Put("in/empty.dat", {});
    Put("in/image/\xE8\xA1\xA8.png", Text(binary));  // 表: 0x95 0x5C in Shift_JIS
    Put("in/voice/ch1/001.ogg", Text("ogg"));
    // List output is one name, a tab and the size per line, sorted, with forward slashes and UTF-8
    // names whatever the stored form.
    const std::string expectedList =
        "empty.dat\t0\nimage/\xE8\xA1\xA8.png\t70000\nreadme.txt\t6\nvoice/ch1/001.ogg\t3\n";

    for (const char* version : {"pf0", "pf1", "pf2", "pf3"}) {
        fs::remove_all(Path("out"));
        ASSERT_EQ(Run(std::string("create --version ") + version + " " + Quoted("a.pfs") + " " +
                      Quoted("in")),
                  0)
            << version << Err();
        ASSERT_EQ(Run("list " + Quoted("a.pfs")), 0) << version << Err();
        EXPECT_EQ(Out(), expectedList) << version;
        ASSERT_EQ(Run("extract " + Quoted("a.pfs") + " " + Quoted("out")), 0) << version << Err();
        // Extracting reproduces the input tree exactly, including the empty file and the nested
        // folders.
        EXPECT_EQ(Tree(Path("out")), Tree(Path("in"))) << version;
    }

    // The archive stores Shift_JIS names with backslashes; the engine finds entries by them.
    storage::SetPrimaryPackPath("a.pfs");
    // By default the archive stores the name in Shift_JIS with backslashes, so the engine finds it
    // by those bytes.
    EXPECT_EQ(Contents("image\\\x95\x5C.png"), binary);

    // With --charset utf-8 the names are stored as UTF-8.
    ASSERT_EQ(Run("create --charset utf-8 " + Quoted("u.pfs") + " " + Quoted("in")), 0) << Err();
    // The engine must use the same charset as the tool for the UTF-8 name to match.
    storage::SetCharset(CHARSET_UTF8);
    storage::SetPrimaryPackPath("u.pfs");
    EXPECT_EQ(Contents("image\\\xE8\xA1\xA8.png"), binary);

    Put("engine", Concat({Text("\x7f"
                               "ELF"),
                          Bytes(60, 0)}));
    // embed joins engine and a.pfs into game, which must list the same entries.
    ASSERT_EQ(Run("embed " + Quoted("engine") + " " + Quoted("a.pfs") + " " + Quoted("game")), 0)
        << Err();
    ASSERT_EQ(Run("list " + Quoted("game")), 0) << Err();
    EXPECT_EQ(Out(), expectedList);
}

TEST_F(PackToolTest, UsageErrorsAndRefusals) {
    // The entry name is 200 + 1 + 60 = 261 bytes, past pf0's 259-byte limit.
    Put("in/" + std::string(200, 'd') + "/" + std::string(60, 'f'), Text("x"));
    Put("not-an-archive", Text("plain text"));
    // A backslash inside a file name on disk would read as a separator in the archive, so create
    // refuses the folder.
    Put("odd/back\\slash.txt", Text("x"));
    // An 8-byte index claiming one more entry than the limit. The tool's message below prints that
    // count as 1000001.
    Put("crowded.pfs", Concat({Text("pf1"), U32(8), U32(0), U32(MAX_PACK_ENTRIES + 1)}));
    struct Case {
        std::string arguments;
        int status;
        const char* message;  // expected in stdout or stderr
    } cases[] = {
        {"--help", 0, "corvane-pack create"},
        {"", 2, "no command"},
        {"frobnicate", 2, "unknown command"},
        {"create --version pf9 " + Quoted("x.pfs") + " " + Quoted("in"), 2, "unknown version"},
        {"list --charset latin1 " + Quoted("x.pfs"), 2, "unknown charset"},
        {"list --verbose " + Quoted("x.pfs"), 2, "unknown option"},
        {"list", 2, "list needs ARCHIVE"},
        {"list " + Quoted("missing.pfs"), 1, "cannot open"},
        {"list " + Quoted("not-an-archive"), 1, "not a pack archive"},
        {"list " + Quoted("crowded.pfs"), 1, "claims 1000001 entries; an archive holds at most"},
        {"create --version pf0 " + Quoted("x.pfs") + " " + Quoted("in"), 1, "at most 259"},
        {"create " + Quoted("x.pfs") + " " + Quoted("nowhere"), 1, "not a folder"},
        {"create " + Quoted("x.pfs") + " " + Quoted("odd"), 1, "contains a backslash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), c.status) << c.arguments;
        EXPECT_NE((Out() + Err()).find(c.message), std::string::npos)
            << c.arguments << ": " << Out() << Err();
    }
    // Every create here fails, and none may leave a partial archive behind.
    EXPECT_FALSE(fs::exists(Path("x.pfs"))) << "a refused archive is not written";
}

TEST_F(PackToolTest, ExtractKeepsEntriesInsideTheFolder) {
    const std::string unsafe[] = {"..\\escaped.txt", "a\\..\\..\\escaped.txt", "ok.txt"};
    Bytes index = Concat({U32(0), U32(3)});
    // Each entry has offset 0 and size 3, so its data is the file's first three bytes, the magic
    // "pf1". That is why ok.txt ends up holding "pf1".
    for (const std::string& name : unsafe) index = Concat({index, Counted(name), U32(0), U32(3)});
    Put("evil.pfs", Concat({Text("pf1"), U32(std::uint32_t(index.size())), index}));
    // Names that climb out of out/inner are skipped while ok.txt is still extracted; the skips
    // make the exit status 1.
    EXPECT_EQ(Run("extract " + Quoted("evil.pfs") + " " + Quoted("out/inner")), 1);
    EXPECT_NE(Err().find("skipped"), std::string::npos) << Err();
    EXPECT_FALSE(fs::exists(Path("out/escaped.txt")));
    EXPECT_FALSE(fs::exists(Path("escaped.txt")));
    EXPECT_EQ(Slurp(Path("out/inner/ok.txt")), "pf1");
}

TEST_F(PackToolTest, ExtractKeepsExistingFilesTheArchiveAndWhatLinksPointAt) {
    Put("in/keep.txt", Text("new"));
    Put("in/a.pfs", Text("an entry named like the archive"));
    Put("in/sub/x.txt", Text("x"));
    Put("in/link.txt", Text("through"));
    fs::create_directories(Path("out"));
    ASSERT_EQ(Run("create " + Quoted("out/a.pfs") + " " + Quoted("in")), 0) << Err();
    const std::string archive = Slurp(Path("out/a.pfs"));
    Put("out/keep.txt", Text("old"));
    Put("elsewhere/target.txt", Text("target"));
    // out/sub is a link to another folder and out/link.txt a link to a file; neither target may be
    // written through.
    fs::create_directory_symlink(Path("elsewhere"), Path("out/sub"));
    fs::create_symlink(Path("elsewhere/target.txt"), Path("out/link.txt"));
    const auto untouched = [&] {
        EXPECT_EQ(Slurp(Path("out/a.pfs")), archive) << "the archive being read";
        EXPECT_FALSE(fs::exists(Path("elsewhere/x.txt"))) << "written through a linked folder";
        EXPECT_EQ(Slurp(Path("elsewhere/target.txt")), "target") << "written through a link";
        EXPECT_NE(Err().find("out/sub/x.txt not written: a symbolic link"), std::string::npos)
            << Err();
    };

    // Without --force, existing files and links are left alone and each is reported, so the status
    // is 1.
    EXPECT_EQ(Run("extract " + Quoted("out/a.pfs") + " " + Quoted("out")), 1);
    untouched();
    EXPECT_EQ(Slurp(Path("out/keep.txt")), "old");
    EXPECT_TRUE(fs::is_symlink(Path("out/link.txt")));
    EXPECT_NE(Err().find("out/keep.txt not written: the file exists (--force replaces it)"),
              std::string::npos)
        << Err();

    EXPECT_EQ(Run("extract --force " + Quoted("out/a.pfs") + " " + Quoted("out")), 1);
    untouched();
    EXPECT_EQ(Slurp(Path("out/keep.txt")), "new");
    // With --force the link itself is replaced by a regular file, and its target keeps "target".
    EXPECT_FALSE(fs::is_symlink(Path("out/link.txt"))) << "the link itself is replaced";
    EXPECT_EQ(Slurp(Path("out/link.txt")), "through");
    EXPECT_NE(Err().find("out/a.pfs not written: it is the archive being read"), std::string::npos)
        << Err();
    // Files are written through temporary names, and none may remain once extraction ends.
    for (const auto& entry : fs::directory_iterator(Path("out"))) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "a temporary file is left: " << entry.path();
    }
}

}  // namespace
}  // namespace corvane::testing_storage
