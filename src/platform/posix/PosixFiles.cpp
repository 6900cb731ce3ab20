// POSIX implementation of the storage file services.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "storage/OsFiles.h"

namespace corvane {
namespace {

// modified is in nanoseconds since the epoch: the seconds times 10^9 plus the nanosecond part.
void FillInfo(const struct stat& status, COsFileInfo& info) {
    info.regular = S_ISREG(status.st_mode);
    info.folder = S_ISDIR(status.st_mode);
    info.size = static_cast<std::int64_t>(status.st_size);
    info.modified =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// Owns the descriptor and closes it on destruction; pread is positional, so reads never depend on
// a shared file offset.
class CPosixReadFile final : public IOsReadFile {
public:
    explicit CPosixReadFile(int fd) : m_fd(fd) {}
    ~CPosixReadFile() override { close(m_fd); }
    CPosixReadFile(const CPosixReadFile&) = delete;
    CPosixReadFile& operator=(const CPosixReadFile&) = delete;

    // Returns how many bytes were read, fewer than count only at end of file or on an error; a
    // negative position reads nothing and interrupted reads are retried.
    std::size_t ReadAt(std::int64_t position, void* buffer, std::size_t count) override {
        if (position < 0) return 0;
        auto* out = static_cast<char*>(buffer);
        std::size_t done = 0;
        while (done < count) {
            ssize_t got =
                pread(m_fd, out + done, count - done, static_cast<off_t>(position + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    // The size of the open file now, which may differ from when it was opened; -1 when fstat
    // fails.
    std::int64_t Size() override {
        struct stat status;
        if (fstat(m_fd, &status) != 0) return -1;
        return static_cast<std::int64_t>(status.st_size);
    }

    // Device and inode name the file itself rather than its path, and are what CreateOsFileBelow
    // compares with `keep`; an empty id comes back when fstat fails.
    COsFileId Id() override {
        struct stat status;
        if (fstat(m_fd, &status) != 0) return {};
        return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
    }

private:
    int m_fd;
};

// A file being written under the name `written` in `folder` (a folder descriptor it owns, or
// AT_FDCWD for names that are paths). Commit renames it to `target` when the names differ.
class CPosixWriteFile final : public IOsWriteFile {
public:
    CPosixWriteFile(int folder, int fd, std::string written, std::string target)
        : m_folder(folder), m_fd(fd), m_written(std::move(written)), m_target(std::move(target)) {}
    // Without a successful Commit the written name is unlinked, so an abandoned write leaves no
    // file behind; with AT_FDCWD that name is a path.
    ~CPosixWriteFile() override {
        if (m_fd >= 0) close(m_fd);
        if (!m_committed) unlinkat(m_folder, m_written.c_str(), 0);
        if (m_folder != AT_FDCWD) close(m_folder);
    }
    CPosixWriteFile(const CPosixWriteFile&) = delete;
    CPosixWriteFile& operator=(const CPosixWriteFile&) = delete;

    // Returns true on failure; short writes continue where they stopped and interrupted ones are
    // retried.
    bool Write(const void* data, std::size_t count) override {
        const auto* in = static_cast<const char*>(data);
        while (count > 0) {
            ssize_t put = write(m_fd, in, count);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return true;
            in += put;
            count -= static_cast<std::size_t>(put);
        }
        return false;
    }

    bool Commit() override {
        if (m_fd < 0) return true;
        // fsync comes before the rename so the new data is on disk before its name replaces the
        // old file; the descriptor is closed even when fsync fails.
        bool failed = fsync(m_fd) != 0;
        failed |= close(m_fd) != 0;
        m_fd = -1;
        // After a failure m_committed stays false and the destructor removes the written file; a
        // second Commit returns true because m_fd is -1.
        if (failed) return true;
        // A file made in place under its own name skips the rename; renameat replaces an existing
        // target in one step.
        if (m_written != m_target &&
            renameat(m_folder, m_written.c_str(), m_folder, m_target.c_str()) != 0) {
            return true;
        }
        m_committed = true;
        return false;
    }

private:
    int m_folder;
    int m_fd;
    std::string m_written;
    std::string m_target;
    bool m_committed = false;
};

// Opens the folder `name` in `parent` without following a link, making it when it is missing;
// -1 on failure with `why` set.
int OpenFolderBelow(int parent, const std::string& name, CREATE_BELOW& why) {
    // O_NOFOLLOW makes a link at `name` fail with ELOOP, reported below as LINK_IN_PATH instead of
    // being followed.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(parent, name.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        // EEXIST is accepted because the folder may appear between openat and mkdirat; the second
        // openat then opens it.
        if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
            why = CREATE_BELOW::FAILED;
            return -1;
        }
        fd = openat(parent, name.c_str(), flags);
    }
    if (fd < 0)
        why =
            errno == ELOOP || errno == ENOTDIR ? CREATE_BELOW::LINK_IN_PATH : CREATE_BELOW::FAILED;
    return fd;
}

// Makes a new file beside `name` in `folder` for writing, under a name no one else has.
int CreateTemporaryBeside(int folder, const std::string& name, std::string& temporary) {
    // The counter persists across calls; with name "a.txt", pid 42 and serial 3 the name is
    // "a.txt.tmp42.3".
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = name + ".tmp" + std::to_string(getpid()) + "." + std::to_string(++serial);
        const int fd = openat(folder, temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name clash retries; other errors return -1 at once, and 100 clashes in a row also
        // give -1.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

// stat follows links, so a link reports its target; true on failure.
bool StatOsPath(const std::string& osPath, COsFileInfo& info) {
    struct stat status;
    if (stat(osPath.c_str(), &status) != 0) return true;
    FillInfo(status, info);
    return false;
}

// Names come in readdir's order, unsorted, with "." and ".." left out.
bool ListOsFolder(const std::string& osPath, std::vector<std::string>& names) {
    names.clear();
    DIR* folder = opendir(osPath.c_str());
    if (!folder) return true;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        names.emplace_back(entry->d_name);
    }
    closedir(folder);
    return false;
}

bool MakeOsFolders(const std::string& osPath) {
    // Creates each prefix ending before a slash, then the whole path: "/a/b" tries "/a" then
    // "/a/b"; starting at 1 skips the empty prefix of an absolute path.
    for (std::size_t slash = 1; slash <= osPath.size(); ++slash) {
        if (slash < osPath.size() && osPath[slash] != '/') continue;
        const std::string prefix = osPath.substr(0, slash);
        // mkdir also gives EEXIST for an existing non-folder, hence the stat check at the end.
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return true;
    }
    struct stat status;
    return stat(osPath.c_str(), &status) != 0 || !S_ISDIR(status.st_mode);
}

std::unique_ptr<IOsReadFile> OpenOsFile(const std::string& osPath) {
    int fd = open(osPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status;
    // A folder opens for reading on Linux; only regular files hold data.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<CPosixReadFile>(fd);
}

std::unique_ptr<IOsWriteFile> CreateOsFile(const std::string& osPath) {
    // mkostemp replaces the six Xs with a unique suffix and creates the file exclusively; the
    // target name appears only on Commit.
    std::string temporary = osPath + ".tmpXXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    // mkostemp creates 0600; written data files are meant to be shared like any other.
    fchmod(fd, 0644);
    return std::make_unique<CPosixWriteFile>(AT_FDCWD, fd, std::move(temporary), osPath);
}

// Each folder inside `relative` is opened without following links, so a link there is refused;
// `folder` itself is made with MakeOsFolders and may be reached through links.
std::unique_ptr<IOsWriteFile> CreateOsFileBelow(const std::string& folder,
                                                const std::string& relative, bool replace,
                                                const COsFileId& keep, CREATE_BELOW& why) {
    why = CREATE_BELOW::FAILED;
    if (MakeOsFolders(folder)) return nullptr;
    int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return nullptr;
    std::size_t start = 0;
    // For "x/y/z.txt" the loop opens x, then y inside it, closing each parent as it goes, and name
    // ends as "z.txt".
    for (std::size_t slash; (slash = relative.find('/', start)) != std::string::npos;
         start = slash + 1) {
        const int child = OpenFolderBelow(parent, relative.substr(start, slash - start), why);
        close(parent);
        if (child < 0) return nullptr;
        parent = child;
    }
    const std::string name = relative.substr(start);
    std::string written = name;
    int fd = -1;
    if (!replace) {
        // Without replace, O_EXCL refuses any existing entry, links included, and that case is
        // reported as EXISTS.
        fd = openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0644);
        if (fd < 0 && errno == EEXIST) why = CREATE_BELOW::EXISTS;
    } else {
        struct stat status;
        // With replace, if the entry at `name` is the very file `keep` identifies, writing is
        // refused as PROTECTED; otherwise data goes to a temporary beside it that Commit renames
        // over the name.
        if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            keep == COsFileId{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)}) {
            why = CREATE_BELOW::PROTECTED;
        } else {
            fd = CreateTemporaryBeside(parent, name, written);
        }
    }
    // `why` then holds EXISTS, PROTECTED or the FAILED set at the start.
    if (fd < 0) {
        close(parent);
        return nullptr;
    }
    why = CREATE_BELOW::CREATED;
    // The write file takes over `parent` and closes it on destruction.
    return std::make_unique<CPosixWriteFile>(parent, fd, std::move(written), name);
}

}  // namespace corvane
