// Read-only file objects. Every data file of a game is opened by name through CCorvanePackFile,
// which finds it as a loose file in the data folder, in the primary pack archive (with its
// patches) or in an archive named by a prefix of the path. Names use `\` inside the engine and
// are in the game's script character set. Reads and seeks never leave the opened entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "save/Serializer.h"

namespace corvane {

// A plain OS file, opened for binary reading by a name relative to the data folder.
class CFile {
public:
    CFile();
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // A new object of the same class; with state it refers to the same open file or entry.
    virtual std::shared_ptr<CFile> Clone(bool withState) const;
    // Closes any open file, then opens `path`. Returns true on failure (the object stays closed).
    virtual bool Open(const std::string& path);
    // Returns the number of bytes read (0 when not open).
    virtual std::size_t Read(void* buffer, std::size_t count);
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    // Returns 0 on success, -1 when not open or when the target lies outside the file.
    virtual int Seek(std::int64_t offset, int origin);
    // Position, -1 when not open.
    virtual std::int64_t Tell();
    // Total size in bytes (the position is unchanged), -1 on error.
    virtual std::int64_t Size();
    // Closes and clears the name; -1 when not open.
    virtual int Close();
    virtual const std::string& GetName() const { return m_name; }

    // Reads the whole file from its start into `bytes`. Returns true on failure.
    bool ReadAll(std::vector<std::uint8_t>& bytes);

protected:
    struct CHandle;  // the shared OS handle
    // Reads at an absolute position of the OS file; small reads go through a buffer.
    std::size_t ReadAt(std::int64_t position, void* buffer, std::size_t count);
    // Takes the open file, name and position of `source` (for Clone with state).
    void CopyStateFrom(const CFile& source);

    std::shared_ptr<CHandle> m_handle;
    std::string m_name;
    std::int64_t m_position = 0;  // absolute position in the OS file

private:
    std::vector<std::uint8_t> m_buffer;
    std::int64_t m_bufferStart = 0;
};

// A file that may be an entry of a pack archive.
class CPackFile : public CFile {
public:
    // Where an entry's bytes live; an empty archivePath means a loose file.
    struct CHeader : ISerializable {
        std::string archivePath;
        std::int32_t offset = 0;
        std::int32_t size = 0;
        void Serialize(CSerializer& serializer) const override;
        void Deserialize(CSerializer& serializer) override;
    };

    std::shared_ptr<CFile> Clone(bool withState) const override;
    // Opens `name` through the search order: loose file, primary pack, archives by prefix.
    // Names are relative to the data folder: an absolute name or one with a ".." component is
    // refused, so that names from scripts cannot reach outside the game. The one exception is
    // an absolute name of a loose file inside the save folder (the game's own thumbnails of its
    // save slots).
    bool Open(const std::string& name) override;
    std::size_t Read(void* buffer, std::size_t count) override;
    int Seek(std::int64_t offset, int origin) override;
    std::int64_t Tell() override;
    std::int64_t Size() override;
    int Close() override;
    const std::string& GetArchivePath() const { return m_header.archivePath; }

    // Mounts `archivePath` like MountMain and lists its entry names in order (patches included).
    // Returns true on failure.
    static bool ListEntries(const std::string& archivePath, std::vector<std::string>& names);
    // Reads the archive's index into the archive table; without isPatch also lays its patches
    // ".000" to ".999" over it. Idempotent. Returns true on failure.
    static bool Mount(const std::string& archivePath, bool isPatch);
    static bool MountMain(const std::string& archivePath) { return Mount(archivePath, false); }
    // Looks `entryName` up in the index of the mounted archive `archivePath` (nothing is
    // mounted). Returns true when the archive is not mounted or has no such entry.
    static bool FindEntry(const std::string& archivePath, std::string_view entryName,
                          CHeader& header);

protected:
    // Takes the open entry of `source` (for Clone with state).
    void CopyStateFrom(const CPackFile& source);
    // Opens `entryName` of the mounted archive `archivePath` under the name `name`.
    // Returns true when the archive has no such entry.
    bool OpenEntry(const std::string& archivePath, const std::string& entryName,
                   const std::string& name);
    // Opens a loose OS file by `path` as an entry of its own size; true when it cannot.
    bool OpenLoose(const std::string& path);

    CHeader m_header;
};

// The file class the engine uses everywhere.
class CCorvanePackFile : public CPackFile {
public:
    std::shared_ptr<CFile> Clone(bool withState) const override;
};

// Makes file objects for loaders that should not know where files come from.
class CFileFactory {
public:
    virtual ~CFileFactory() = default;
    virtual std::shared_ptr<CFile> Create() const;
};

class CCorvanePackFileFactory : public CFileFactory {
public:
    std::shared_ptr<CFile> Create() const override;
};

// Process-wide storage settings and caches.
namespace storage {
// The OS folder that game names are relative to (the data folder). Until it is set, relative
// names find nothing: the current directory is never used. Changing it resets the caches.
void SetDataFolder(const std::string& osPath);
const std::string& DataFolder();
// The OS folder that holds the game's save files; absolute names inside it open (see
// CPackFile::Open). Empty: none.
void SetSaveFolder(const std::string& osPath);
// The primary pack, a name relative to the data folder such as "root.pfs", or an absolute OS
// path (an executable that carries the pack). Empty: no primary pack.
void SetPrimaryPackPath(const std::string& archivePath);
const std::string& PrimaryPackPath();
// The script character set names are in (CHARSET_SJIS by default).
void SetCharset(int charset);
int Charset();
// Empties the archive table and the negative cache, so the next look-up mounts again.
void Reset();
// Where storage tells, as one UTF-8 line, of an archive it refuses for passing a limit (once per
// mount); without a sink nothing is told.
void SetMessageSink(std::function<void(const std::string& line)> sink);
}  // namespace storage

// Path utility over `\`-separated names. Separators count only at character boundaries of
// storage::Charset() (0x5C may be the second byte of a Shift_JIS character); the extension is
// cut at the last "." after the last separator.
class CFileName {
public:
    explicit CFileName(std::string path, char separator = '\\')
        : m_path(std::move(path)), m_separator(separator) {}
    std::string Directory() const;                 // before the last separator
    std::string DirectoryWithSeparator() const;    // empty stays empty
    std::string BaseNameWithoutExtension() const;  // after the last separator, before the last "."
    std::string PathWithoutExtension() const;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    char m_separator;
};

}  // namespace corvane
