// The methods of the host object. Each is called as host:method(...), so its arguments start at
// stack index 2. A bad argument never raises a Lua error: the method records the message as the
// host's last error text and returns nil (or an empty table where it returns tables).
#include <cstdint>
#include <deque>
#include <lua.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lua/LuaHost.h"
#include "lua/LuaSupport.h"
#include "storage/File.h"

namespace corvane {
namespace {

constexpr int ARG = 2;

using Method = int (*)(CLua& host, lua_State* L);

std::string_view StringAt(lua_State* L, int index) {
    std::size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    return std::string_view(text, size);
}

int BadArgument(CLua& host, const char* name) {
    host.SetLastError(host.Message(LUA_MESSAGE::BAD_ARGUMENT, {name}));
    return 0;
}

int BadArgumentTable(CLua& host, lua_State* L, LUA_MESSAGE message, const char* name) {
    host.SetLastError(host.Message(message, {name}));
    lua_newtable(L);
    return 1;
}

// Reads the whole file into `text`; true when it cannot be opened or read.
bool ReadFile(CFile& file, const std::string& name, std::string& text) {
    std::vector<std::uint8_t> bytes;
    if (file.Open(name) || file.ReadAll(bytes)) return true;
    text.assign(bytes.begin(), bytes.end());
    return false;
}

// Runs the chunk on the stack top; a Lua error becomes the last error text.
void RunChunk(CLua& host, lua_State* L) {
    if (lua_pcall(L, 0, 0, 0) != 0) {
        host.SetLastError(LuaErrorText(L, -1));
        lua_pop(L, 1);
    }
}

// The name's file is read as an operating-system path (relative names under the data folder)
// and run. Only when it cannot be opened or loaded is it looked for through the game's files:
// once its code has run, a runtime error is reported and the code is not run a second time.
int Include(CLua& host, lua_State* L) {
    if (lua_type(L, ARG) != LUA_TSTRING) return BadArgument(host, "include");
    const std::string name(StringAt(L, ARG));
    std::string text;
    CFile osFile;
    if (!ReadFile(osFile, name, text) && LoadLuaText(L, text, ("@" + name).c_str()) == 0) {
        RunChunk(host, L);
        return 0;
    }
    lua_settop(L, ARG);
    CCorvanePackFile gameFile;
    if (ReadFile(gameFile, name, text)) {
        host.SetLastError(host.Message(LUA_MESSAGE::INCLUDE_NOT_FOUND));
        return 0;
    }
    if (LoadLuaText(L, text, name.c_str()) != 0) {
        host.SetLastError(LuaErrorText(L, -1));
        return 0;
    }
    RunChunk(host, L);
    return 0;
}

int Debug(CLua& host, lua_State* L) {
    if (lua_type(L, ARG) != LUA_TSTRING) return BadArgument(host, "debug");
    host.Engine().Log().Format(0, "Lua: %s", {StringAt(L, ARG)});
    return 0;
}

int Now(CLua& host, lua_State* L) {
    lua_pushnumber(L, host.Engine().Clock().NowMs() & 0x7FFFFFFFu);
    return 1;
}

int RandomNumber(CLua& host, lua_State* L) {
    lua_pushnumber(L, host.Engine().Random()() % 65536);
    return 1;
}

int File(CLua& host, lua_State* L) {
    if (lua_type(L, ARG) != LUA_TSTRING) return BadArgument(host, "file");
    std::string text;
    CCorvanePackFile file;
    if (ReadFile(file, std::string(StringAt(L, ARG)), text)) {
        host.SetLastError(host.Message(LUA_MESSAGE::FILE_NOT_FOUND));
        return 0;
    }
    const std::string_view contents(text.c_str());
    lua_pushlstring(L, contents.data(), contents.size());
    return 1;
}

// Reads a tag description: a tag name, or a table with the name at index 1 and parameters under
// string keys (strings as they are, numbers as integers, other values skipped). True when the
// value is neither.
bool ReadTag(lua_State* L, int index, CScriptBlock& block) {
    block = CScriptBlock(std::string(), -1);
    if (lua_type(L, index) == LUA_TSTRING) {
        block.SetName(std::string(StringAt(L, index)));
        return false;
    }
    if (!lua_istable(L, index)) return true;
    lua_rawgeti(L, index, 1);
    if (lua_type(L, -1) == LUA_TSTRING) block.SetName(std::string(StringAt(L, -1)));
    lua_pop(L, 1);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // Only string keys are read as text: converting a key in place would confuse lua_next.
        if (lua_type(L, -2) == LUA_TSTRING) {
            const std::string key(StringAt(L, -2));
            if (lua_type(L, -1) == LUA_TSTRING) {
                block.SetParam(key, std::string(StringAt(L, -1)));
            } else if (lua_type(L, -1) == LUA_TNUMBER) {
                block.SetParam(key, std::to_string(LuaNumberToInt(lua_tonumber(L, -1))));
            }
        }
        lua_pop(L, 1);
    }
    return false;
}

int Tag(CLua& host, lua_State* L) {
    CScriptBlock block;
    if (ReadTag(L, ARG, block)) return BadArgument(host, "tag");
    host.Engine().Execute(block, false);
    return 0;
}

int EnqueueTag(CLua& host, lua_State* L) {
    CScriptBlock block;
    if (ReadTag(L, ARG, block)) return BadArgument(host, "tag");
    host.Engine().Caret().pending.push_back(std::move(block));
    return 0;
}

int Var(CLua& host, lua_State* L) {
    if (lua_type(L, ARG) != LUA_TSTRING) return BadArgument(host, "var");
    const std::string value = host.Engine().Variables().Evaluate(StringAt(L, ARG));
    lua_pushlstring(L, value.data(), value.size());
    return 1;
}

int SetTagFilter(CLua& host, lua_State* L) {
    lua_settop(L, ARG);
    host.SetTagFilter(L, ARG);
    return 0;
}

int GetScriptStatus(CLua& host, lua_State* L) {
    lua_pushnumber(L, host.Engine().Caret().status);
    return 1;
}

// Writes the status word directly: none of the effects of a status change happen.
int SetScriptStatus(CLua& host, lua_State* L) {
    if (lua_type(L, ARG) != LUA_TNUMBER) return BadArgument(host, "setScriptStatus");
    CCorvane::CCaret& caret = host.Engine().Caret();
    caret.previousStatus = caret.status;
    caret.status = static_cast<CCorvane::STATUS>(LuaNumberToInt(lua_tonumber(L, ARG)));
    return 0;
}

void PushPosition(lua_State* L, const CCorvane::CCaret& caret) {
    lua_createtable(L, 0, 2);
    lua_pushlstring(L, caret.file.data(), caret.file.size());
    lua_setfield(L, -2, "file");
    lua_pushnumber(L, caret.index);
    lua_setfield(L, -2, "index");
}

int GetScriptStack(CLua& host, lua_State* L) {
    const std::deque<CCorvane::CCaret>& stack = host.Engine().CallStack();
    lua_createtable(L, static_cast<int>(stack.size()), 1);
    int level = 0;
    for (const CCorvane::CCaret& entry : stack) {
        PushPosition(L, entry);
        lua_rawseti(L, -2, level++);
    }
    PushPosition(L, host.Engine().Caret());
    lua_rawseti(L, -2, level);
    return 1;
}

// An index outside the file (negative included) counts as its end when the engine goes on.
int SetScriptStack(CLua& host, lua_State* L) {
    if (!lua_istable(L, ARG)) return BadArgument(host, "setScriptStack");
    CCorvane::CCaret& caret = host.Engine().Caret();
    lua_getfield(L, ARG, "file");
    if (lua_type(L, -1) == LUA_TSTRING) caret.file = std::string(StringAt(L, -1));
    lua_getfield(L, ARG, "index");
    if (lua_type(L, -1) == LUA_TNUMBER) caret.index = LuaNumberToInt(lua_tonumber(L, -1));
    return 0;
}

int GetScriptBlock(CLua& host, lua_State* L) {
    constexpr const char* name = "getScriptBlock";
    if (!lua_istable(L, ARG)) {
        return BadArgumentTable(host, L, LUA_MESSAGE::BAD_ARGUMENT, name);
    }
    lua_getfield(L, ARG, "file");
    lua_getfield(L, ARG, "index");
    const CCorvane::CScript* script = lua_type(L, -2) == LUA_TSTRING
                                          ? host.Engine().FindScript(std::string(StringAt(L, -2)))
                                          : nullptr;
    const std::int32_t index =
        lua_type(L, -1) == LUA_TNUMBER ? LuaNumberToInt(lua_tonumber(L, -1)) : -1;
    if (script == nullptr || index < 0 || std::size_t(index) >= script->blocks.size()) {
        return BadArgumentTable(host, L, LUA_MESSAGE::BLOCK_NOT_FOUND, name);
    }
    const CScriptBlock& block = *script->blocks[std::size_t(index)];
    lua_createtable(L, 0, 3);
    lua_pushlstring(L, block.GetName().data(), block.GetName().size());
    lua_setfield(L, -2, "command");
    lua_pushnumber(L, block.GetLine());
    lua_setfield(L, -2, "line");
    lua_createtable(L, 0, static_cast<int>(block.GetParams().size()));
    for (const auto& [key, value] : block.GetParams()) {
        lua_pushlstring(L, key.data(), key.size());
        lua_pushlstring(L, value.data(), value.size());
        lua_rawset(L, -3);
    }
    lua_setfield(L, -2, "parameter");
    return 1;
}

int SetEventHandler(CLua& host, lua_State* L) {
    if (!lua_istable(L, ARG)) return BadArgument(host, "setEventHandler");
    CCorvane& engine = host.Engine();
    const struct {
        const char* key;
        std::string& name;
    } handlers[] = {
        {"onEnterFrame", engine.LuaEnterFrame()},
        {"onClickWait", engine.LuaClickWaitIn()},
        {"onClickWaitIn", engine.LuaClickWaitIn()},
        {"onClickWaitOut", engine.LuaClickWaitOut()},
        {"onSave", engine.LuaOnSave()},
        {"onLoad", engine.LuaOnLoad()},
    };
    lua_pushnil(L);
    while (lua_next(L, ARG) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING) {
            const std::string_view key = StringAt(L, -2);
            for (const auto& handler : handlers) {
                if (key == handler.key) handler.name = std::string(StringAt(L, -1));
            }
        }
        lua_pop(L, 1);
    }
    return 0;
}

// The key queries, one per input-state question.
template <bool (CInput::*query)(int)>
int KeyQuery(CLua& host, lua_State* L, const char* name) {
    if (lua_type(L, ARG) != LUA_TNUMBER) return BadArgument(host, name);
    lua_pushboolean(L, (host.Engine().Input().*query)(LuaNumberToInt(lua_tonumber(L, ARG))));
    return 1;
}

int IsPush(CLua& host, lua_State* L) {
    return KeyQuery<&CInput::IsPush>(host, L, "isPush");
}
int IsDown(CLua& host, lua_State* L) {
    return KeyQuery<&CInput::IsDown>(host, L, "isDown");
}
int IsDownEdge(CLua& host, lua_State* L) {
    return KeyQuery<&CInput::IsDownEdge>(host, L, "isDownEdge");
}
int IsUpEdge(CLua& host, lua_State* L) {
    return KeyQuery<&CInput::IsUpEdge>(host, L, "isUpEdge");
}
// A key code, like isDownEdge; key roles are not consulted.
int IsDecide(CLua& host, lua_State* L) {
    return KeyQuery<&CInput::IsDownEdge>(host, L, "isDecide");
}

int GetMousePoint(CLua& host, lua_State* L) {
    const CInput::CPosition point = host.Engine().Input().GetPoint();
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, point.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, point.y);
    lua_setfield(L, -2, "y");
    return 1;
}

const struct {
    const char* name;
    Method run;
} METHODS[] = {
    {"include", Include},
    {"debug", Debug},
    {"now", Now},
    {"random", RandomNumber},
    {"file", File},
    {"tag", Tag},
    {"enqueueTag", EnqueueTag},
    {"var", Var},
    {"setTagFilter", SetTagFilter},
    {"getScriptStatus", GetScriptStatus},
    {"setScriptStatus", SetScriptStatus},
    {"getScriptStack", GetScriptStack},
    {"setScriptStack", SetScriptStack},
    {"getScriptBlock", GetScriptBlock},
    {"setEventHandler", SetEventHandler},
    {"isPush", IsPush},
    {"isDown", IsDown},
    {"isDownEdge", IsDownEdge},
    {"isUpEdge", IsUpEdge},
    {"isDecide", IsDecide},
    {"getMousePoint", GetMousePoint},
};

// Every method is this closure over the host and the method; once the state closes, finalisers
// that still call the host get nothing back.
int CallMethod(lua_State* L) {
    auto* host = static_cast<CLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (host->IsClosing()) return 0;
    return METHODS[lua_tointeger(L, lua_upvalueindex(2))].run(*host, L);
}

}  // namespace

void OpenHostMethods(lua_State* L, CLua& host) {
    lua_createtable(L, 0, static_cast<int>(std::size(METHODS)));
    for (std::size_t i = 0; i < std::size(METHODS); ++i) {
        lua_pushlightuserdata(L, &host);
        lua_pushinteger(L, static_cast<lua_Integer>(i));
        lua_pushcclosure(L, CallMethod, 2);
        lua_setfield(L, -2, METHODS[i].name);
    }
    lua_pushvalue(L, -1);
    lua_setglobal(L, "CLua");
}

}  // namespace corvane
