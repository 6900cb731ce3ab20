// corvane-debug against an engine in debug mode 2: the log of each frame reaches the tool's
// output over the channel, and the engine's "EXIT" at shutdown ends the tool.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/DebuggerTool.h"
#include "debug/DebugServer.h"
#include "engine/EngineFixture.h"

namespace corvane {
namespace {

class DebuggerToolTest : public testing_engine::EngineTest {
protected:
    // Starts the tool on a channel of this test's own and waits until it is ready.
    void StartTool() {
        m_channel = "CorvaneToolTest_" + std::to_string(getpid());
        ASSERT_TRUE(m_tool.Start(m_channel, m_folder, {"-size", "64"})) << m_tool.Errors();
    }

    std::string m_channel;
    CDebuggerTool m_tool;
};

TEST_F(DebuggerToolTest, PrintsTheLogOfEachFrameUntilExit) {
    StartTool();
    auto service = std::make_shared<CDebugServer>(Engine(), m_channel);
    Engine().Services().debugServer = service;
    CDynamicVariables::Instance().SetInt("ini.DebugMode", 2);
    CDynamicVariables::Instance().SetInt("ini.DebugLevel", 3);
    BootWith("[mark id=one]\n[wait time=100]\n[mark id=two]\n[stop]\n");
    // Lines logged before the channel opens wait for it.
    Engine().Log().Write(0, "before the channel");
    ASSERT_FALSE(service->OpenChannel());
    for (int i = 0; i < 30; ++i) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(marks, (std::vector<std::string>{"one", "two"}));
    service.reset();
    m_engine.reset();
    EXPECT_EQ(m_tool.Wait(), 0) << m_tool.Errors();
    const std::string output = m_tool.Output();
    const std::size_t before = output.find("before the channel\n");
    const std::size_t one = output.find("main.iet(1): mark id=\"one\"\n");
    const std::size_t two = output.find("main.iet(3): mark id=\"two\"\n");
    ASSERT_NE(before, std::string::npos) << output;
    ASSERT_NE(one, std::string::npos) << output;
    ASSERT_NE(two, std::string::npos) << output;
    EXPECT_LT(before, one);
    EXPECT_LT(one, two);
    EXPECT_TRUE(output.ends_with("\nEXIT\n")) << output;
    EXPECT_EQ(output.find('\0'), std::string::npos);
}

TEST_F(DebuggerToolTest, RefusesASecondDebuggerOnTheSameChannel) {
    StartTool();
    CProcessCommunication other(m_channel, 4096);
    EXPECT_FALSE(other.IsValid());
    m_tool.Signal(SIGINT);
    EXPECT_EQ(m_tool.Wait(), 130);
    // Interrupted, the tool removed its objects: the channel can be made again.
    CProcessCommunication again(m_channel, 4096);
    EXPECT_TRUE(again.IsValid()) << again.Error();
}

}  // namespace
}  // namespace corvane
