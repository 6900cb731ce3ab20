// The few operating-system file services that storage needs, implemented once per platform under
// src/platform/. Paths here are OS paths (already resolved from engine names); nothing here looks
// at the current directory on its own behalf. Failures are reported as true / null, never thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

struct COsFileInfo {
    bool regular = false;
    bool folder = false;
    std::int64_t size = 0;
    // Last modification, in nanoseconds since the epoch.
    std::int64_t modified = 0;
};

// Fills `info` for `osPath`. Returns true when nothing is there.
bool StatOsPath(const std::string& osPath, COsFileInfo& info);

// The names in a folder, "." and ".." excluded, in the order the OS gives them.
// Returns true on failure.
bool ListOsFolder(const std::string& osPath, std::vector<std::string>& names);

// Creates a folder and its missing parents. Returns true on failure.
bool MakeOsFolders(const std::string& osPath);

// Which file a name leads to: equal for two names of one file (hard links included).
struct COsFileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // 0: unknown, equal to nothing
    bool operator==(const COsFileId& other) const {
        return inode != 0 && device == other.device && inode == other.inode;
    }
};

// A read-only open regular file. Positions are absolute; handles may be shared between file
// objects because no read moves a shared position.
class IOsReadFile {
public:
    virtual ~IOsReadFile() = default;
    // Reads up to `count` bytes at `position`; returns the bytes read (fewer at the end).
    virtual std::size_t ReadAt(std::int64_t position, void* buffer, std::size_t count) = 0;
    // The current size, -1 on error.
    virtual std::int64_t Size() = 0;
    // The open file's identity; unknown by default.
    virtual COsFileId Id() { return {}; }
};

// Opens a regular file for reading; null when it cannot be opened or is not a regular file.
std::unique_ptr<IOsReadFile> OpenOsFile(const std::string& osPath);

// A file being written: the bytes go to a temporary file in the target's folder that Commit
// renames over the target, so a failure never leaves a truncated target. Destroying it without
// a successful Commit removes the temporary file.
class IOsWriteFile {
public:
    virtual ~IOsWriteFile() = default;
    // Returns true on failure.
    virtual bool Write(const void* data, std::size_t count) = 0;
    // Flushes, closes and renames over the target. Returns true on failure.
    virtual bool Commit() = 0;
};

// Starts writing `osPath` (mode 0644 on POSIX); null on failure.
std::unique_ptr<IOsWriteFile> CreateOsFile(const std::string& osPath);

// Why CreateOsFileBelow made no file.
enum class CREATE_BELOW { CREATED, EXISTS, PROTECTED, LINK_IN_PATH, FAILED };

// Starts writing `relative` ('/'-separated, no empty, "." or ".." part) below the folder
// `folder` (created when missing), making the missing folders between them. Nothing below
// `folder` is reached through a symbolic link: a link (or a file) where a folder of the path
// should be is LINK_IN_PATH. An existing entry at the file's place is EXISTS unless `replace`;
// then Commit renames the new file over it (a link there is replaced, never written through),
// unless it is the file `keep`: PROTECTED. Without `replace` the file is made in place, and
// destroying it uncommitted removes it. Null on failure with `why` set.
std::unique_ptr<IOsWriteFile> CreateOsFileBelow(const std::string& folder,
                                                const std::string& relative, bool replace,
                                                const COsFileId& keep, CREATE_BELOW& why);

}  // namespace corvane
