/*
 * Joins file access, the tag table, the parser and the Lua host: LoadScriptFile reads the file,
 * falling back to the .iet name, and reads tag.ini afresh; CompileScript parses the text, then
 * hands each lua block's code to the runner in block order. Every Lua failure and compile message
 * is appended to one log with the file name in front.
 */
#include "script/ScriptLoader.h"

#include <cstdint>
#include <limits>

#include "encoding/Charset.h"
#include "storage/File.h"

namespace corvane {
namespace {

// Reads the whole of `name` through the game's file access. Returns true on failure. A file of
// more than `maxBytes` is not read; `tooLarge` tells so.
bool ReadGameFile(const std::string& name, std::string& text, std::int64_t maxBytes,
                  bool& tooLarge) {
    CCorvanePackFile file;
    if (file.Open(name)) return true;
    // The size is checked before reading, so an oversized file is never read into memory; it
    // counts as found, not failed.
    tooLarge = file.Size() > maxBytes;
    if (tooLarge) return false;
    std::vector<std::uint8_t> bytes;
    if (file.ReadAll(bytes)) return true;
    text.assign(bytes.begin(), bytes.end());
    return false;
}

}  // namespace

std::shared_ptr<const CIni> LoadTagTable() {
    std::string text;
    bool tooLarge = false;
    if (ReadGameFile("tag.ini", text, std::numeric_limits<std::int64_t>::max(), tooLarge)) {
        return nullptr;
    }
    auto table = std::make_shared<CIni>();
    table->SetCharset(CHARSET_SJIS);
    table->Parse(text);
    return table;
}

CParsedScript CompileScript(const std::string& fileName, std::string_view text, int charset,
                            std::shared_ptr<const CIni> tagTable, ILuaChunkRunner* lua,
                            std::vector<std::string>& log) {
    CCorvaneParser parser(std::move(tagTable));
    parser.Begin(text, charset);
    parser.Parse();
    CParsedScript script = parser.TakeResult();
    for (const auto& block : script.blocks) {
        if (!lua || block->GetName() != "lua") continue;
        std::string message;
        if (lua->RunChunk(block->GetParam("script"), message)) {
            log.push_back(fileName + "(" + std::to_string(block->GetLine()) + "): [Lua] " +
                          message);
        }
        // Cleared even after a failed run, so the compiled blocks keep no Lua source.
        block->SetParam("script", "");
    }
    // Compile messages begin with (LINE), so the file name in front gives FILE(LINE): text; they
    // come after all Lua messages.
    for (const std::string& error : script.errors) log.push_back(fileName + error);
    return script;
}

bool LoadScriptFile(std::string& name, int charset, ILuaChunkRunner* lua, CParsedScript& script,
                    std::vector<std::string>& log) {
    constexpr std::size_t LIMIT = CCorvaneParser::MAX_TEXT_BYTES;
    std::string text;
    bool tooLarge = false;
    // Only a failed open or read tries the .iet name; a file found but too large is reported under
    // its own name, with no fallback.
    if (ReadGameFile(name, text, LIMIT, tooLarge)) {
        if (ReadGameFile(name + ".iet", text, LIMIT, tooLarge)) return true;
        name += ".iet";
    }
    if (tooLarge) {
        log.push_back(
            name + ": " +
            ScriptMessage(SCRIPT_MESSAGE::SCRIPT_TOO_LARGE, charset, std::to_string(LIMIT)));
        return true;
    }
    script = CompileScript(name, text, charset, LoadTagTable(), lua, log);
    return script.refused;
}

}  // namespace corvane
