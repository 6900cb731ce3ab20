// pluto.persist and pluto.unpersist, driven from Lua: what round-trips, what is refused, and that
// damaged texts end in a Lua error from the reader, never in a crash or a read past the text.
#include <string>

#include "lua/LuaFixture.h"

namespace corvane::testing_engine {
namespace {

// Each test starts from the sample and sample_text that SetUp builds.
class PlutoTest : public LuaTest {
protected:
    void SetUp() override {
        // The base SetUp installs the host that Run needs.
        LuaTest::SetUp();
        // A sample with every kind of value the module writes: shared tables, a cycle through
        // a metatable, a table as a key, numbers that text would not keep exactly.
        Run("shared = {1, 2, 3}\n"
            "meta = {__index = {missing = 'inherited'}}\n"
            "sample = {n = 1.5, tiny = 2^-1074, huge = -1/0, zero = -tonumber('0'), yes = true, no "
            "= false,\n"
            "          text = 'a\\0b', a = shared, b = shared, [shared] = 'key', [7] = 'seven'}\n"
            "sample.self = sample\n"
            "meta.owner = sample\n"
            "setmetatable(sample, meta)\n"
            "sample_text = pluto.persist({}, sample)");
    }
};

// Unpersisting builds new tables. The copy keeps its cycle, stores its shared table once, and
// keeps table keys, exact numbers and the metatable's link back. Negative zero is checked through
// 1/zero, because -0 == 0, and NaN is checked by self-inequality.
TEST_F(PlutoTest, ValuesRoundTripWithSharedTablesCyclesAndMetatables) {
    Run("local copy = pluto.unpersist({}, sample_text)\n"
        "assert(copy ~= sample and copy.self == copy, 'the cycle')\n"
        "assert(copy.a == copy.b and copy.a ~= shared and copy.a[3] == 3, 'the shared table')\n"
        "assert(copy[copy.a] == 'key' and copy[7] == 'seven', 'table and number keys')\n"
        "assert(copy.n == 1.5 and copy.tiny == 2^-1074 and copy.huge == -1/0, 'numbers')\n"
        "assert(1/copy.zero == -1/0, 'negative zero')\n"
        "assert(copy.yes == true and copy.no == false and copy.text == 'a\\0b', 'text, booleans')\n"
        "local meta = getmetatable(copy)\n"
        "assert(meta.owner == copy and copy.missing == 'inherited', 'the metatable')\n"
        "for _, v in ipairs({0/0, 'plain', true, 42}) do\n"
        "  local back = pluto.unpersist({}, pluto.persist({}, v))\n"
        "  assert(back == v or (v ~= v and back ~= back), tostring(v))\n"
        "end\n"
        "assert(pluto.unpersist({}, pluto.persist({}, nil)) == nil)");
}

// Permanents map values to keys when writing and keys back to values when reading, so print and
// shared return as the very same objects. The errors cover values with no persisted form, a table
// as a permanent key, a key missing when reading, nesting 300 levels deep in either direction, and
// damaged texts.
TEST_F(PlutoTest, PermanentsStandForValuesInBothDirections) {
    Run("local text = pluto.persist({[print] = 'print', [shared] = 1}, {f = print, t = shared})\n"
        "local back = pluto.unpersist({print = print, [1] = shared}, text)\n"
        "assert(back.f == print and back.t == shared)");
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"pluto.persist({}, print)", "pluto: a function value cannot be persisted"},
        {"pluto.persist({}, {co = coroutine.create(function() end)})",
         "pluto: a thread value cannot be persisted"},
        {"pluto.persist({}, newproxy())", "pluto: a userdata value cannot be persisted"},
        {"pluto.persist({[print] = {}}, print)",
         "pluto: a permanent key must be a boolean, a number or a string"},
        {"pluto.unpersist({}, pluto.persist({[print] = 'p'}, print))",
         "pluto: a permanent key is not in the permanents table"},
        {"local t = {} for i = 1, 300 do t = {t} end pluto.persist({}, t)",
         "pluto: values are nested too deeply"},
        {"pluto.persist(nil, 1)", "bad argument #1 to 'persist'"},
        {"pluto.unpersist({}, 5)", "pluto: the text is not a persisted value"},
        {"pluto.unpersist({}, '')", "pluto: the text is not a persisted value"},
        {"pluto.unpersist({}, sample_text .. 'x')", "pluto: the text goes on after its value"},
        {"pluto.unpersist({}, 'CVPL\\1\\6\\1')", "pluto: a reference names no earlier table"},
        {"pluto.unpersist({}, 'CVPL\\1\\9')", "pluto: the text holds an unknown kind of value"},
        {"pluto.unpersist({}, 'CVPL\\1\\4\\255\\255\\255\\255\\127')", "pluto: a count is out"},
        {"pluto.unpersist({}, 'CVPL\\1\\4\\9ab')", "pluto: a string runs past the end"},
        {"pluto.unpersist({}, 'CVPL\\1\\5\\1')", "pluto: a metatable is not a table"},
        {"pluto.unpersist({}, 'CVPL\\1\\5\\0\\3\\0\\0\\0\\0\\0\\0\\248\\127\\2\\0')",
         "pluto: a table key is NaN"},
        {"pluto.unpersist({}, 'CVPL\\1' .. string.rep('\\5\\0', 300))",
         "pluto: values are nested too deeply"},
    };
    // Every case must raise, and the message may follow a position prefix because only a substring
    // is checked.
    for (const auto& c : cases) ExpectError(c.code, c.message);
}

// The fixed seed makes the 3000 rounds the same on each run. Every proper prefix must fail, while
// an edited text may read successfully; a removal happens only while more than one byte is left.
TEST_F(PlutoTest, DamagedTextsRaiseErrorsFromTheReader) {
    // Every cut of the sample, then random edits of it: each either reads or raises the reader's
    // own error.
    Run("for i = 0, #sample_text - 1 do\n"
        "  local ok, message = pcall(pluto.unpersist, {}, sample_text:sub(1, i))\n"
        "  assert(not ok and message:find('^pluto: '), i .. ': ' .. tostring(message))\n"
        "end\n"
        "math.randomseed(2024)\n"
        "for round = 1, 3000 do\n"
        "  local bytes = {sample_text:byte(1, -1)}\n"
        "  for edit = 1, math.random(1, 4) do\n"
        "    local at = math.random(#bytes)\n"
        "    local kind = math.random(3)\n"
        "    if kind == 1 then bytes[at] = math.random(0, 255)\n"
        "    elseif kind == 2 then table.insert(bytes, at, math.random(0, 255))\n"
        "    elseif #bytes > 1 then table.remove(bytes, at) end\n"
        "  end\n"
        "  local ok, message = pcall(pluto.unpersist, {}, string.char(unpack(bytes)))\n"
        "  assert(ok or message:find('^pluto: '), round .. ': ' .. tostring(message))\n"
        "end");
}

}  // namespace
}  // namespace corvane::testing_engine
