// The debug service inside an engine, served frame by frame from a client in the same process:
// a reset that a request itself causes (a Lua function running `reset`) must not pull the server
// out from under the request it is answering, and the server answers on afterwards.
#include <gtest/gtest.h>

#include "common/LoopbackClient.h"
#include "debug/DebugServer.h"
#include "engine/EngineFixture.h"
#include "lua/LuaHost.h"

namespace corvane {
namespace {

class DebugServerTest : public testing_engine::EngineTest {
protected:
    // Sends `request` and runs frames until its reply has come.
    CClientReply Exchange(const std::string& request) {
        CClientReply reply;
        EXPECT_FALSE(m_client.Write(request));
        for (int frame = 0; frame < 2000; ++frame) {
            Frame();
            if (!m_client.Read(reply, 1)) return reply;
        }
        ADD_FAILURE() << "no reply to " << request;
        return reply;
    }

    CLoopbackClient m_client;
};

TEST_F(DebugServerTest, AnswersOnAfterAResetFromItsOwnRequest) {
    InstallLua(Engine());
    auto service = InstallDebugServer(Engine());
    const std::uint16_t port = FindFreePort();
    ASSERT_NE(port, 0);
    CDynamicVariables::Instance().SetInt("ini.DebugServer", port);
    // What the reset tag does to the service: the engine boots again, reopening the same port.
    Engine().RegisterTag("rebootnow", [](CCorvane& engine, const CScriptBlock&, bool) {
        engine.Services().debugServer->Reset();
        engine.Services().debugServer->Open(
            CDynamicVariables::Instance().GetInt("ini.DebugServer"));
    });
    BootWith("[var name=t.mark data=ok]\n[stop]\n");
    ASSERT_TRUE(service->IsListening());
    ASSERT_FALSE(m_client.Connect(port));
    const std::string host = "Host: localhost:" + std::to_string(port) + "\r\n";
    const std::string chunk = "function r(host) host:tag{'rebootnow'} end";
    const CClientReply reset = Exchange("POST /lua/r HTTP/1.1\r\n" + host + "Content-Length: " +
                                        std::to_string(chunk.size()) + "\r\n\r\n" + chunk);
    EXPECT_EQ(reset.status, 200);
    EXPECT_EQ(reset.body, "");
    EXPECT_TRUE(service->IsListening());
    // The same connection is still served.
    EXPECT_EQ(Exchange("GET /var/t.mark HTTP/1.1\r\n" + host + "\r\n").body, "ok");

    // A reset outside a request closes the server at once.
    service->Reset();
    EXPECT_FALSE(service->IsListening());
    CLoopbackClient late;
    EXPECT_TRUE(late.Connect(port));
}

}  // namespace
}  // namespace corvane
