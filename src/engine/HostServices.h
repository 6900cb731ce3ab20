// What the system tags ask of the operating system, implemented once per platform under
// src/platform/. Paths are OS paths (UTF-8, `/` separators). Nothing here goes through a shell.
#pragma once

#include <string>

namespace corvane {

// Hands `target` (a URL, or the path of a document or program) to the desktop's opener as one
// argument and does not wait for it. True when the opener could not be started.
bool OpenWithSystem(const std::string& target);

// Loads the library at `osPath` (never searched for elsewhere), calls its function `method` with
// `param` and copies the text it returns into `answer`; when the library exports `Delete`, the
// returned text is handed back to it. The library is unloaded before returning. True with
// `answer` empty when the library or function is missing, the function returned null, or the
// library has no `Delete` (its text cannot be freed, so it is not used).
bool CallNativeFunction(const std::string& osPath, const std::string& method,
                        const std::string& param, std::string& answer);

}  // namespace corvane
