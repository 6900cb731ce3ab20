#include "shell/GameEngine.h"

#include <string>

#include "shell/DynamicVariables.h"
#include "storage/File.h"

namespace corvane {

bool CBootCheckEngine::Boot() {
    const std::string boot = CDynamicVariables::Instance().GetString("ini.Boot");
    if (boot.empty()) return true;
    // The script loader completes a name given without its extension.
    const bool hasExtension = boot.size() > 4 && boot.compare(boot.size() - 4, 4, ".iet") == 0;
    CCorvanePackFile file;
    return file.Open(boot) && (hasExtension || file.Open(boot + ".iet"));
}

}  // namespace corvane
