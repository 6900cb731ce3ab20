// The `pluto` module for scripts: `pluto.persist(permanents, value)` turns nil, booleans, numbers,
// strings and tables (shared references, cycles and metatables kept) into a string, and
// `pluto.unpersist(permanents, text)` turns it back. The permanents table names values that are
// not written but stand for a key: when persisting it maps a value (a table, function, userdata
// or thread) to its key, when unpersisting the key to the value; keys are booleans, numbers or
// strings. Any other value, a malformed text or nesting deeper than MAX_PLUTO_DEPTH raises a
// Lua error. The reader checks every length and reference against the text and never loads code.
#pragma once

struct lua_State;

namespace corvane {

inline constexpr int MAX_PLUTO_DEPTH = 200;

// Registers the module as the global `pluto` and in package.loaded.
void OpenPluto(lua_State* L);

}  // namespace corvane
