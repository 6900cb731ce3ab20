// The constant system variables published to scripts at boot and after every load: engine and
// save-data versions, the data and save folders, the credits and the build date.
#pragma once

#include <cstdint>
#include <string>

#include "shell/DynamicVariables.h"

namespace corvane {

// The script engine's version as scripts read it (`s.engineversion`).
inline constexpr std::int32_t ENGINE_VERSION = 1787;

// Where the constants go: the engine's variable store.
class ISystemVariableWriter {
public:
    virtual ~ISystemVariableWriter() = default;
    virtual void SetInt(const std::string& name, std::int32_t value) = 0;
    virtual void SetString(const std::string& name, const std::string& value) = 0;
};

// Writes every constant; `charset` is the script character set, which string values are given in.
void PublishSystemConstants(ISystemVariableWriter& variables, const CDynamicVariables& settings,
                            int charset);

// "Wed Jun 18 09:12:10 2014" from the compiler's date ("Jun 18 2014") and time ("09:12:10").
std::string BuildDateText(const char* date, const char* time);

}  // namespace corvane
