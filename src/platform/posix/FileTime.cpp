// Save sync's file-time convention over the C library's local time.
#include <ctime>

#include "net/HttpTransport.h"

namespace corvane {

std::int64_t LocalStandardSeconds(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return seconds;
    local.tm_isdst = 0;
    const std::time_t standard = std::mktime(&local);
    return standard == static_cast<std::time_t>(-1) ? seconds : std::int64_t{standard};
}

}  // namespace corvane
