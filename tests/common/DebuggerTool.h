// The corvane-debug tool run beside a test: started on a channel of the test's own with its
// standard output and error in files, and killed when the test lets go of it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace corvane {

class CDebuggerTool {
public:
    CDebuggerTool() = default;
    CDebuggerTool(const CDebuggerTool&) = delete;
    CDebuggerTool& operator=(const CDebuggerTool&) = delete;
    ~CDebuggerTool() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // Starts the tool with `options` after its channel name, writing into `folder`/stdout and
    // `folder`/stderr, and waits until it says it is waiting; false when it did not get there.
    bool Start(const std::string& channel, const std::filesystem::path& folder,
               std::vector<std::string> options = {}) {
        m_folder = folder;
        const std::string program = std::string(CORVANE_BINARY_DIR) + "/corvane-debug";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, (folder / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, (folder / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> arguments = {program, "-name", channel};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const bool started =
            posix_spawn(&m_pid, program.c_str(), &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
        if (!started) {
            m_pid = -1;
            return false;
        }
        for (int i = 0; i < 400 && Errors().find("waiting") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Errors().find("waiting") != std::string::npos;
    }

    // The tool's exit status once it ended by itself (within 20 s), or -1.
    int Wait() {
        int status = 0;
        for (int i = 0; i < 400 && m_pid > 0; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    void Signal(int signal) { ::kill(m_pid, signal); }
    std::string Output() const { return Read("stdout"); }
    std::string Errors() const { return Read("stderr"); }

private:
    std::string Read(const char* name) const {
        std::ifstream file(m_folder / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    pid_t m_pid = -1;
    std::filesystem::path m_folder;
};

}  // namespace corvane
