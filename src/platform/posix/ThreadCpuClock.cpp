// The thread's processor time over the POSIX per-thread clock.
#include <time.h>

#include <chrono>
#include <thread>

#include "shell/Fps.h"

namespace corvane {

std::uint32_t CThreadCpuClock::NowMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

void CThreadCpuClock::SleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace corvane
