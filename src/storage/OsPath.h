// Where engine names meet the operating system. Engine names use `\` and the script character
// set; OS paths use `/` and, on disk, usually UTF-8. A relative name is looked up under the data
// folder: the exact name first, then its UTF-8 form, then a per-folder ASCII case-insensitive
// match. Folder listings are cached and re-read when a folder's modification time changes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// `\` becomes `/` at character boundaries only: 0x5C can be the second byte of a Shift_JIS
// character, and then it is no separator.
std::string ToOsSeparators(std::string_view name, int charset);

// The byte positions of the character-boundary occurrences of `separator` in `name`.
// Appends to `positions`.
void FindSeparators(std::string_view name, char separator, int charset,
                    std::vector<std::size_t>& positions);

// True when the relative name `name` would leave its folder: empty, absolute, or with a ".."
// component (separators `\` and `/` at character boundaries of `charset`).
bool LeavesFolder(std::string_view name, int charset);

// The OS path of the relative name `name` (in `charset`) inside the OS folder `folder`: `\`
// separators become `/` and a name that is not UTF-8 is converted, since names on disk are UTF-8.
// Returns true when there is no folder or the name would leave it (see LeavesFolder).
bool PathInFolder(const std::string& folder, const std::string& name, int charset,
                  std::string& osPath);

// Finds the OS path of an existing file or folder named `name`: an absolute path (starting with
// `/`) as it stands, a relative name under `dataFolder` (which must not be empty) as described
// above, in `charset`. Returns true when nothing matches.
bool ResolveOsPath(const std::string& name, const std::string& dataFolder, int charset,
                   std::string& osPath);

// Drops every cached folder listing.
void ForgetFolderListings();

}  // namespace corvane
