/*
 * Implements `pluto.persist` and `pluto.unpersist` as a tagged byte format. CPersister walks a
 * value depth first and appends tags and bodies to a text that starts with MAGIC. Before writing
 * any non-scalar it looks the value up in the permanents table, and it numbers tables as it first
 * meets them, so repeats and cycles become references. CUnpersister reads the same format back
 * with a cursor, checks every count and reference against the text, and keeps the tables it builds
 * in a scratch table indexed by number so that references resolve. Both cap recursion at
 * MAX_PLUTO_DEPTH and report every problem through luaL_error.
 */
#include "lua/Pluto.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane {
namespace {

// The text: MAGIC, then one value. A value is a tag byte and its body; a table's body is its
// metatable (a value, nil for none), then key and value pairs, ended by a nil key. Tables are
// numbered from 1 in the order they are first written; REFERENCE names an earlier one. Counts
// and lengths are unsigned LEB128 of at most 32 bits, numbers 8 little-endian bytes of a double.
constexpr std::string_view MAGIC = "CVPL\1";

enum TAG : std::uint8_t {
    TAG_NIL = 0,
    TAG_FALSE = 1,
    TAG_TRUE = 2,
    TAG_NUMBER = 3,
    TAG_STRING = 4,
    TAG_TABLE = 5,
    TAG_REFERENCE = 6,
    TAG_PERMANENT = 7,
};

// These scalar types can serve as permanent keys, and values of these types are never looked up in
// the permanents table when written.
bool IsPermanentKey(int type) {
    return type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING;
}

class CPersister {
public:
    CPersister(lua_State* L, int permanents) : m_state(L), m_permanents(permanents) {}

    // Appends the value at the absolute stack index `index`.
    void Write(int index, int depth) {
        lua_State* L = m_state;
        // Depth grows by one for each metatable, key and value below the root, so deep nesting
        // raises a Lua error before it can exhaust the C stack.
        if (depth > MAX_PLUTO_DEPTH) luaL_error(L, "pluto: values are nested too deeply");
        luaL_checkstack(L, 4, "pluto: values are nested too deeply");
        const int type = lua_type(L, index);
        // Nil and scalars are always written as themselves, even if the permanents table maps
        // them. Every other value is replaced by its key when it has one, which is the only way
        // functions, userdata and threads can be written.
        if (type != LUA_TNIL && !IsPermanentKey(type) && WritePermanent(index)) return;
        switch (type) {
            case LUA_TNIL:
                m_text.push_back(char(TAG_NIL));
                break;
            case LUA_TBOOLEAN:
                m_text.push_back(char(lua_toboolean(L, index) ? TAG_TRUE : TAG_FALSE));
                break;
            case LUA_TNUMBER:
                WriteNumber(lua_tonumber(L, index));
                break;
            case LUA_TSTRING:
                WriteString(index);
                break;
            case LUA_TTABLE:
                WriteTable(index, depth);
                break;
            default:
                luaL_error(L, "pluto: a %s value cannot be persisted", luaL_typename(L, index));
        }
    }

    const std::string& Text() const { return m_text; }

private:
    // Writes the permanent key of the value when it has one; false when it has none.
    bool WritePermanent(int index) {
        lua_State* L = m_state;
        lua_pushvalue(L, index);
        // The lookup is raw, so a metatable on the permanents table cannot intercept it.
        lua_rawget(L, m_permanents);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        if (!IsPermanentKey(lua_type(L, -1))) {
            luaL_error(L, "pluto: a permanent key must be a boolean, a number or a string");
        }
        m_text.push_back(char(TAG_PERMANENT));
        // The key is a scalar, so writing it recurses no further and depth can restart at 0.
        Write(lua_gettop(L), 0);
        lua_pop(L, 1);
        return true;
    }

    // Writes seven bits per byte, low bits first, with the high bit set while more bytes follow.
    // Example: 300 becomes 0xAC then 0x02, and 0 becomes a single 0x00.
    void WriteCount(std::uint32_t count) {
        do {
            const std::uint8_t low = count & 0x7F;
            count >>= 7;
            m_text.push_back(char(count != 0 ? low | 0x80 : low));
        } while (count != 0);
    }

    void WriteNumber(double number) {
        std::uint64_t bits = 0;
        // The bytes are taken by shifting, so they come out low first whatever the host's byte
        // order, matching Number on the reading side.
        std::memcpy(&bits, &number, sizeof bits);
        m_text.push_back(char(TAG_NUMBER));
        for (int i = 0; i < 8; ++i) m_text.push_back(char(bits >> (8 * i)));
    }

    void WriteString(int index) {
        std::size_t size = 0;
        const char* text = lua_tolstring(m_state, index, &size);
        // Lengths are written as 32-bit counts, so a longer string cannot be described.
        if (size > UINT32_MAX) luaL_error(m_state, "pluto: a string is too long");
        m_text.push_back(char(TAG_STRING));
        WriteCount(std::uint32_t(size));
        m_text.append(text, size);
    }

    void WriteTable(int index, int depth) {
        lua_State* L = m_state;
        // When a table is met again, whether it is shared or part of a cycle, only a reference to
        // its number is written, not its contents again.
        const void* table = lua_topointer(L, index);
        const auto known = m_tables.find(table);
        if (known != m_tables.end()) {
            m_text.push_back(char(TAG_REFERENCE));
            WriteCount(known->second);
            return;
        }
        // The number is registered before the contents are written, so a table that contains
        // itself refers back to its own number. The numbers 1, 2, 3 and on match the order
        // CUnpersister assigns.
        const std::uint32_t id = std::uint32_t(m_tables.size() + 1);
        m_tables.emplace(table, id);
        m_text.push_back(char(TAG_TABLE));
        if (lua_getmetatable(L, index)) {
            Write(lua_gettop(L), depth + 1);
            lua_pop(L, 1);
        } else {
            m_text.push_back(char(TAG_NIL));
        }
        lua_pushnil(L);
        // `index` is absolute, so the pushes inside the loop do not shift it. Popping only the
        // value leaves the key that lua_next needs for the next step.
        while (lua_next(L, index) != 0) {
            const int value = lua_gettop(L);
            Write(value - 1, depth + 1);
            Write(value, depth + 1);
            lua_pop(L, 1);
        }
        // A nil key ends the pairs, since no real key can be nil.
        m_text.push_back(char(TAG_NIL));
    }

    lua_State* m_state;
    int m_permanents;
    std::string m_text{MAGIC};
    // Tables cannot move or be collected while the value being written holds them.
    std::unordered_map<const void*, std::uint32_t> m_tables;
};

class CUnpersister {
public:
    // `permanents` and `tables` (an empty table that collects the tables read, by number) are
    // absolute stack indexes.
    CUnpersister(lua_State* L, int permanents, int tables, std::string_view text)
        : m_state(L), m_permanents(permanents), m_tables(tables), m_text(text) {}

    // Pushes the whole text's value.
    void ReadAll() {
        // substr clamps to the text's length, so a text shorter than MAGIC simply fails the
        // comparison.
        if (m_text.substr(0, MAGIC.size()) != MAGIC) Fail("the text is not a persisted value");
        m_at = MAGIC.size();
        Read(0);
        // Trailing bytes are refused, so a text holds exactly one value.
        if (m_at != m_text.size()) Fail("the text goes on after its value");
    }

private:
    [[noreturn]] void Fail(const char* why) {
        luaL_error(m_state, "pluto: %s", why);
        std::abort();  // luaL_error raises and never returns
    }

    std::uint8_t Byte() {
        if (m_at >= m_text.size()) Fail("the text ends too early");
        return std::uint8_t(m_text[m_at++]);
    }

    // Decodes what WriteCount writes. The value is checked after each byte because a fifth byte
    // can still carry bits above 32, and a continuation bit on the fifth byte fails. Example: 0xAC
    // 0x02 gives 44 + 2 * 128 = 300.
    std::uint32_t Count() {
        std::uint64_t count = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = Byte();
            count |= std::uint64_t(byte & 0x7F) << shift;
            if (count > UINT32_MAX) Fail("a count is out of range");
            if ((byte & 0x80) == 0) return std::uint32_t(count);
            if (shift >= 28) Fail("a count is out of range");
        }
    }

    // Pushes one value.
    void Read(int depth) {
        lua_State* L = m_state;
        if (depth > MAX_PLUTO_DEPTH) Fail("values are nested too deeply");
        luaL_checkstack(L, 4, "pluto: values are nested too deeply");
        switch (Byte()) {
            case TAG_NIL:
                lua_pushnil(L);
                break;
            case TAG_FALSE:
            case TAG_TRUE:
                // Byte has already advanced, so the tag just read is at m_at - 1.
                lua_pushboolean(L, m_text[m_at - 1] == TAG_TRUE);
                break;
            case TAG_NUMBER:
                lua_pushnumber(L, Number());
                break;
            case TAG_STRING: {
                const std::uint32_t size = Count();
                // The size is compared with the bytes that remain, so m_at + size is never
                // computed and cannot wrap.
                if (size > m_text.size() - m_at) Fail("a string runs past the end of the text");
                lua_pushlstring(L, m_text.data() + m_at, size);
                m_at += size;
                break;
            }
            case TAG_TABLE:
                ReadTable(depth);
                break;
            case TAG_REFERENCE: {
                const std::uint32_t id = Count();
                // Only tables that have already begun can be named, including ones still being
                // read, so a cycle resolves to the same Lua table.
                if (id == 0 || id > m_tableCount) Fail("a reference names no earlier table");
                lua_rawgeti(L, m_tables, int(id));
                break;
            }
            case TAG_PERMANENT:
                ReadPermanent(depth);
                break;
            default:
                Fail("the text holds an unknown kind of value");
        }
    }

    double Number() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= std::uint64_t(Byte()) << (8 * i);
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        return number;
    }

    void ReadTable(int depth) {
        lua_State* L = m_state;
        // Table numbers become int indexes in the scratch table, so the count stops at INT32_MAX.
        if (m_tableCount == INT32_MAX) Fail("the text holds too many tables");
        lua_newtable(L);
        const int table = lua_gettop(L);
        lua_pushvalue(L, table);
        // The table is registered before its contents are read, matching the writer's numbering,
        // so references inside it to itself or its ancestors resolve.
        lua_rawseti(L, m_tables, int(++m_tableCount));
        Read(depth + 1);
        if (lua_istable(L, -1)) {
            // The metatable is set before any pair is stored; lua_rawset below keeps its
            // __newindex out of the way.
            lua_setmetatable(L, table);
        } else if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
        } else {
            Fail("a metatable is not a table");
        }
        for (;;) {
            Read(depth + 1);
            if (lua_isnil(L, -1)) break;
            // Only NaN differs from itself. The check gives a named error before lua_rawset could
            // be handed a NaN key.
            if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) != lua_tonumber(L, -1)) {
                Fail("a table key is NaN");
            }
            Read(depth + 1);
            lua_rawset(L, table);
        }
        // Pops the nil key that ended the loop, leaving the table on top.
        lua_pop(L, 1);
    }

    void ReadPermanent(int depth) {
        lua_State* L = m_state;
        Read(depth + 1);
        if (!IsPermanentKey(lua_type(L, -1)))
            Fail("a permanent key is not a boolean, number or string");
        // lua_rawget replaces the key on the stack with the value it maps to.
        lua_rawget(L, m_permanents);
        // A permanent key must map to something, so a missing entry is an error rather than a nil
        // in the result.
        if (lua_isnil(L, -1)) Fail("a permanent key is not in the permanents table");
    }

    lua_State* m_state;
    int m_permanents;
    int m_tables;
    std::string_view m_text;
    std::size_t m_at = 0;
    std::uint32_t m_tableCount = 0;
};

int Persist(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    // Pads or trims the stack to exactly two slots, so the value is at 2 (nil included) and the
    // persister's pushes start at 3.
    lua_settop(L, 2);
    CPersister persister(L, 1);
    persister.Write(2, 0);
    lua_pushlstring(L, persister.Text().data(), persister.Text().size());
    return 1;
}

int Unpersist(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    std::size_t size = 0;
    const char* text = luaL_checklstring(L, 2, &size);
    lua_settop(L, 2);
    // The scratch table for tables read sits at 3, and ReadAll pushes the result above it, which
    // is the one value returned.
    lua_newtable(L);
    CUnpersister(L, 1, 3, std::string_view(text, size)).ReadAll();
    return 1;
}

const luaL_Reg FUNCTIONS[] = {
    {"persist", Persist},
    {"unpersist", Unpersist},
    {nullptr, nullptr},
};

}  // namespace

void OpenPluto(lua_State* L) {
    // luaL_register leaves the module table on the stack, and the pop restores the caller's stack.
    luaL_register(L, "pluto", FUNCTIONS);
    lua_pop(L, 1);
}

}  // namespace corvane
