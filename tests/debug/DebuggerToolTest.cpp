// corvane-debug against an engine in debug mode 2: the log of each frame reaches the tool's
// output over the channel, and the engine's "EXIT" at shutdown ends the tool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "debug/DebugServer.h"
#include "engine/EngineFixture.h"

extern char** environ;

namespace corvane {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class DebuggerToolTest : public testing_engine::EngineTest {
protected:
    // Starts the tool on a channel of this test's own and waits until it is ready.
    void StartTool() {
        m_channel = "CorvaneToolTest_" + std::to_string(getpid());
        const std::string program = std::string(CORVANE_BINARY_DIR) + "/corvane-debug";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, (m_folder / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, (m_folder / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> arguments = {program, "-name", m_channel, "-size", "64"};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&m_tool, program.c_str(), &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
        for (int i = 0;
             i < 400 && ReadFile(m_folder / "stderr").find("waiting") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(ReadFile(m_folder / "stderr").find("waiting"), std::string::npos)
            << ReadFile(m_folder / "stderr");
    }

    // The tool's exit status once it ended by itself, or -1.
    int WaitTool() {
        int status = 0;
        for (int i = 0; i < 400; ++i) {
            if (waitpid(m_tool, &status, WNOHANG) == m_tool) {
                m_tool = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    void TearDown() override {
        if (m_tool > 0) {
            kill(m_tool, SIGKILL);
            waitpid(m_tool, nullptr, 0);
        }
        EngineTest::TearDown();
    }

    std::string m_channel;
    pid_t m_tool = -1;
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
    EXPECT_EQ(WaitTool(), 0) << ReadFile(m_folder / "stderr");
    const std::string output = ReadFile(m_folder / "stdout");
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
    kill(m_tool, SIGINT);
    EXPECT_EQ(WaitTool(), 130);
    // Interrupted, the tool removed its objects: the channel can be made again.
    CProcessCommunication again(m_channel, 4096);
    EXPECT_TRUE(again.IsValid()) << again.Error();
}

}  // namespace
}  // namespace corvane
