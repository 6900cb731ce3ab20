// Until the pack-aware file search is merged, game files are read as loose files of the data
// folder; names keep `\` inside the engine and turn it into `/` at character boundaries only.
#include "shell/GameFiles.h"

#include <fstream>
#include <iterator>

#include "encoding/Charset.h"
#include "shell/DynamicVariables.h"

namespace corvane {
namespace {

std::string OsName(const std::string& name) {
    std::string out;
    const char* p = name.data();
    const char* end = p + name.size();
    while (p < end) {
        const char* next = NextChar(p, end, CHARSET_SJIS);
        if (next - p == 1 && *p == '\\') {
            out += '/';
        } else {
            out.append(p, next);
        }
        p = next;
    }
    return out;
}

}  // namespace

bool ReadGameFile(const std::string& name, std::vector<std::uint8_t>& bytes) {
    if (name.empty()) return true;
    const std::string folder = CDynamicVariables::Instance().GetString("GameDataPath");
    std::ifstream file(folder + "/" + OsName(name), std::ios::binary);
    if (!file) return true;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return file.bad();
}

}  // namespace corvane
