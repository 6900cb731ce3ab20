/*
 * Checks how the storage layer resolves names to loose files in the data folder, to entries of
 * pack archives, and to files under the save folder, and how CCorvanePackFile reads one archive
 * entry. Each test lays out files under the fixture's m_folder with Put or PutArchive, sets the
 * storage up through SetPrimaryPackPath, SetSaveFolder, SetDataFolder or Reset, and then opens
 * names with CCorvanePackFile or the fixture's Contents helper. The tests expect "<missing>" from
 * Contents whenever nothing resolves. Open and Write return false on success, which is why the
 * success paths use ASSERT_FALSE. Archive lookups are remembered between calls, so a test that
 * adds or replaces archives calls storage::Reset before it expects to see the new contents.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/Charset.h"
#include "storage/File.h"
#include "storage/PackArchive.h"
#include "storage/StorageFixture.h"

namespace corvane::testing_storage {
namespace {

class FileTest : public StorageTest {
protected:
    // Writes a pf2 archive at `relative` holding `entries`.
    void PutArchive(const std::string& relative,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
        // An archive can sit in a subfolder, as voice/ch1.pfs does, so its parent folders are
        // created before the writer runs.
        std::filesystem::create_directories((m_folder / relative).parent_path());
        CPackWriter writer(PACK_VERSION::PF2);
        for (const auto& [name, bytes] : entries) writer.Add(name, Text(bytes));
        std::string error;
        // Write reports failure by returning true and filling `error`, so the message is printed
        // only when writing fails.
        ASSERT_FALSE(writer.Write((m_folder / relative).string(), error)) << error;
    }
};

TEST_F(FileTest, LooseFilesOpenWhateverTheSeparatorsAndLetterCase) {
    Put("image/bg01.png", Text("loose"));
    PutArchive("root.pfs", {{"image\\bg01.png", "packed"}, {"image\\bg02.png", "second"}});
    // The primary pack is named relative to the data folder, like the loose files.
    storage::SetPrimaryPackPath("root.pfs");
    for (const char* name :
         {"image/bg01.png", "image\\bg01.png", "IMAGE\\BG01.PNG", "Image/Bg01.Png"}) {
        CCorvanePackFile file;
        ASSERT_FALSE(file.Open(name)) << name;
        // An empty archive path shows that the file came from disk and not from root.pfs, even
        // though root.pfs holds an entry with the same name.
        EXPECT_EQ(file.GetArchivePath(), "") << name;
        EXPECT_EQ(ReadAll(file), "loose") << "a loose file wins over the pack: " << name;
    }
    // Entry names in archives keep their case.
    EXPECT_EQ(Contents("image/bg02.png"), "second");
    // The archive holds image\bg02.png, and no loose file exists, so this spelling fails because
    // entry lookup does not fold case.
    EXPECT_EQ(Contents("IMAGE\\BG02.PNG"), "<missing>");
}

// A name can resolve through an archive named after one of its leading path parts. For
// voice\ch1\001.ogg, that is voice.pfs holding ch1\001.ogg, voice/ch1.pfs holding 001.ogg, or a
// file named plain voice.
TEST_F(FileTest, ArchivesNamedByPathPrefixes) {
    struct Case {
        const char* what;
        const char* archive;
        const char* entry;
    } cases[] = {
        {"voice.pfs", "voice.pfs", "ch1\\001.ogg"},
        {"voice\\ch1.pfs", "voice/ch1.pfs", "001.ogg"},
        {"an archive named without extension", "voice", "ch1\\001.ogg"},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty data folder and a fresh storage, so an archive mounted by
        // an earlier case cannot answer for this one.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        storage::Reset();
        PutArchive(c.archive, {{c.entry, c.what}});
        CCorvanePackFile file;
        ASSERT_FALSE(file.Open("voice\\ch1\\001.ogg")) << c.what;
        EXPECT_EQ(ReadAll(file), c.what);
        // GetName returns the name as it was asked for, not the shorter entry name stored inside
        // the prefix archive.
        EXPECT_EQ(file.GetName(), "voice\\ch1\\001.ogg") << c.what;
        // Found again among the mounted archives.
        EXPECT_EQ(Contents("voice/ch1/001.ogg"), c.what);
    }

    // The shorter prefix is tried first.
    std::filesystem::remove_all(m_folder);
    storage::Reset();
    PutArchive("voice.pfs", {{"ch1\\001.ogg", "outer"}});
    PutArchive("voice/ch1.pfs", {{"001.ogg", "inner"}});
    // Both archives can answer this name. voice.pfs has the shorter prefix, so it is consulted
    // first and "outer" wins.
    EXPECT_EQ(Contents("voice\\ch1\\001.ogg"), "outer");
}

TEST_F(FileTest, ShiftJisNamesWithBackslashTrailBytesResolve) {
    // 表 is 0x95 0x5C in Shift_JIS: its second byte is no separator.
    const std::string sjisName = "image\\\x95\x5C.png";
    // The loose file is stored under the same character spelled in UTF-8, so a Shift_JIS lookup
    // has to convert the name before it compares against the disk listing.
    Put("image/\xE8\xA1\xA8.png", Text("utf8 on disk"));
    EXPECT_EQ(Contents(sjisName), "utf8 on disk");

    std::filesystem::remove_all(m_folder / "image");
    storage::Reset();
    // After the loose file is removed and the storage reset, only image.pfs can answer. Its entry
    // name keeps the raw Shift_JIS bytes, including the 0x5C trail byte.
    PutArchive("image.pfs", {{"\x95\x5C.png", "in prefix archive"}});
    EXPECT_EQ(Contents(sjisName), "in prefix archive");

    CFileName path(sjisName);
    EXPECT_EQ(path.Directory(), "image");
    // The two bytes form one character, so the 0x5C does not split off a directory and the base
    // name stays whole.
    EXPECT_EQ(CFileName("\x95\x5C").Directory(), "");
    EXPECT_EQ(CFileName("\x95\x5C").BaseNameWithoutExtension(), "\x95\x5C");
}

TEST_F(FileTest, CaseFoldingLeavesShiftJisTrailingBytesAlone) {
    // ア is 0x83 0x41: its trailing byte is 'A' but no letter. 0xFF makes the name unconvertible
    // to UTF-8, so matching happens on the Shift_JIS bytes themselves.
    Put("\x83\x41\xFF.txt", Text("raw"));
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"\x83\x41\xFF.txt", "raw"},
        {"\x83\x41\xFF.TXT", "raw"},
        {"\x83\x61\xFF.txt", "<missing>"},  // another character, not ア in lower case
    };
    // The upper-case extension still matches, but changing the trail byte 0x41 to 0x61 names a
    // different character and finds nothing.
    for (const Case& c : cases) EXPECT_EQ(Contents(c.name), c.expected) << c.name;
}

TEST_F(FileTest, NewLooseFilesAreFoundAtOnceButArchivesNeedAReset) {
    // An early miss for a loose name does not hide a file created afterwards.
    EXPECT_EQ(Contents("data\\later.txt"), "<missing>");
    Put("Data/Later.TXT", Text("now here"));
    EXPECT_EQ(Contents("data\\later.txt"), "now here") << "listing refreshed after the change";

    EXPECT_EQ(Contents("bgm\\title.ogg"), "<missing>");
    PutArchive("bgm.pfs", {{"title.ogg", "music"}});
    // A miss for an archive-backed name is remembered even after bgm.pfs appears. Only
    // storage::Reset clears that memory.
    EXPECT_EQ(Contents("bgm\\title.ogg"), "<missing>") << "remembered as missing";
    storage::Reset();
    EXPECT_EQ(Contents("bgm\\title.ogg"), "music");
}

TEST_F(FileTest, NamesOutsideTheDataFolderAreRefused) {
    Put("inside.txt", Text("in"));
    const std::string outside = (m_folder.parent_path() / "outside.txt").string();
    std::ofstream(outside) << "out";
    // Each relative name here climbs above the data folder, and the empty name is refused too.
    for (const char* name : {"..\\outside.txt", "../outside.txt", "sub\\..\\..\\outside.txt", ""}) {
        EXPECT_EQ(Contents(name), "<missing>") << name;
    }
    // An absolute path to an existing file outside the data folder is refused as well.
    EXPECT_EQ(Contents(outside), "<missing>");
    // A "." component stays inside the folder and is accepted.
    EXPECT_EQ(Contents(".\\inside.txt"), "in");
    // The plain file class opens OS paths, absolute ones included.
    CFile plain;
    ASSERT_FALSE(plain.Open(outside));
    EXPECT_EQ(ReadAll(plain), "out");
}

TEST_F(FileTest, AbsoluteNamesOpenOnlyInsideTheSaveFolder) {
    // The save folder is a sibling of the data folder, so paths into it are absolute and lie
    // outside m_folder.
    const std::filesystem::path save = m_folder.parent_path() / "FileTestSave";
    std::filesystem::create_directories(save / "sub");
    std::ofstream(save / "sub" / "thumb.png") << "picture";
    std::ofstream(m_folder.parent_path() / "beside.txt") << "beside";
    storage::SetSaveFolder(save.string());
    const std::string folder = save.string();
    EXPECT_EQ(Contents(folder + "/sub/thumb.png"), "picture");
    // The cases are: climbing out of the save folder with "..", the save folder itself, a sibling
    // whose name only begins with the save folder's path, and a file beside the data folder.
    for (const std::string& name :
         {folder + "/sub/../../beside.txt", folder + "/", folder + "Other/x",
          m_folder.parent_path().string() + "/beside.txt"}) {
        EXPECT_EQ(Contents(name), "<missing>") << name;
    }
    // Clearing the save folder withdraws absolute access to it again.
    storage::SetSaveFolder("");
    EXPECT_EQ(Contents(folder + "/sub/thumb.png"), "<missing>");
}

TEST_F(FileTest, EntryAccessStaysInsideTheEntry) {
    PutArchive("root.pfs", {{"a.bin", "0123456789"}, {"b.bin", "ABCDEFGHIJ"}});
    storage::SetPrimaryPackPath("root.pfs");
    CCorvanePackFile file;
    ASSERT_FALSE(file.Open("b.bin"));
    // Tell and Size count within b.bin alone, although its bytes follow a.bin's inside the
    // archive.
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.Size(), 10);

    // Origins 0, 1 and 2 are start, current and end. A refused seek returns -1 and leaves the
    // position unchanged. Trace: 4→4, +3→7, +4 would reach 11 past size 10 and is refused, -8
    // would reach -1 and is refused, end-2→8, end+1 and start-1 are refused, 10 (exactly the size)
    // is allowed, and origin 5 is unknown.
    struct Step {
        std::int64_t offset;
        int origin;
        int result;
        std::int64_t position;  // Tell afterwards
    } steps[] = {
        {4, 0, 0, 4},  {3, 1, 0, 7},   {4, 1, -1, 7},  {-8, 1, -1, 7}, {-2, 2, 0, 8},
        {1, 2, -1, 8}, {-1, 0, -1, 8}, {10, 0, 0, 10}, {0, 0, 0, 0},   {0, 5, -1, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(file.Seek(s.offset, s.origin), s.result) << s.offset << " from " << s.origin;
        EXPECT_EQ(file.Tell(), s.position) << s.offset << " from " << s.origin;
    }
    char buffer[32] = {};
    ASSERT_EQ(file.Seek(7, 0), 0);
    // From position 7 only three of the ten bytes remain, so the 32-byte read returns 3, and the
    // next read returns 0.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u) << "a read stops at the entry's end";
    EXPECT_EQ(std::string(buffer, 3), "HIJ");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);

    // A clone with state reads the same entry with its own position.
    ASSERT_EQ(file.Seek(2, 0), 0);
    // Clone(true) carries over the position, 2, and then moves independently: reading two bytes
    // through the clone leaves the original at 2. Clone(false) gives an unopened file whose Tell
    // is -1.
    std::shared_ptr<CFile> clone = file.Clone(true);
    EXPECT_EQ(clone->Tell(), 2);
    EXPECT_EQ(clone->Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "CD");
    EXPECT_EQ(file.Tell(), 2);
    EXPECT_EQ(file.Clone(false)->Tell(), -1);
    EXPECT_NE(std::dynamic_pointer_cast<CCorvanePackFile>(clone), nullptr);

    // The first Close succeeds and the second reports -1. After closing, reads return nothing,
    // Tell is -1 and the name is cleared.
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Close(), -1);
    EXPECT_EQ(file.Read(buffer, 1), 0u);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.GetName(), "");
}

TEST_F(FileTest, SmallReadsThroughTheBufferMatchOneLargeRead) {
    std::string content;
    // 50000 bytes cycling through 23 letters. A short pad.bin comes first, so big.bin does not
    // start at the beginning of the archive's data.
    for (int i = 0; i < 50000; ++i) content += char('a' + i % 23);
    PutArchive("root.pfs", {{"pad.bin", "xyz"}, {"big.bin", content}});
    storage::SetPrimaryPackPath("root.pfs");
    CCorvanePackFile file;
    ASSERT_FALSE(file.Open("big.bin"));
    std::string pieces;
    char buffer[97];
    while (std::size_t got = file.Read(buffer, sizeof buffer)) pieces.append(buffer, got);
    EXPECT_EQ(pieces, content);
}

TEST_F(FileTest, FileNameParts) {
    struct Case {
        const char* path;
        const char* directory;
        const char* directoryWithSeparator;
        const char* baseName;
        const char* withoutExtension;
    } cases[] = {
        {"image\\bg\\01.png", "image\\bg", "image\\bg\\", "01", "image\\bg\\01"},
        {"bg01.png", "", "", "bg01", "bg01"},
        {"dir.v2\\file", "dir.v2", "dir.v2\\", "file", "dir.v2\\file"},
        {"a\\b.tar.gz", "a", "a\\", "b.tar", "a\\b.tar"},
        {"a\\", "a", "a\\", "", "a\\"},
    };
    for (const Case& c : cases) {
        CFileName name(c.path);
        EXPECT_EQ(name.Directory(), c.directory) << c.path;
        EXPECT_EQ(name.DirectoryWithSeparator(), c.directoryWithSeparator) << c.path;
        EXPECT_EQ(name.BaseNameWithoutExtension(), c.baseName) << c.path;
        EXPECT_EQ(name.PathWithoutExtension(), c.withoutExtension) << c.path;
    }
}

TEST_F(FileTest, HeaderSerialisesAsPathOffsetAndSize) {
    CPackFile::CHeader header;
    header.archivePath = "r.pfs";
    header.offset = 0x10;
    header.size = 3;
    CSerializer writer;
    header.Serialize(writer);
    const Bytes payload = writer.Finish();
    // The header is written as a leading zero word, the counted archive path, then offset and size
    // as 32-bit values.
    EXPECT_EQ(payload, Concat({U32(0), Counted("r.pfs"), U32(0x10), U32(3)}));
    CSerializer reader;
    reader.Open(payload);
    CPackFile::CHeader copy;
    copy.Deserialize(reader);
    EXPECT_EQ(copy.archivePath, "r.pfs");
    EXPECT_EQ(copy.offset, 0x10);
    EXPECT_EQ(copy.size, 3);
}

TEST_F(FileTest, FactoriesMakeTheirFileClasses) {
    // CFileFactory makes a plain file that is not a CPackFile, while the Corvane factory makes the
    // pack-aware class.
    EXPECT_EQ(std::dynamic_pointer_cast<CPackFile>(CFileFactory().Create()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CCorvanePackFile>(CCorvanePackFileFactory().Create()),
              nullptr);
}

TEST_F(FileTest, NothingResolvesWithoutADataFolder) {
    Put("x.txt", Text("x"));
    // With the data folder cleared, even a file that exists resolves to nothing.
    storage::SetDataFolder("");
    EXPECT_EQ(Contents("x.txt"), "<missing>");
}

}  // namespace
}  // namespace corvane::testing_storage
