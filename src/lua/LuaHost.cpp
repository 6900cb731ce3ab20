/*
 * Owns one Lua state for the engine. Every call into it goes through Protected, which turns a Lua
 * error into the last error text and a true return. The constructor opens the standard libraries,
 * puts math.random and math.randomseed on the engine's generator, and stores a host object in the
 * registry. That object is passed first to functions called by name and to the tag filter. The
 * closing flag set by the destructor makes host-backed functions return nothing while finalisers
 * run.
 */
#include "lua/LuaHost.h"

#include <cmath>
#include <lua.hpp>
#include <new>
#include <string_view>
#include <type_traits>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "lua/LuaSupport.h"
#include "lua/Pluto.h"

namespace corvane {

namespace {

// The addresses of these name the host's values in the Lua registry; they are never written.
char HOST_KEY;
char TAG_FILTER_KEY;

void PushRegistryKey(lua_State* L, char& key) {
    lua_pushlightuserdata(L, &key);
}

const struct {
    LUA_MESSAGE id;
    const char* text;
} MESSAGES[] = {
    {LUA_MESSAGE::BAD_ARGUMENT, "%sの引数が不正です"},
    {LUA_MESSAGE::INCLUDE_NOT_FOUND, "includeで対象のファイルが見つかりません"},
    {LUA_MESSAGE::FILE_NOT_FOUND, "指定されたファイルが見つかりません"},
    {LUA_MESSAGE::BLOCK_NOT_FOUND,
     "getScriptBlockの引数が不正です。指定されたブロックは見つかりません"},
    {LUA_MESSAGE::FUNCTION_NOT_FOUND, "指定されたfunctionが見つかりません"},
};
// Message indexes m_messages by id, so every id needs a row; the assertion catches a table shorter
// or longer than the enum.
static_assert(std::size(MESSAGES) == static_cast<std::size_t>(LUA_MESSAGE::COUNT));

// The host of a function opened with the host as its first upvalue; null while the state closes.
CLua* HostOf(lua_State* L) {
    auto* host = static_cast<CLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    return host->IsClosing() ? nullptr : host;
}

// math.random and math.randomseed over the engine's generator, with the ranges and errors of
// the standard ones.
int Random(lua_State* L) {
    CLua* host = HostOf(L);
    if (host == nullptr) return 0;
    // With one argument 6 and a fraction of 0.5, the result is floor(3) + 1 = 4. With 3 and 5, a
    // fraction of 0.9 gives floor(2.7) + 3 = 5. The generator is drawn from before the arguments
    // are checked, so a call that raises an error still advances it.
    const double fraction = host->Engine().Random()() / 4294967296.0;
    switch (lua_gettop(L)) {
        case 0:
            lua_pushnumber(L, fraction);
            return 1;
        case 1: {
            const double upper = LuaNumberToInt(luaL_checknumber(L, 1));
            luaL_argcheck(L, 1 <= upper, 1, "interval is empty");
            lua_pushnumber(L, std::floor(fraction * upper) + 1);
            return 1;
        }
        case 2: {
            const double lower = LuaNumberToInt(luaL_checknumber(L, 1));
            const double upper = LuaNumberToInt(luaL_checknumber(L, 2));
            luaL_argcheck(L, lower <= upper, 2, "interval is empty");
            lua_pushnumber(L, std::floor(fraction * (upper - lower + 1)) + lower);
            return 1;
        }
        default:
            return luaL_error(L, "wrong number of arguments");
    }
}

int RandomSeed(lua_State* L) {
    CLua* host = HostOf(L);
    // The argument is checked even while closing. The seed is truncated to an integer and
    // reinterpreted, so -1 seeds the generator with 4294967295.
    const std::int32_t seed = LuaNumberToInt(luaL_checknumber(L, 1));
    if (host != nullptr) host->Engine().Random().seed(static_cast<std::uint32_t>(seed));
    return 0;
}

void OpenSharedRandom(lua_State* L, CLua& host) {
    lua_getglobal(L, "math");
    for (const luaL_Reg& row : {luaL_Reg{"random", Random}, luaL_Reg{"randomseed", RandomSeed}}) {
        lua_pushlightuserdata(L, &host);
        lua_pushcclosure(L, row.func, 1);
        lua_setfield(L, -2, row.name);
    }
    lua_pop(L, 1);
}

// Pushes what the dotted path reaches from the global table. Returns true, with nothing pushed,
// when the walk meets a value that is not a table or ends at one that is not a function.
bool PushPath(lua_State* L, std::string_view path) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    for (;;) {
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
        const std::size_t dot = path.find('.');
        const std::string_view part = path.substr(0, dot);
        lua_pushlstring(L, part.data(), part.size());
        // Each pass replaces the table on the stack with one field of it. For "ui.onClick", it
        // looks up ui in the globals, then onClick in ui. lua_gettable honours __index
        // metamethods.
        lua_gettable(L, -2);
        lua_remove(L, -2);
        if (dot == std::string_view::npos) break;
        path.remove_prefix(dot + 1);
    }
    if (lua_isfunction(L, -1)) return false;
    lua_pop(L, 1);
    return true;
}

void PushStringTable(lua_State* L, const std::map<std::string, std::string>& pairs) {
    lua_createtable(L, 0, static_cast<int>(pairs.size()));
    for (const auto& [key, value] : pairs) {
        lua_pushlstring(L, key.data(), key.size());
        lua_pushlstring(L, value.data(), value.size());
        lua_rawset(L, -3);
    }
}

}  // namespace

template <typename Body>
bool CLua::Protected(Body&& body) {
    using Call = std::remove_reference_t<Body>;
    const int status = lua_cpcall(
        m_state,
        [](lua_State* L) -> int {
            // lua_cpcall passes the body's address as the only stack value. It is popped so the
            // body starts on an empty stack.
            Call& call = *static_cast<Call*>(lua_touserdata(L, 1));
            lua_pop(L, 1);
            call(L);
            return 0;
        },
        &body);
    if (status == 0) return false;
    m_lastError = LuaErrorText(m_state, -1);
    lua_pop(m_state, 1);
    return true;
}

CLua::CLua(CCorvane& engine) : m_engine(engine) {
    m_state = luaL_newstate();
    if (m_state == nullptr) throw std::bad_alloc();
    // The standard set is base, package, table, io, os, string, math and debug.
    if (Protected([this](lua_State* L) {
            luaL_openlibs(L);
            OpenTextLoaders(L);
            OpenSharedRandom(L, *this);
            OpenPluto(L);
            // The host object: a userdata that the method table lends its methods.
            PushRegistryKey(L, HOST_KEY);
            lua_newuserdata(L, 0);
            lua_createtable(L, 0, 1);
            OpenHostMethods(L, *this);
            lua_setfield(L, -2, "__index");
            lua_setmetatable(L, -2);
            // Pops the key and the userdata pushed first, so registry[&HOST_KEY] holds the
            // userdata whose metatable's __index is the method table.
            lua_rawset(L, LUA_REGISTRYINDEX);
        })) {
        // Any failure during setup, not only lack of memory, closes the state and is reported as
        // bad_alloc.
        lua_close(m_state);
        throw std::bad_alloc();
    }
}

CLua::~CLua() {
    // Set before lua_close so that finalisers calling host methods or math.random during the close
    // find HostOf null and do nothing.
    m_closing = true;
    lua_close(m_state);
}

std::string CLua::Message(LUA_MESSAGE message, std::initializer_list<CLogArg> args) {
    const int charset = m_engine.Charset();
    // The whole table is converted again only when the engine's charset has changed since the last
    // call. Charsets other than UTF-8 get a lossy conversion with '?' for characters they cannot
    // hold.
    if (charset != m_messagesCharset) {
        for (const auto& row : MESSAGES) {
            m_messages[static_cast<std::size_t>(row.id)] =
                charset == CHARSET_UTF8
                    ? std::string(row.text)
                    : ConvertTextLossy(row.text, ENCODING::UTF8, EncodingOfCharset(charset), "?");
        }
        m_messagesCharset = charset;
    }
    return FormatTemplate(m_messages[static_cast<std::size_t>(message)], args);
}

void CLua::PushHost(lua_State* L) {
    PushRegistryKey(L, HOST_KEY);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

void CLua::SetTagFilter(lua_State* L, int index) {
    PushRegistryKey(L, TAG_FILTER_KEY);
    lua_pushvalue(L, index);
    lua_rawset(L, LUA_REGISTRYINDEX);
    // Any non-nil value counts as a filter. Nil clears it, and FilterTag then returns without
    // entering Lua.
    m_hasTagFilter = !lua_isnil(L, index);
}

bool CLua::DoString(const std::string& code) {
    return Protected([&code](lua_State* L) {
        // The code itself is the chunk name. A load error is raised so that Protected records it
        // as the last error text.
        if (LoadLuaText(L, code, code.c_str()) != 0) lua_error(L);
        lua_call(L, 0, 0);
    });
}

bool CLua::CallFunction(const std::string& name, const std::map<std::string, std::string>& args) {
    bool found = true;
    const bool failed = Protected([&](lua_State* L) {
        if (PushPath(L, name)) {
            found = false;
            return;
        }
        PushHost(L);
        if (!args.empty()) PushStringTable(L, args);
        lua_call(L, args.empty() ? 1 : 2, 0);
    });
    if (failed) return true;
    if (found) return false;
    // Reached when the path did not end at a function. The protected call itself succeeded, so the
    // not-found text is set here.
    m_lastError = Message(LUA_MESSAGE::FUNCTION_NOT_FOUND);
    return true;
}

bool CLua::FilterTag(const CScriptBlock& block, bool& drop) {
    drop = false;
    if (!m_hasTagFilter) return false;
    return Protected([&](lua_State* L) {
        PushRegistryKey(L, TAG_FILTER_KEY);
        lua_rawget(L, LUA_REGISTRYINDEX);
        // A filter that is not a table, or has no function under the tag's name, leaves drop
        // false. A truthy return drops the tag; an error returns true with drop still false.
        if (!lua_istable(L, -1)) return;
        const std::string& name = block.GetName();
        lua_pushlstring(L, name.data(), name.size());
        lua_gettable(L, -2);
        if (!lua_isfunction(L, -1)) return;
        PushHost(L);
        PushStringTable(L, block.GetParams());
        lua_call(L, 2, 1);
        drop = lua_toboolean(L, -1) != 0;
    });
}

bool CLua::RunChunk(const std::string& code, std::string& message) {
    const bool failed = DoString(code);
    // Success clears the message here, while the two overloads below leave `error` untouched when
    // nothing failed.
    message = failed ? m_lastError : std::string();
    return failed;
}

bool CLua::FilterTag(const CScriptBlock& block, bool& drop, std::string& error) {
    if (!FilterTag(block, drop)) return false;
    error = m_lastError;
    return true;
}

bool CLua::CallFunction(const std::string& name, const std::map<std::string, std::string>& args,
                        std::string& error) {
    if (!CallFunction(name, args)) return false;
    error = m_lastError;
    return true;
}

std::shared_ptr<CLua> InstallLua(CCorvane& engine) {
    auto host = std::make_shared<CLua>(engine);
    engine.Services().lua = host;
    RegisterLuaTags(engine);
    return host;
}

}  // namespace corvane
