// The game's configuration: the keys of section [WINDOWS] of system.ini and their entries
// (`ini.` names) in the start-up dictionary. Every key has a default; a missing file, section
// or key keeps it.
#pragma once

#include <string_view>

#include "shell/DynamicVariables.h"
#include "shell/Ini.h"

namespace corvane {

// Writes every default, then the value of each key found in [WINDOWS] of `ini`.
void LoadConfiguration(const CIni& ini, CDynamicVariables& settings);

// Parses system.ini text (Shift_JIS rules) and loads it as above.
void LoadConfigurationText(std::string_view text, CDynamicVariables& settings);

// The script character set that `ini.Charset` selects: UTF-8 for "utf-8" in any letter case,
// else Shift_JIS.
int CharsetOfSettings(const CDynamicVariables& settings);

}  // namespace corvane
