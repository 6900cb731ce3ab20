/*
 * Tests the pack archive formats pf0 to pf3 by checking bytes laid out by hand in Golden against
 * both the reader and CPackWriter. On the reading side this covers mounting and listing, archives
 * embedded after an executable, numbered patch files, the pf3 key scrambling, and damaged or
 * oversized indexes. CMemoryFile and CClaimingFile feed ReadPackIndex straight from memory.
 * CClaimingFile also pretends to a larger size and records the largest read asked of it, which
 * shows how much of an index was read before it was refused. ReadThroughSearch resets the storage
 * and mounts one archive as primary, so each case is read through the same name search the engine
 * uses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "storage/File.h"
#include "storage/OsFiles.h"
#include "storage/PackArchive.h"
#include "storage/StorageFixture.h"

namespace corvane::testing_storage {
namespace {

using Entries = std::map<std::string, std::string>;

// Map order sorts the names by their bytes, the same order the writer emits, so Golden(…, SAMPLE)
// can be compared byte for byte with the writer's output.
const Entries SAMPLE = {{"a.txt", "alpha"}, {"dir\\b.txt", "bravo!"}};

// XOR with the key repeated over the block. Because XOR undoes itself, the same call both
// scrambles and unscrambles a pf3 index.
Bytes Scrambled(Bytes block) {
    const Bytes key = KeyFromSetting();
    for (std::size_t i = 0; i < block.size(); ++i) block[i] ^= key[i % key.size()];
    return block;
}

// An archive laid out by hand. pf0 offsets count from `base`, pf1-pf3 offsets from the start of
// the file the archive will sit in at `base`.
Bytes Golden(PACK_VERSION version, const Entries& entries, std::uint32_t base = 0) {
    Bytes data;
    std::vector<std::uint32_t> offsets;
    for (const auto& [name, bytes] : entries) {
        // Offsets are first taken relative to the start of the data region and shifted once the
        // header size is known.
        offsets.push_back(std::uint32_t(data.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    if (version == PACK_VERSION::PF0) {
        Bytes out = Concat({Text("pf0"), U32(std::uint32_t(entries.size()))});
        // The pf0 header is 3 magic bytes plus a 4-byte count; each entry is a 260-byte
        // zero-padded name plus offset and size. For SAMPLE, 7 + 2×268 = 543, so a.txt starts at
        // 543 and dir\b.txt at 548.
        std::uint32_t dataStart = 7 + 268 * std::uint32_t(entries.size());
        std::size_t i = 0;
        for (const auto& [name, bytes] : entries) {
            Bytes field = Text(name);
            field.resize(260, 0);
            out = Concat(
                {out, field, U32(dataStart + offsets[i++]), U32(std::uint32_t(bytes.size()))});
        }
        return Concat({out, data});
    }
    // The index size does not depend on the offsets: lay it out once to learn it.
    auto index = [&](std::uint32_t dataStart) {
        // The index is a zero word and the entry count, then for each entry its counted name,
        // three extra words (16, 0, 0) in pf2 and pf3, and the offset and size.
        Bytes block = Concat({U32(0), U32(std::uint32_t(entries.size()))});
        std::size_t i = 0;
        for (const auto& [name, bytes] : entries) {
            Bytes place = Concat({U32(dataStart + offsets[i++]), U32(std::uint32_t(bytes.size()))});
            if (version == PACK_VERSION::PF1) {
                block = Concat({block, Counted(name), place});
            } else {
                block = Concat({block, Counted(name), U32(16), U32(0), U32(0), place});
            }
        }
        return block;
    };
    // Every field has a fixed width whatever its value, so laying the index out with a zero start
    // measures its real size. The data then begins after the magic, the 4-byte size and the index,
    // shifted by `base`.
    const std::uint32_t indexSize = std::uint32_t(index(0).size());
    Bytes block = index(base + 7 + indexSize);
    // Only the index block is scrambled; the magic, the index size and the data stay plain.
    if (version == PACK_VERSION::PF3) block = Scrambled(block);
    const char* magic = version == PACK_VERSION::PF1   ? "pf1"
                        : version == PACK_VERSION::PF2 ? "pf2"
                                                       : "pf3";
    return Concat({Text(magic), U32(indexSize), block, data});
}

// The start of an executable: "MZ", zeros, and the base field at offset 28.
Bytes Executable(std::uint32_t field28, std::size_t size = 64) {
    Bytes exe(size, 0);
    exe[0] = 'M';
    exe[1] = 'Z';
    Bytes field = U32(field28);
    // The 32-bit value at offset 28 is where an embedded archive's start can be recorded.
    std::copy(field.begin(), field.end(), exe.begin() + 28);
    return exe;
}

// Archive bytes held in memory, read like an OS file.
class CMemoryFile : public IOsReadFile {
public:
    explicit CMemoryFile(Bytes bytes) : m_bytes(std::move(bytes)) {}
    std::size_t ReadAt(std::int64_t position, void* buffer, std::size_t count) override {
        // Reads at a negative position or at or past the end return 0, and reads near the end are
        // shortened to the bytes that remain.
        if (position < 0 || std::size_t(position) >= m_bytes.size()) return 0;
        count = std::min(count, m_bytes.size() - std::size_t(position));
        std::memcpy(buffer, m_bytes.data() + position, count);
        return count;
    }
    std::int64_t Size() override { return std::int64_t(m_bytes.size()); }

private:
    Bytes m_bytes;
};

struct VersionCase {
    const char* name;
    PACK_VERSION version;
};
const VersionCase VERSIONS[] = {{"pf0", PACK_VERSION::PF0},
                                {"pf1", PACK_VERSION::PF1},
                                {"pf2", PACK_VERSION::PF2},
                                {"pf3", PACK_VERSION::PF3}};

class PackArchiveTest : public StorageTest {
protected:
    // The entries of `archive` through the engine's search, with `archive` as the primary pack.
    Entries ReadThroughSearch(const std::string& archive, const Entries& expectedNames) {
        // A reset forgets earlier mounts, so an archive rewritten under the same name is read
        // again.
        storage::Reset();
        storage::SetPrimaryPackPath(archive);
        Entries found;
        for (const auto& [name, bytes] : expectedNames) found[name] = Contents(name);
        return found;
    }
};

TEST_F(PackArchiveTest, HandBuiltArchivesOfEveryVersionMount) {
    for (const VersionCase& c : VERSIONS) {
        Put("root.pfs", Golden(c.version, SAMPLE));
        EXPECT_EQ(ReadThroughSearch("root.pfs", SAMPLE), SAMPLE) << c.name;
        std::vector<std::string> names;
        // ListEntries returns false on success and lists names in index order.
        EXPECT_FALSE(CPackFile::ListEntries("root.pfs", names)) << c.name;
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "dir\\b.txt"})) << c.name;
    }
}

TEST_F(PackArchiveTest, WriterProducesTheHandBuiltBytes) {
    for (const VersionCase& c : VERSIONS) {
        CPackWriter writer(c.version);
        // Added out of order: the writer sorts by name bytes.
        writer.Add("dir\\b.txt", Text("bravo!"));
        writer.Add("a.txt", Text("alpha"));
        std::string error;
        const std::string path = (m_folder / "written.pfs").string();
        // Each version writes to the same path, so the file read back is always this iteration's.
        ASSERT_FALSE(writer.Write(path, error)) << c.name << ": " << error;
        std::ifstream in(path, std::ios::binary);
        Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The writer must match the hand-built layout byte for byte, offsets and pf3 scrambling
        // included.
        EXPECT_EQ(written, Golden(c.version, SAMPLE)) << c.name;
    }
}

TEST_F(PackArchiveTest, ArchivesEmbeddedInExecutablesMount) {
    // 64 is the default size of Executable, so the archive starts right after it.
    const std::uint32_t base = 64;
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"pf0, base in the header field",
         Concat({Executable(base), Golden(PACK_VERSION::PF0, SAMPLE)})},
        {"pf0, base in the trailer",
         Concat({Executable(0), Golden(PACK_VERSION::PF0, SAMPLE), U32(base)})},
        {"pf2, base in the trailer",
         Concat({Executable(0), Golden(PACK_VERSION::PF2, SAMPLE, base), U32(base)})},
        {"pf3, base in the header field",
         Concat({Executable(base), Golden(PACK_VERSION::PF3, SAMPLE, base)})},
    };
    for (const Case& c : cases) {
        Put("game.exe", c.file);
        EXPECT_EQ(ReadThroughSearch("game.exe", SAMPLE), SAMPLE) << c.what;
    }
}

TEST_F(PackArchiveTest, WriterEmbedsIntoExecutables) {
    struct Case {
        const char* what;
        Bytes executable;
        PACK_VERSION version;
    } cases[] = {
        {"MZ, pf0", Executable(0, 100), PACK_VERSION::PF0},
        {"MZ, pf3", Executable(0, 100), PACK_VERSION::PF3},
        {"ELF, pf1",
         Concat({Text("\x7f"
                      "ELF"),
                 Bytes(50, 7)}),
         PACK_VERSION::PF1},
    };
    for (const Case& c : cases) {
        const std::string exe = Put("engine", c.executable);
        CPackWriter writer(c.version);
        for (const auto& [name, bytes] : SAMPLE) writer.Add(name, Text(bytes));
        std::string error;
        // The third argument names an executable to prefix to the archive; the ELF case has no MZ
        // header field to record a base in.
        ASSERT_FALSE(writer.Write((m_folder / "game").string(), error, exe)) << c.what << error;
        EXPECT_EQ(ReadThroughSearch("game", SAMPLE), SAMPLE) << c.what;
    }

    // Field 28 already holds a nonzero value, so the writer refuses to embed and names that offset
    // in its message.
    Put("busy.exe", Executable(1234));
    CPackWriter writer(PACK_VERSION::PF2);
    std::string error;
    EXPECT_TRUE(writer.Write((m_folder / "out").string(), error, (m_folder / "busy.exe").string()));
    EXPECT_NE(error.find("offset 28"), std::string::npos) << error;
}

TEST_F(PackArchiveTest, LaterPatchesOverrideAndGapsDoNotStopTheScan) {
    // Patches are root.pfs.NNN files, each overriding earlier ones entry by entry.
    Put("root.pfs", Golden(PACK_VERSION::PF2, {{"a.txt", "main"}, {"b.txt", "base"}}));
    Put("root.pfs.000", Golden(PACK_VERSION::PF1, {{"a.txt", "patch 0"}, {"c.txt", "new"}}));
    // No .001; .002 is found whatever its letter case.
    Put("ROOT.PFS.002", Golden(PACK_VERSION::PF0, {{"c.txt", "patch 2"}}));
    Put("root.pfs.003", Golden(PACK_VERSION::PF2, {{"a.txt", "patch 3"}}));
    // A patch's own patches are never looked for.
    Put("root.pfs.003.000", Golden(PACK_VERSION::PF2, {{"a.txt", "ignored"}}));
    storage::SetPrimaryPackPath("root.pfs");

    CCorvanePackFile file;
    ASSERT_FALSE(file.Open("a.txt"));
    // a.txt appears in root, in .000 and in .003; the highest patch number wins, even though the
    // scan had to skip the missing .001.
    EXPECT_EQ(file.GetArchivePath(), "root.pfs.003");
    EXPECT_EQ(ReadAll(file), "patch 3");
    EXPECT_EQ(Contents("b.txt"), "base");
    // c.txt is added by .000 and replaced by .002, while b.txt appears in no patch and still comes
    // from root.pfs.
    EXPECT_EQ(Contents("c.txt"), "patch 2");
    std::vector<std::string> names;
    EXPECT_FALSE(CPackFile::ListEntries("root.pfs", names));
    // Listing the primary name merges the base and its patches, giving each name once, in sorted
    // order.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(PackArchiveTest, Pf3IndexIsUnscrambledWithTheKeyRepeatedEveryTwentyBytes) {
    const std::string name = "image\\bg1.png";
    const std::string data = "PNGDATA";
    // The index is 8 bytes, plus 17 for the counted 13-character name, plus five words: 8 + 17 +
    // 20 = 45. The data therefore starts at 7 + 45 = 52.
    const Bytes plain = Concat({U32(0), U32(1), Counted(name), U32(16), U32(0), U32(0), U32(7 + 45),
                                U32(std::uint32_t(data.size()))});
    ASSERT_EQ(plain.size(), 45u);
    Bytes scrambled = plain;
    const Bytes key = KeyFromSetting();
    ASSERT_EQ(key.size(), 20u);
    for (std::size_t i = 0; i < 45; ++i)
        scrambled[i] = plain[i] ^ key[i < 20 ? i : i < 40 ? i - 20 : i - 40];
    Put("root.pfs", Concat({Text("pf3"), U32(45), scrambled, Text(data)}));
    storage::SetPrimaryPackPath("root.pfs");
    EXPECT_EQ(Contents("image/bg1.png"), data);
}

TEST_F(PackArchiveTest, ARepeatedNameKeepsTheLastEntry) {
    // Each entry is a counted one-letter name (5 bytes) plus offset and size, 13 bytes in all. The
    // data starts at 7 + 47 = 54, so offsets 54, 55 and 56 point at "A", "B" and "C".
    const Bytes index = Concat({U32(0), U32(3), Counted("x"), U32(41 + 13), U32(1), Counted("x"),
                                U32(42 + 13), U32(1), Counted("a"), U32(43 + 13), U32(1)});
    ASSERT_EQ(index.size(), 8u + 3 * 13);
    Put("root.pfs", Concat({Text("pf1"), U32(std::uint32_t(index.size())), index, Text("ABC")}));
    storage::SetPrimaryPackPath("root.pfs");
    // The second "x" entry replaces the first, so "x" reads "B".
    EXPECT_EQ(Contents("x"), "B");
    EXPECT_EQ(Contents("a"), "C");
}

TEST_F(PackArchiveTest, DamagedArchivesFailCleanly) {
    const Bytes pf0Entry = [] {
        Bytes field = Text("one");
        field.resize(260, 0);
        // The offset 7 + 268 points right after a single table entry, where the two data bytes
        // "xy" lie.
        return Concat({field, U32(7 + 268), U32(2)});
    }();
    struct Case {
        const char* what;
        Bytes file;
        bool mountFails;
        std::vector<std::string> names;
    } cases[] = {
        {"pf1 indexSize 0xFFFFFFFF",
         Concat({Text("pf1"), U32(0xFFFFFFFFu), U32(0), U32(0)}),
         true,
         {}},
        {"pf3 indexSize 0xFFFFFFFF",
         Concat({Text("pf3"), U32(0xFFFFFFFFu), Bytes(30, 1)}),
         true,
         {}},
        {"pf0 count past the table keeps the entries read",
         Concat({Text("pf0"), U32(5), pf0Entry, Text("xy")}),
         true,
         {"one"}},
        {"entries whose data lies outside the file are dropped",
         Concat({Text("pf1"), U32(53), U32(0), U32(3), Counted("in"), U32(60), U32(1),
                 Counted("past"), U32(60), U32(2), Counted("neg"), U32(0xFFFFFFF0u), U32(4),
                 Text("z")}),
         false,
         {"in"}},
        {"count larger than the index",
         Concat({Text("pf2"), U32(8), U32(0), U32(MAX_PACK_ENTRIES)}),
         false,
         {}},
        {"unknown magic", Text("PK\x03\x04 zip"), true, {}},
        {"empty file", Bytes{}, true, {}},
        {"MZ base past the end", Executable(5000), true, {}},
        {"MZ too short for its header", Text("MZ"), true, {}},
    };
    for (const Case& c : cases) {
        storage::Reset();
        Put("bad.pfs", c.file);
        // Mount returns true when it fails; a failed mount can still keep the entries read before
        // the damage.
        EXPECT_EQ(CPackFile::Mount("bad.pfs", false), c.mountFails) << c.what;
        std::vector<std::string> names;
        CPackFile::ListEntries("bad.pfs", names);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

// A file claiming a size it does not have; reads past its bytes give zeros.
// It remembers the largest read asked of it.
class CClaimingFile : public CMemoryFile {
public:
    CClaimingFile(Bytes bytes, std::int64_t size)
        : CMemoryFile(std::move(bytes)), m_bytes(CMemoryFile::Size()), m_size(size) {}
    std::size_t ReadAt(std::int64_t position, void* buffer, std::size_t count) override {
        largestRead = std::max(largestRead, count);
        if (position < 0 || position >= m_size) return 0;
        count = std::min<std::size_t>(count, std::size_t(m_size - position));
        std::memset(buffer, 0, count);
        // Bytes past the real data read as zeros, so a huge claimed index never needs the memory
        // to back it.
        if (position < m_bytes) CMemoryFile::ReadAt(position, buffer, count);
        return count;
    }
    std::int64_t Size() override { return m_size; }
    std::size_t largestRead = 0;

private:
    std::int64_t m_bytes;
    std::int64_t m_size;
};

// An index is read whole before the first frame, so one claiming more entries or bytes than
// any game needs is refused before a single entry is read, and the reason is told.
TEST_F(PackArchiveTest, IndexesPastTheLimitsAreRefusedBeforeTheirEntries) {
    const std::uint32_t tooMany = MAX_PACK_ENTRIES + 1;
    // One pf2 entry of 29 bytes: the counted "a.txt" (9 bytes) plus five words, with offset 0 and
    // size 1.
    const Bytes entry = Concat({Counted("a.txt"), U32(16), U32(0), U32(0), U32(0), U32(1)});
    struct Case {
        const char* what;
        Bytes file;
        std::int64_t claimedSize;  // 0: the bytes' own size
        CPackIndexProblem::KIND kind;
        std::int64_t claimed;
    } cases[] = {
        {"pf0 count", Concat({Text("pf0"), U32(tooMany), Bytes(268, 1)}), 0,
         CPackIndexProblem::TOO_MANY_ENTRIES, tooMany},
        {"pf2 count of 8 M in an index of 192 MB, mostly not there",
         Concat({Text("pf2"), U32(24u << 23), U32(0), U32(8u << 20), entry}), 7 + (24 << 23),
         CPackIndexProblem::TOO_MANY_ENTRIES, 8 << 20},
        {"pf3 count",
         Concat({Text("pf3"), U32(37), Scrambled(Concat({U32(0), U32(tooMany), entry}))}), 0,
         CPackIndexProblem::TOO_MANY_ENTRIES, tooMany},
        {"pf1 index size", Concat({Text("pf1"), U32(std::uint32_t(MAX_PACK_INDEX_BYTES + 1))}),
         MAX_PACK_INDEX_BYTES * 2, CPackIndexProblem::INDEX_TOO_LARGE, MAX_PACK_INDEX_BYTES + 1},
        {"pf2 at the most entries",
         Concat({Text("pf2"), U32(37), U32(0), U32(MAX_PACK_ENTRIES), entry}), 0,
         CPackIndexProblem::NONE, 0},
    };
    for (const Case& c : cases) {
        CClaimingFile file(c.file, c.claimedSize ? c.claimedSize : std::int64_t(c.file.size()));
        CPackIndex entries;
        CPackIndexProblem problem;
        // ReadPackIndex returns true when it refuses and reports the kind and the claimed number
        // through `problem`.
        EXPECT_EQ(ReadPackIndex(file, "big.pfs", entries, nullptr, &problem),
                  c.kind != CPackIndexProblem::NONE)
            << c.what;
        EXPECT_EQ(problem.kind, c.kind) << c.what;
        EXPECT_EQ(problem.claimed, c.claimed) << c.what;
        EXPECT_EQ(entries.empty(), c.kind != CPackIndexProblem::NONE) << c.what;
        if (c.kind != CPackIndexProblem::NONE) {
            // Refusal must come from the header fields alone; a read larger than 4096 bytes would
            // mean the index body was fetched.
            EXPECT_LE(file.largestRead, 4096u) << c.what << ": read more than the index's start";
        }
    }

    // Mounting tells the storage's message sink, once.
    std::vector<std::string> lines;
    storage::SetMessageSink([&](const std::string& line) { lines.push_back(line); });
    Put("big.pfs", Concat({Text("pf2"), U32(37), U32(0), U32(8u << 20), entry}));
    storage::SetPrimaryPackPath("big.pfs");
    // Two lookups hit the same refused archive, and the sink must still receive only one line.
    EXPECT_EQ(Contents("a.txt"), "<missing>");
    EXPECT_EQ(Contents("b.txt"), "<missing>");
    storage::SetMessageSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("big.pfs"), std::string::npos) << lines[0];
    // 8388608 is 8 << 20, the entry count the index claims.
    EXPECT_NE(lines[0].find("8388608"), std::string::npos) << lines[0];
}

TEST_F(PackArchiveTest, AFileThatIsNoArchiveStaysMountedEmptyAndAFolderIsNoArchive) {
    Put("root.pfs", Text("not an archive at all"));
    // Mount reports failure here, but the name stays mounted with no entries.
    EXPECT_TRUE(CPackFile::Mount("root.pfs", false));
    // Replaced by a good archive, it is not read again until the storage reset.
    Put("root.pfs", Golden(PACK_VERSION::PF1, SAMPLE));
    // The second Mount succeeds without rereading the file, so the good archive's entries stay
    // hidden until storage::Reset.
    EXPECT_FALSE(CPackFile::Mount("root.pfs", false));
    storage::SetPrimaryPackPath("root.pfs");
    EXPECT_EQ(Contents("a.txt"), "<missing>");
    storage::Reset();
    EXPECT_EQ(Contents("a.txt"), "alpha");

    std::filesystem::create_directories(m_folder / "folder.pfs");
    // A folder with an archive-like name fails to mount and cannot be listed.
    EXPECT_TRUE(CPackFile::Mount("folder.pfs", false));
    std::vector<std::string> names;
    EXPECT_TRUE(CPackFile::ListEntries("folder.pfs", names));
}

TEST_F(PackArchiveTest, ArchivesCutAtEveryLengthReadWithinTheFile) {
    const Bytes archives[] = {
        Golden(PACK_VERSION::PF0, SAMPLE),
        Golden(PACK_VERSION::PF3, SAMPLE),
        Concat({Executable(0), Golden(PACK_VERSION::PF2, SAMPLE, 64), U32(64)}),
    };
    for (const Bytes& full : archives) {
        // Every prefix length, from empty to whole, is read. Any entry that survives must be one
        // of SAMPLE's and must end within the cut bytes.
        for (std::size_t length = 0; length <= full.size(); ++length) {
            CMemoryFile file(Bytes(full.begin(), full.begin() + length));
            CPackIndex entries;
            ReadPackIndex(file, "cut.pfs", entries);
            for (const auto& [name, header] : entries) {
                EXPECT_TRUE(SAMPLE.count(name)) << "cut at " << length;
                EXPECT_LE(std::size_t(header.offset) + header.size, length) << "cut at " << length;
            }
        }
    }
}

TEST_F(PackArchiveTest, WriterRefusesWhatTheFormatCannotHold) {
    struct Case {
        const char* what;
        PACK_VERSION version;
        std::vector<std::pair<std::string, std::int64_t>> entries;
        const char* message;  // empty: accepted
    } cases[] = {
        {"pf0 name of 259 bytes", PACK_VERSION::PF0, {{std::string(259, 'n'), 1}}, ""},
        {"pf0 name of 260 bytes", PACK_VERSION::PF0, {{std::string(260, 'n'), 1}}, "at most 259"},
        {"long name in pf1", PACK_VERSION::PF1, {{std::string(300, 'n'), 1}}, ""},
        {"over 2 GiB", PACK_VERSION::PF3, {{"a", 0x7FFFFFF0}, {"b", 0x100}}, "2 GiB"},
        {"a name twice", PACK_VERSION::PF2, {{"a", 1}, {"a", 1}}, "two entries"},
    };
    // The source holds one byte, while AddFromFile claims larger sizes, so the limits are checked
    // on the declared sizes.
    const std::string source = Put("source.bin", Bytes(1, 'x'));
    for (const Case& c : cases) {
        CPackWriter writer(c.version);
        for (const auto& [name, size] : c.entries) writer.AddFromFile(name, source, 0, size);
        std::string error;
        const bool failed = writer.Write((m_folder / "out.pfs").string(), error);
        // An empty expected message means the write must succeed. find("") then returns 0, so the
        // second check passes too.
        EXPECT_EQ(failed, *c.message != 0) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace
}  // namespace corvane::testing_storage
