// Runs checks that need a real X window: the test program starts itself again under xvfb-run
// with CORVANE_IN_XVFB set, and the parent reads the child's verdict.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvane {

// What a shell command printed on its standard output.
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

inline bool HasCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool InsideXvfb() {
    return std::getenv("CORVANE_IN_XVFB") != nullptr;
}

// The first visible X window of this process, waiting up to ten seconds for it; empty when none
// shows up or `giveUp` turns true.
template <typename GiveUp>
std::string FindOwnWindow(GiveUp giveUp) {
    const std::string pid = std::to_string(::getpid());
    std::string id;
    for (int tries = 0; tries < 100 && id.empty() && !giveUp(); ++tries) {
        id = CommandOutput("xdotool search --onlyvisible --pid " + pid + " 2>/dev/null | head -1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        if (id.empty()) ::usleep(100 * 1000);
    }
    return id;
}

// The display number from which xvfb-run -a looks for a free one: spread by process, so that
// test programs running side by side rarely race for the same number.
inline std::string XvfbFirstServer() {
    return std::to_string(100 + ::getpid() % 800);
}

// Runs the tests matching `filter` of this very program under Xvfb and expects exactly one to
// pass; skips when xvfb-run or xdotool is missing.
inline void ExpectPassUnderXvfb(const std::string& filter) {
    if (!HasCommand("xvfb-run") || !HasCommand("xdotool")) {
        GTEST_SKIP() << "xvfb-run and xdotool are needed";
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command =
        "xvfb-run -a -n " + XvfbFirstServer() + " -s '-screen 0 1280x1024x24' env CORVANE_IN_XVFB=1 SDL_VIDEODRIVER=x11 "
        "SDL_AUDIODRIVER=dummy "
        "ASAN_OPTIONS=detect_leaks=0 '" +
        self + "' --gtest_filter='" + filter + "' 2>&1; echo \"exit=$?\"";
    // Two xvfb-run -a started at once can pick the same display number; the one that loses finds
    // no X server and is run again on the next free number.
    std::string output;
    for (int attempt = 0; attempt < 3; ++attempt) {
        output = CommandOutput(command);
        if (output.find("(x11 not available)") == std::string::npos &&
            output.find("Xvfb failed to start") == std::string::npos) {
            break;
        }
    }
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
}

}  // namespace corvane
