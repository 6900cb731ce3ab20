#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/TempFolder.h"
#include "shell/Startup.h"

namespace corvane {
namespace {

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

bool HasCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The real window check runs in a child of this test program under Xvfb; the parent only starts
// it and reads its verdict.
TEST(RealWindow, OpensAtItsSizeAndClosesOnTheCloseButton) {
    if (!std::getenv("CORVANE_IN_XVFB")) {
        if (!HasCommand("xvfb-run") || !HasCommand("xdotool")) {
            GTEST_SKIP() << "xvfb-run and xdotool are needed";
        }
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string output = Output(
            "xvfb-run -a -s '-screen 0 1280x1024x24' env CORVANE_IN_XVFB=1 SDL_VIDEODRIVER=x11 "
            "ASAN_OPTIONS=detect_leaks=0 '" +
            self + "' --gtest_filter=RealWindow.* 2>&1; echo \"exit=$?\"");
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
        return;
    }
    ::alarm(60);  // a window that never closes fails the check instead of hanging it
    CTempFolder game;
    game.Write("system.ini", "[WINDOWS]\nWIDTH=640\nHEIGHT=480\n");
    game.Write("main.iet", "hello\n[stop]\n");  // runs until the window closes
    std::atomic<bool> done{false};
    std::string geometry;
    // Waits for the window to be shown, reads its size from the X server, then presses the
    // close button (the event the window manager's button sends).
    std::thread closer([&] {
        const std::string pid = std::to_string(::getpid());
        std::string id;
        for (int tries = 0; tries < 100 && id.empty() && !done; ++tries) {
            id = Output("xdotool search --onlyvisible --pid " + pid + " 2>/dev/null | head -1");
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
            if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!id.empty()) geometry = Output("xdotool getwindowgeometry --shell " + id);
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&close);
    });
    const int code = RunGame({game.Path()});
    done = true;
    closer.join();
    EXPECT_EQ(code, 0);
    EXPECT_NE(geometry.find("WIDTH=640\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=480\n"), std::string::npos) << geometry;
}

}  // namespace
}  // namespace corvane
