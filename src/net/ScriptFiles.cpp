/*
 * Maps the file names that scripts give to OS paths. BaseName cuts a name down to what follows its
 * last separator. ScriptFilePath either looks up a relative name in the data folder or checks
 * where an absolute name lands.
 */
#include "net/ScriptFiles.h"

#include <algorithm>
#include <vector>

#include "encoding/Charset.h"
#include "shell/DynamicVariables.h"
#include "storage/File.h"
#include "storage/OsPath.h"

namespace corvane {

std::string BaseName(const std::string& name, int charset) {
    std::vector<std::size_t> separators;
    FindSeparators(name, '\\', charset, separators);
    FindSeparators(name, '/', charset, separators);
    std::size_t start = 0;
    // Both kinds of separator are gathered, so the later one wins: "a\b/c.sav" gives "c.sav", and
    // a name with neither is returned whole.
    for (std::size_t position : separators) start = std::max(start, position + 1);
    return name.substr(start);
}

bool ScriptFilePath(const std::string& name, int charset, std::string& osPath) {
    const std::string& dataFolder = storage::DataFolder();
    if (!LeavesFolder(name, charset)) {
        return ResolveOsPath(name, dataFolder, charset, osPath) &&
               PathInFolder(dataFolder, name, charset, osPath);
    }
    // An absolute name, such as one built from s.savepath, is an OS path already.
    std::string path;
    if (name.empty() || (name[0] != '/' && name[0] != '\\') ||
        PathInFolder("/", name.substr(1), charset, path)) {
        return true;
    }
    const std::string saveFolder = CDynamicVariables::Instance().GetString("SaveDataPath");
    for (const std::string& folder : {dataFolder, saveFolder}) {
        // The added "/" stops a sibling folder, whose name is the folder's name plus more letters,
        // from matching; an empty folder setting matches nothing.
        if (!folder.empty() && path.starts_with(folder + "/")) {
            osPath = std::move(path);
            return false;
        }
    }
    return true;
}

}  // namespace corvane
