// An engine with the Lua host installed, and helpers that run Lua code with the host object at
// hand. Lua reports results through the fixture's `mark` tag: host:tag{'mark', id=...}.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/EngineFixture.h"
#include "lua/LuaHost.h"

namespace corvane::testing_engine {

class LuaTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_lua = InstallLua(Engine());
    }

    void TearDown() override {
        m_lua.reset();
        EngineTest::TearDown();
    }

    // A new engine and host; the old host closes with the old engine.
    void MakeLuaEngine() {
        m_lua.reset();
        MakeEngine();
        m_lua = InstallLua(Engine());
    }

    // Runs `code` as a chunk; a Lua error fails the test.
    void Run(const std::string& code) {
        ASSERT_FALSE(m_lua->DoString(code)) << m_lua->LastError() << "\n" << code;
    }

    // Runs `code` as a chunk and expects it to fail with `message` within the last error text.
    void ExpectError(const std::string& code, const std::string& message) {
        EXPECT_TRUE(m_lua->DoString(code)) << code;
        EXPECT_NE(m_lua->LastError().find(message), std::string::npos) << code << "\n"
                                                                       << m_lua->LastError();
    }

    // Runs `body` as the body of a function of `host`; true on a Lua error.
    bool CallWithHost(const std::string& body) {
        Run("function test_body(host)\n" + body + "\nend");
        return m_lua->CallFunction("test_body", {});
    }

    // The text of the Lua expression `expression`, with `host` at hand: nil is "nil", a table
    // "table:N" with N its number of keys, anything else tostring's text.
    std::string Show(const std::string& expression) {
        marks.clear();
        const bool failed = CallWithHost("local value = " + expression +
                                         "\nlocal text = tostring(value)\n"
                                         "if type(value) == 'table' then\n"
                                         "  local n = 0\n"
                                         "  for _ in pairs(value) do n = n + 1 end\n"
                                         "  text = 'table:' .. n\n"
                                         "end\n"
                                         "host:tag{'mark', id = text}");
        if (failed) return "error: " + m_lua->LastError();
        return marks.empty() ? "<nothing marked>" : marks.back();
    }

    std::shared_ptr<CLua> m_lua;
};

}  // namespace corvane::testing_engine
