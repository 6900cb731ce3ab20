// The debug server's requests on an engine of their own: the gate on Host and Origin, targets of
// any shape a peer may send, the variable and trace answers, the dump's escaping, and Lua.
#include <gtest/gtest.h>

#include "debug/DebugActor.h"
#include "engine/EngineFixture.h"
#include "lua/LuaHost.h"
#include "variables/CorvaneVariables.h"

namespace corvane {
namespace {

// The port the actor is built with; Request's default Host carries it, and the gate cases below
// accept only Hosts ending in exactly ":8123".
constexpr std::uint16_t PORT = 8123;

// Each test gets an engine of its own with Lua installed and an actor built on it, so Lua posts
// can run and variables and the caret can be set straight through Engine().
class DebugActorTest : public testing_engine::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        InstallLua(Engine());
        m_actor = std::make_unique<CDebugActor>(Engine(), PORT);
    }
    void TearDown() override {
        // The actor is destroyed before the base tear-down, so it never outlives the engine it was
        // constructed from.
        m_actor.reset();
        EngineTest::TearDown();
    }

    // The Host already matches PORT and origin is left as CHttpRequest sets it by default, so a
    // test only overrides what it checks.
    CHttpRequest Request(const std::string& method, const std::string& path,
                         const std::string& body = "") const {
        CHttpRequest request;
        request.method = method;
        request.path = path;
        request.host = "127.0.0.1:8123";
        request.body = body;
        return request;
    }

    std::unique_ptr<CDebugActor> m_actor;
};

TEST_F(DebugActorTest, ServesOnlyItsOwnHostAndOrigin) {
    BootWith("[var name=t.ran data=0]\n[stop]\n");
    Frame();
    const std::string setter = "t = 1";
    const struct {
        const char* host;
        const char* origin;  // null: no Origin header
        const char* method;
        int status;
    } cases[] = {
        {"127.0.0.1:8123", nullptr, "GET", 200},
        {"localhost:8123", nullptr, "POST", 200},
        {"LocalHost:8123", "http://LOCALHOST:8123", "POST", 200},
        {"127.0.0.1:8123", "http://127.0.0.1:8123", "POST", 200},
        {"", nullptr, "GET", 403},
        {"127.0.0.1", nullptr, "GET", 403},
        {"127.0.0.1:8124", nullptr, "GET", 403},
        {"127.0.0.1:81234", nullptr, "GET", 403},
        {"evil.example:8123", nullptr, "GET", 403},
        {"localhost.evil.example:8123", nullptr, "POST", 403},
        {"127.0.0.1:8123", "http://example.com", "POST", 403},
        {"127.0.0.1:8123", "null", "POST", 403},
        {"127.0.0.1:8123", "", "POST", 403},
        {"127.0.0.1:8123", "https://127.0.0.1:8123", "POST", 403},
        {"127.0.0.1:8123", "http://127.0.0.1:8123.evil.example", "POST", 403},
        {"127.0.0.1:8123", nullptr, "PUT", 405},
        {"127.0.0.1:8123", nullptr, "get", 405},
    };
    for (const auto& c : cases) {
        // The body is valid Lua posted to "/lua/" with no function name; the 200 cases show the
        // status stays 200 even though the reply text is the missing-function message.
        CHttpRequest request = Request(c.method, "/lua/", setter);
        request.host = c.host;
        request.hasOrigin = c.origin != nullptr;
        if (c.origin != nullptr) request.origin = c.origin;
        const CHttpReply reply = m_actor->Handle(request);
        EXPECT_EQ(reply.status, c.status)
            << c.method << " Host " << c.host << " Origin " << (c.origin ? c.origin : "(none)");
        if (c.status == 200) {
            EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8");
        }
    }
}

// The cases show how SplitTarget works. Anything before the first '/' is dropped, so "" and "x"
// both give one empty segment. Each later '/' opens a new segment, so a trailing slash adds an
// empty one. Embedded NUL bytes, "%2e" escapes and ".." pass through undecoded.
TEST_F(DebugActorTest, SplitsTargetsOfAnyShape) {
    const struct {
        std::string target;
        std::vector<std::string> segments;
    } cases[] = {
        {"", {""}},
        {"/", {""}},
        {"//", {"", ""}},
        {"/var", {"var"}},
        {"/var/", {"var", ""}},
        {"/var/a/b/", {"var", "a", "b", ""}},
        {"x", {""}},
        {std::string("/var/a\0b", 8), {"var", std::string("a\0b", 3)}},
        {"/%2e%2e/..", {"%2e%2e", ".."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDebugActor::SplitTarget(c.target), c.segments) << c.target;
    }
    // A long target of separators only stays a list of empty segments.
    EXPECT_EQ(CDebugActor::SplitTarget("/" + std::string(10000, '/')).size(), 10001u);
}

// Only the segment after "var" is looked up. Later segments are ignored, while a query, a trailing
// NUL or an expression like "1+1" become part of the name, so they miss. Any miss answers the
// literal "undefined".
TEST_F(DebugActorTest, AnswersVariablesWhateverTheTarget) {
    BootWith("[var name=t.name data=Aki]\n[stop]\n");
    Frame();
    const struct {
        std::string target;
        std::string body;
    } cases[] = {
        {"/var/t.name", "Aki"},
        {"/var/t.name/extra", "Aki"},
        {"/var/no.such", "undefined"},
        {"/var/", "undefined"},
        {"/var", "undefined"},
        {"/var/t.name?x=1", "undefined"},
        {std::string("/var/t.name\0", 12), "undefined"},
        {"/var/" + std::string(100000, 'a'), "undefined"},
        {"/var/1+1", "undefined"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_actor->OnGet(c.target), c.body) << c.target.substr(0, 40);
    }
}

TEST_F(DebugActorTest, DumpsEveryVariableEscaped) {
    const struct {
        std::string value;
        std::string dumped;
    } cases[] = {
        {"\\\n", "\\\\\\n"}, {"say \"hi\"", "say \"hi\""}, {"tab\there\r", "tab\there\r"}, {"", ""},
        {"\\n", "\\\\n"},
    };
    for (const auto& c : cases) {
        // Erasing "" empties every variable (the later empty dump proves it), so each case dumps
        // just "v".
        Engine().Variables().Erase("");
        Engine().Variables().SetString("v", c.value);
        EXPECT_EQ(m_actor->OnGet("/dump"), "{\n\t\"v\": \"" + c.dumped + "\"\n}\n") << c.value;
    }
    Engine().Variables().Erase("");
    // Both "/" and "" route to the dump, as does "/dump".
    EXPECT_EQ(m_actor->OnGet("/"), "{\n}\n");
    Engine().Variables().SetInt("b", 2);
    Engine().Variables().SetInt("B", 1);
    Engine().Variables().SetString("a", "x");
    EXPECT_EQ(m_actor->OnGet(""), "{\n\t\"B\": \"1\",\n\t\"a\": \"x\",\n\t\"b\": \"2\"\n}\n");
}

TEST_F(DebugActorTest, TracesThePositionAndItsCallers) {
    // Positions name the block that runs next: the one after [stop] and after each call.
    Put("sub.iet", "*entry\n\n[call file=deep.iet label=go]\n[mark id=sub]\n");
    Put("deep.iet", "*go\n[stop]\n[mark id=deep]\n");
    BootWith("; start\n[call file=sub.iet label=entry]\n[mark id=main]\n");
    Frame();
    // The current position first, then the callers from the oldest.
    EXPECT_EQ(m_actor->OnGet("/trace"), "deep.iet(3): \nmain.iet(3): \nsub.iet(4): \n");
    // A caret index past the script still gives a line, reported as 0, and a segment after "trace"
    // is ignored.
    Engine().Caret().index = 99;
    EXPECT_EQ(m_actor->OnGet("/trace/x").substr(0, 13), "deep.iet(0): ");
}

// The body is run first and the function named by the segment after "lua" is then called with the
// host. t.ran shows whether the call got through. A syntax error defines nothing, and a runtime
// error still leaves some non-empty text. Without a name segment ("/lua") nothing is called and
// the reply is empty. Any other first segment runs nothing at all.
TEST_F(DebugActorTest, RunsLuaAndAnswersItsErrors) {
    BootWith("[stop]\n");
    Frame();
    const struct {
        const char* target;
        const char* body;
        const char* reply;  // "*" : any Lua error text
        const char* ran;    // t.ran afterwards
    } cases[] = {
        {"/lua/f", "function f(h) h:tag{'var', name='t.ran', data='f'} end", "", "f"},
        {"/lua/missing", "x = 1", "指定されたfunctionが見つかりません", "undefined"},
        {"/lua/g", "function g(h) h:tag{'var', name='t.ran', data='g'} end\n)", "*", "undefined"},
        {"/lua/e", "function e(h) error('boom') end", "*", "undefined"},
        {"/lua/", "h = 1", "指定されたfunctionが見つかりません", "undefined"},
        {"/lua", "x = 1", "", "undefined"},
        {"/other/f", "function f(h) h:tag{'var', name='t.ran', data='other'} end", "", "undefined"},
    };
    for (const auto& c : cases) {
        // Each case clears t.ran so a value from the previous case cannot pass for this one.
        Engine().Variables().Erase("t.ran");
        const std::string reply = m_actor->OnPost(c.target, c.body);
        if (std::string(c.reply) == "*") {
            EXPECT_FALSE(reply.empty()) << c.target;
        } else {
            EXPECT_EQ(reply, c.reply) << c.target;
        }
        EXPECT_EQ(m_actor->OnGet("/var/t.ran"), c.ran) << c.target;
    }
}

}  // namespace
}  // namespace corvane
