#include "script/ScriptLoader.h"

#include "encoding/Charset.h"
#include "storage/File.h"

namespace corvane {
namespace {

// Reads the whole of `name` through the game's file access. Returns true on failure.
bool ReadGameFile(const std::string& name, std::string& text) {
    CCorvanePackFile file;
    std::vector<std::uint8_t> bytes;
    if (file.Open(name) || file.ReadAll(bytes)) return true;
    text.assign(bytes.begin(), bytes.end());
    return false;
}

}  // namespace

std::shared_ptr<const CIni> LoadTagTable() {
    std::string text;
    if (ReadGameFile("tag.ini", text)) return nullptr;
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
        block->SetParam("script", "");
    }
    for (const std::string& error : script.errors) log.push_back(fileName + error);
    return script;
}

bool LoadScriptFile(std::string& name, int charset, ILuaChunkRunner* lua, CParsedScript& script,
                    std::vector<std::string>& log) {
    std::string text;
    if (ReadGameFile(name, text)) {
        if (ReadGameFile(name + ".iet", text)) return true;
        name += ".iet";
    }
    script = CompileScript(name, text, charset, LoadTagTable(), lua, log);
    return false;
}

}  // namespace corvane
