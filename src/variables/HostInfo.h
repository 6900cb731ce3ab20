// What the var tag asks of the host system: the wall clock, local time and the installed font
// families. Implemented once per platform under src/platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "variables/TextFunctions.h"

namespace corvane {

// Seconds since 1970-01-01 UTC.
std::int64_t WallClockSeconds();

// `seconds` since the epoch in the local time zone. Returns true on failure.
bool ToLocalTime(std::int64_t seconds, CLocalTime& local);

// The families of the installed outline fonts that cover Japanese, each once, in the font
// system's order; only fixed-pitch families when `monospace`. Names are UTF-8.
std::vector<std::string> ListJapaneseFontFamilies(bool monospace);

}  // namespace corvane
