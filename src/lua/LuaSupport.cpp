/*
 * Provides the host's text-only chunk loaders, which replace the base library's `loadstring` and
 * `load`, plus conversions of Lua error objects and numbers. Both loaders end in LoadLuaText,
 * which refuses input that starts with the bytecode signature's first byte, and then in
 * LoadResult, which turns the status into either the chunk or nil and a message.
 */
#include "lua/LuaSupport.h"

#include <cmath>
#include <limits>
#include <lua.hpp>

namespace corvane {
namespace {

// Both loaders return the chunk, or nil and the message, as the base library's do.
int LoadResult(lua_State* L, int status) {
    // On failure the message is on top, so pushing nil and inserting it below gives the two
    // results nil and message.
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int LoadString(lua_State* L) {
    std::size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    // Without a name, the chunk is named by its own text, as the base `loadstring` does.
    const char* chunkName = luaL_optstring(L, 2, text);
    return LoadResult(L, LoadLuaText(L, std::string_view(text, size), chunkName));
}

// load(reader [, chunkname]): the reader's pieces are joined first, so that the first byte can
// be checked before anything is parsed. An error of the reader is returned like a load error.
int LoadPieces(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    std::string text;
    for (;;) {
        lua_pushvalue(L, 1);
        // A reader error leaves its error object on top, so it becomes the message returned with
        // nil and nothing is loaded.
        if (lua_pcall(L, 0, 1, 0) != 0) return LoadResult(L, LUA_ERRSYNTAX);
        if (lua_isnil(L, -1)) break;
        if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER) {
            lua_pushstring(L, "reader function must return a string");
            return LoadResult(L, LUA_ERRSYNTAX);
        }
        std::size_t size = 0;
        const char* piece = lua_tolstring(L, -1, &size);
        // An empty piece ends the pieces just as nil does; either one stays on top for the pop
        // after the loop.
        if (size == 0) break;
        text.append(piece, size);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return LoadResult(L, LoadLuaText(L, text, chunkName));
}

}  // namespace

int LoadLuaText(lua_State* L, std::string_view text, const char* chunkName) {
    // luaL_loadbuffer itself uses the first byte of LUA_SIGNATURE to tell bytecode from text, so a
    // match is refused before the loader sees it. Empty text passes and loads as an empty chunk.
    if (!text.empty() && text[0] == LUA_SIGNATURE[0]) {
        lua_pushstring(L, "precompiled chunks are not accepted");
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, text.data(), text.size(), chunkName);
}

std::string LuaErrorText(lua_State* L, int index) {
    std::size_t size = 0;
    // Only strings and numbers are read as text, so any other object, a table with __tostring
    // included, is named by its type instead.
    const char* text = lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER
                           ? lua_tolstring(L, index, &size)
                           : nullptr;
    if (text != nullptr) return std::string(text, size);
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

std::int32_t LuaNumberToInt(double value) {
    // NaN fails every comparison, so it must be caught before the clamps. Example: 3.9 gives 3,
    // -3.9 gives -3, and 1e10 gives 2147483647.
    if (std::isnan(value)) return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    if (value <= low) return std::numeric_limits<std::int32_t>::min();
    if (value >= high) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(value));
}

void OpenTextLoaders(lua_State* L) {
    lua_register(L, "loadstring", LoadString);
    lua_register(L, "load", LoadPieces);
}

}  // namespace corvane
