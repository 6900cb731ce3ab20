// The XDG user folders behind the Windows special-folder ids, resolved from an environment and
// the text of user-dirs.dirs so that the rule can be checked without touching the real home.
#pragma once

#include <functional>
#include <string>

namespace corvane {

// `getenv` answers an environment variable ("" when unset); `userDirs` is the content of
// $XDG_CONFIG_HOME/user-dirs.dirs ("" when missing). Empty when the id has no folder or HOME is
// unknown.
std::string ResolveSpecialFolder(int csidl, const std::function<std::string(const char*)>& getenv,
                                 const std::string& userDirs);

}  // namespace corvane
