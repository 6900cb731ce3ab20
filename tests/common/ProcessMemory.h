// Memory figures of the test process, read from /proc/self/status: VmHWM (the peak resident
// size), VmRSS, VmData (private writable mappings).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace corvane::test {

// The field's value in bytes; -1 when it cannot be read.
inline std::int64_t ProcessMemoryBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            return std::stoll(line.substr(field.size() + 1)) * 1024;  // given in kB
        }
    }
    return -1;
}

// The most resident memory the tests may see the engine take, whatever the input.
constexpr std::int64_t MAX_TEST_RESIDENT_BYTES = std::int64_t{1} << 30;

}  // namespace corvane::test
