// The debugger channel's named objects on POSIX: a shared-memory object NAME_map and the named
// semaphores NAME_server and NAME_client. The creating side makes them exclusively, readable and
// writable by its user only, and removes the names when it closes; the attaching side accepts
// them only when they belong to its own user and are closed to everyone else.
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "debug/ProcessCommunication.h"

namespace corvane {
namespace {

bool IsPrivateToUs(const struct stat& info) {
    return info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Named semaphores cannot be asked for their owner; on Linux they are files of /dev/shm.
bool IsSemaphorePrivate(const std::string& name) {
    struct stat info {};
    if (stat(("/dev/shm/sem." + name.substr(1)).c_str(), &info) != 0) return errno == ENOENT;
    return IsPrivateToUs(info);
}

class CPosixChannelObjects : public IChannelObjects {
public:
    ~CPosixChannelObjects() override {
        if (m_data != nullptr) munmap(m_data, m_size);
        for (sem_t* event : m_events) {
            if (event != SEM_FAILED) sem_close(event);
        }
        if (m_created[0]) shm_unlink(m_names[0].c_str());
        for (int i = 1; i < 3; ++i) {
            if (m_created[i]) sem_unlink(m_names[i].c_str());
        }
    }

    bool Open(const std::string& name, std::size_t size, std::string& error) {
        if (name.empty() || name.find('/') != std::string::npos || name.size() > 200) {
            error = "the channel name \"" + name + "\" is not a plain name";
            return true;
        }
        m_names[0] = "/" + name + "_map";
        m_names[1] = "/" + name + "_server";
        m_names[2] = "/" + name + "_client";
        m_creating = size != 0;
        const int flags = m_creating ? O_RDWR | O_CREAT | O_EXCL : O_RDWR;
        const int fd = shm_open(m_names[0].c_str(), flags, 0600);
        if (fd < 0) return Fail(error, m_names[0]);
        m_created[0] = m_creating;
        struct stat info {};
        bool failed = fstat(fd, &info) != 0;
        if (!failed && !IsPrivateToUs(info)) {
            errno = EACCES;
            failed = true;
        }
        if (!failed && m_creating) failed = ftruncate(fd, static_cast<off_t>(size)) != 0;
        if (!failed) {
            m_size = m_creating ? size : static_cast<std::size_t>(info.st_size);
            void* data = m_size == 0
                             ? MAP_FAILED
                             : mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (data == MAP_FAILED) {
                failed = true;
            } else {
                m_data = static_cast<std::uint8_t*>(data);
            }
        }
        const int saved = errno;
        close(fd);
        errno = saved;
        if (failed) return Fail(error, m_names[0]);
        for (int i = 0; i < 2; ++i) {
            const std::string& semaphore = m_names[1 + i];
            if (!m_creating && !IsSemaphorePrivate(semaphore)) {
                errno = EACCES;
                return Fail(error, semaphore);
            }
            m_events[i] = m_creating ? sem_open(semaphore.c_str(), O_CREAT | O_EXCL, 0600, 0)
                                     : sem_open(semaphore.c_str(), 0);
            if (m_events[i] == SEM_FAILED) return Fail(error, semaphore);
            m_created[1 + i] = m_creating;
        }
        return false;
    }

    std::uint8_t* Data() override { return m_data; }
    std::size_t Size() const override { return m_size; }
    void Signal(EVENT event) override { sem_post(m_events[event]); }

    bool Take(EVENT event, std::uint32_t waitMs) override {
        if (waitMs == 0) return sem_trywait(m_events[event]) == 0;
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += static_cast<time_t>(waitMs / 1000);
        until.tv_nsec += static_cast<long>(waitMs % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        while (sem_timedwait(m_events[event], &until) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }

private:
    // Names the object and the reason. Objects this side made before the failure are removed
    // again by the destructor.
    bool Fail(std::string& error, const std::string& object) {
        error = object + ": " + std::strerror(errno);
        return true;
    }

    std::string m_names[3];
    bool m_creating = false;
    bool m_created[3] = {false, false, false};
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    sem_t* m_events[2] = {SEM_FAILED, SEM_FAILED};
};

}  // namespace

std::unique_ptr<IChannelObjects> OpenChannelObjects(const std::string& name, std::size_t size,
                                                    std::string& error) {
    auto objects = std::make_unique<CPosixChannelObjects>();
    if (objects->Open(name, size, error)) return nullptr;
    return objects;
}

}  // namespace corvane
