// The process's peak resident memory, for checks that hostile input stays within a budget. Each
// test runs in a process of its own, so the peak is that of the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace corvane {

constexpr std::uint64_t ONE_GIB = std::uint64_t{1} << 30;

// VmHWM of /proc/self/status in bytes; 0 when the system does not tell.
inline std::uint64_t PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

inline void ExpectPeakResidentBelow(std::uint64_t bytes) {
    const std::uint64_t peak = PeakResidentBytes();
    EXPECT_GT(peak, 0u) << "no VmHWM in /proc/self/status";
    EXPECT_LT(peak, bytes) << "peak resident memory " << (peak >> 20) << " MiB";
}

}  // namespace corvane
