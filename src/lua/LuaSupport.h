// Pieces of the Lua host that do not need the engine: loading chunks from text only, error objects
// as text, and Lua numbers as engine integers. Every function here runs inside a protected call
// (it may raise Lua errors only where it says so).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct lua_State;

namespace corvane {

// Loads `text` as a Lua chunk named `chunkName` and pushes the function; on failure pushes the
// error message instead and returns Lua's error status (0 on success). Precompiled chunks are
// refused: Lua 5.1 does not verify bytecode, and a crafted chunk can crash the interpreter.
int LoadLuaText(lua_State* L, std::string_view text, const char* chunkName);

// The error object at `index` as text; objects that are not strings or numbers are named by type.
std::string LuaErrorText(lua_State* L, int index);

// A Lua number as an engine integer: truncated toward zero, clamped to the int32 range, NaN 0.
std::int32_t LuaNumberToInt(double value);

// Replaces the base library's `loadstring` and `load` with versions that load text chunks only.
// Raises no error.
void OpenTextLoaders(lua_State* L);

}  // namespace corvane
