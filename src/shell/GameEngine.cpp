#include "shell/GameEngine.h"

#include <string>
#include <vector>

#include "shell/DynamicVariables.h"
#include "shell/GameFiles.h"

namespace corvane {

bool CBootCheckEngine::Boot() {
    const std::string boot = CDynamicVariables::Instance().GetString("ini.Boot");
    if (boot.empty()) return true;
    std::vector<std::uint8_t> bytes;
    // The script loader completes a name given without its extension.
    const bool hasExtension = boot.size() > 4 && boot.compare(boot.size() - 4, 4, ".iet") == 0;
    return ReadGameFile(boot, bytes) && (hasExtension || ReadGameFile(boot + ".iet", bytes));
}

}  // namespace corvane
