// The INI reader (system.ini, tag.ini, the property text of pre-rendered fonts) over any bytes,
// in both script character sets; every value it stores must read back through the getters.
#include "shell/Ini.h"

#include <cstdlib>

#include "encoding/Charset.h"
#include "support/FuzzSupport.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::AsText(data, size);
    CIni ini;
    ini.SetCharset(fuzz::TakeChoice(input, 2) == 0 ? CHARSET_SJIS : CHARSET_UTF8);
    ini.Parse(input);
    for (const auto& [section, pairs] : ini.Table()) {
        for (const auto& [key, value] : pairs) {
            if (ini.GetString(section, key, "\x01") != value) std::abort();
            ini.GetInt(section, key, -1);
            ini.GetBool(section, key);
        }
    }
    return 0;
}
