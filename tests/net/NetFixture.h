// An engine with the HTTP tags over the real transport, for tests that run scripts against the
// loopback server; frames are stepped with a short real pause between them so that the server
// gets to answer.
#pragma once

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/LoopbackHttpServer.h"
#include "engine/EngineFixture.h"
#include "net/HttpTags.h"

namespace corvane::testing_net {

class NetTest : public testing_engine::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_http = InstallHttp(Engine(), CreateHttpTransport());
    }

    // Steps frames while the engine waits for HTTP, at most about ten seconds.
    void FramesWhileWaiting() {
        for (int i = 0; i < 5000 && Engine().Status() == CCorvane::Http; ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void TearDown() override {
        if (HasFailure())
            for (const auto& l : LogLines()) std::fprintf(stderr, "LOG %s\n", l.c_str());
        EngineTest::TearDown();
    }
    std::string Var(const std::string& name) { return Engine().Variables().GetString(name); }

    std::shared_ptr<CCorvaneHttp> m_http;
};

}  // namespace corvane::testing_net
