// POSIX implementation of the storage file services.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/OsFiles.h"

namespace corvane {
namespace {

void FillInfo(const struct stat& status, COsFileInfo& info) {
    info.regular = S_ISREG(status.st_mode);
    info.folder = S_ISDIR(status.st_mode);
    info.size = static_cast<std::int64_t>(status.st_size);
    info.modified =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

class CPosixReadFile final : public IOsReadFile {
public:
    explicit CPosixReadFile(int fd) : m_fd(fd) {}
    ~CPosixReadFile() override { close(m_fd); }
    CPosixReadFile(const CPosixReadFile&) = delete;
    CPosixReadFile& operator=(const CPosixReadFile&) = delete;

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

    std::int64_t Size() override {
        struct stat status;
        if (fstat(m_fd, &status) != 0) return -1;
        return static_cast<std::int64_t>(status.st_size);
    }

private:
    int m_fd;
};

class CPosixWriteFile final : public IOsWriteFile {
public:
    CPosixWriteFile(int fd, std::string temporary, std::string target)
        : m_fd(fd), m_temporary(std::move(temporary)), m_target(std::move(target)) {}
    ~CPosixWriteFile() override {
        if (m_fd >= 0) close(m_fd);
        if (!m_committed) unlink(m_temporary.c_str());
    }
    CPosixWriteFile(const CPosixWriteFile&) = delete;
    CPosixWriteFile& operator=(const CPosixWriteFile&) = delete;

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
        bool failed = fsync(m_fd) != 0;
        failed |= close(m_fd) != 0;
        m_fd = -1;
        if (failed || rename(m_temporary.c_str(), m_target.c_str()) != 0) return true;
        m_committed = true;
        return false;
    }

private:
    int m_fd;
    std::string m_temporary;
    std::string m_target;
    bool m_committed = false;
};

}  // namespace

bool StatOsPath(const std::string& osPath, COsFileInfo& info) {
    struct stat status;
    if (stat(osPath.c_str(), &status) != 0) return true;
    FillInfo(status, info);
    return false;
}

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
    for (std::size_t slash = 1; slash <= osPath.size(); ++slash) {
        if (slash < osPath.size() && osPath[slash] != '/') continue;
        const std::string prefix = osPath.substr(0, slash);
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
    std::string temporary = osPath + ".tmpXXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    // mkostemp creates 0600; written data files are meant to be shared like any other.
    fchmod(fd, 0644);
    return std::make_unique<CPosixWriteFile>(fd, std::move(temporary), osPath);
}

}  // namespace corvane
