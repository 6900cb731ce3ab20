// The embedded Lua 5.1 interpreter: one state for the engine's whole life (loads and resets keep
// it), with the standard libraries, the `pluto` module and the host object, an instance of the
// class `CLua` that the engine passes as the first argument of every Lua function it calls.
// Scripts reach the engine through the host object's methods (LuaApi.cpp); a method never raises
// a Lua error for a bad argument: it records the message as the last error text and returns nil
// or an empty table. Every entry into Lua runs protected, so a Lua error is reported as a failure
// (true) with the message as the last error text, and the engine goes on. `loadstring`, `load`
// and the host's own loaders accept text chunks only; `math.random` draws from the engine's
// generator. A script that never returns freezes the game, as in any engine that runs it on the
// main thread.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "engine/Corvane.h"

struct lua_State;

namespace corvane {

enum class LUA_MESSAGE {
    BAD_ARGUMENT,  // method name
    INCLUDE_NOT_FOUND,
    FILE_NOT_FOUND,
    BLOCK_NOT_FOUND,
    FUNCTION_NOT_FOUND,
    COUNT
};

class CLua : public ILuaHost {
public:
    // The engine is borrowed and must outlive the host.
    explicit CLua(CCorvane& engine);
    ~CLua() override;
    CLua(const CLua&) = delete;
    CLua& operator=(const CLua&) = delete;

    // Runs `code` as a chunk; true on failure.
    bool DoString(const std::string& code);
    // Calls the function that the dotted path `name` reaches from the global table with the host
    // object, and with a table of `args` when there are any; true on failure, also when the path
    // does not lead to a function.
    bool CallFunction(const std::string& name, const std::map<std::string, std::string>& args);
    // Runs the tag filter's function for the block's tag, if any; true on failure. `drop` is its
    // answer: true suppresses the tag.
    bool FilterTag(const CScriptBlock& block, bool& drop);
    const std::string& LastError() const { return m_lastError; }

    // ILuaHost, reporting failures with the last error text.
    bool RunChunk(const std::string& code, std::string& message) override;
    bool HasTagFilter() const override { return m_hasTagFilter; }
    bool FilterTag(const CScriptBlock& block, bool& drop, std::string& error) override;
    bool CallFunction(const std::string& name, const std::map<std::string, std::string>& args,
                      std::string& error) override;

    // For the host methods.
    CCorvane& Engine() { return m_engine; }
    // The message in the script character set, its markers filled with `args`.
    std::string Message(LUA_MESSAGE message, std::initializer_list<CLogArg> args = {});
    void SetLastError(std::string text) { m_lastError = std::move(text); }
    // Makes the value at the absolute stack index `index` the tag filter; nil switches filtering
    // off.
    void SetTagFilter(lua_State* L, int index);
    // True once the state is closing: finalisers that still call the host find it gone.
    bool IsClosing() const { return m_closing; }

private:
    void PushHost(lua_State* L);
    // Runs `body` protected with the state; true on a Lua error, whose text becomes the last
    // error text.
    template <typename Body>
    bool Protected(Body&& body);

    CCorvane& m_engine;
    lua_State* m_state = nullptr;
    std::string m_lastError;
    bool m_hasTagFilter = false;
    bool m_closing = false;
    int m_messagesCharset = -1;
    std::array<std::string, static_cast<std::size_t>(LUA_MESSAGE::COUNT)> m_messages;
};

// Makes the global `CLua`, the table of the host's methods, and leaves it on the stack. Raises
// Lua errors only when memory runs out.
void OpenHostMethods(lua_State* L, CLua& host);

// Makes a Lua host the engine's Lua service and registers `lua` and `calllua`.
std::shared_ptr<CLua> InstallLua(CCorvane& engine);
void RegisterLuaTags(CCorvane& engine);

}  // namespace corvane
