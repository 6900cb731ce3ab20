// Helpers shared by the script tests: parsing from an exactly sized buffer (so that
// AddressSanitizer sees any read past the end of the text) and building a line-tag table.
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "encoding/Charset.h"
#include "script/CorvaneParser.h"
#include "script/ScriptDump.h"
#include "shell/Ini.h"

namespace corvane {

inline CParsedScript ParseScript(std::string_view text, int charset = CHARSET_UTF8,
                                 std::shared_ptr<const CIni> tagTable = nullptr) {
    // No terminator after the text: the parser must stop at its end on its own.
    const std::unique_ptr<char[]> buffer(new char[text.size()]);
    char* start = buffer.get();
    std::copy(text.begin(), text.end(), start);
    CCorvaneParser parser(std::move(tagTable));
    parser.Begin(std::string_view(start, text.size()), charset);
    parser.Parse();
    return parser.TakeResult();
}

inline std::string DumpOf(std::string_view text, int charset = CHARSET_UTF8,
                          std::shared_ptr<const CIni> tagTable = nullptr) {
    return DumpScript(ParseScript(text, charset, std::move(tagTable)), charset);
}

inline std::shared_ptr<const CIni> MakeTagTable(std::string_view ini) {
    auto table = std::make_shared<CIni>();
    table->Parse(ini);
    return table;
}

}  // namespace corvane
