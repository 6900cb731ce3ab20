// Loading a script file as the engine does: found by name through the game's file access, parsed
// with the game's line-tag table, and the code of its `lua` blocks handed to the Lua host at
// once, in file order. Every problem becomes a log line, ready for the engine's debug log at the
// error level: "FILE(LINE): [Lua] MESSAGE" for Lua failures, then "FILE(LINE): MESSAGE" for each
// compile message. A missing file fails a load, and so does a file past the parser's size
// bounds (with a log line that says so).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/CorvaneParser.h"
#include "shell/Ini.h"

namespace corvane {

// Runs the Lua code of a script's `lua` blocks while the script loads; the Lua host implements
// it. The loader empties each block's `script` parameter after handing it over.
class ILuaChunkRunner {
public:
    virtual ~ILuaChunkRunner() = default;
    // Runs `code`. Returns true on failure, with the interpreter's message in `message`.
    virtual bool RunChunk(const std::string& code, std::string& message) = 0;
};

// tag.ini through the file access, read with the Shift_JIS rules whatever the script character
// set; null when the game has none.
std::shared_ptr<const CIni> LoadTagTable();

// Parses `text` (up to its end or first NUL) as the file `fileName`. Without `lua` the `lua`
// blocks keep their code. Log lines are appended to `log`.
CParsedScript CompileScript(const std::string& fileName, std::string_view text, int charset,
                            std::shared_ptr<const CIni> tagTable, ILuaChunkRunner* lua,
                            std::vector<std::string>& log);

// Opens `name`, else `name` + ".iet" (then `name` becomes that), reads tag.ini afresh and
// compiles the file into `script`. Returns true when neither file can be read, or when the file
// is refused for its size or block count (`log` then says why).
bool LoadScriptFile(std::string& name, int charset, ILuaChunkRunner* lua, CParsedScript& script,
                    std::vector<std::string>& log);

}  // namespace corvane
