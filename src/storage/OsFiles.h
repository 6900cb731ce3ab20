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

// A read-only open regular file. Positions are absolute; handles may be shared between file
// objects because no read moves a shared position.
class IOsReadFile {
public:
    virtual ~IOsReadFile() = default;
    // Reads up to `count` bytes at `position`; returns the bytes read (fewer at the end).
    virtual std::size_t ReadAt(std::int64_t position, void* buffer, std::size_t count) = 0;
    // The current size, -1 on error.
    virtual std::int64_t Size() = 0;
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

}  // namespace corvane
