#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/TempFolder.h"
#include "common/Xvfb.h"
#include "shell/Startup.h"

namespace corvane {
namespace {

// The real window check runs in a child of this test program under Xvfb; the parent only starts
// it and reads its verdict.
TEST(RealWindow, OpensAtItsSizeAndClosesOnTheCloseButton) {
    if (!InsideXvfb()) {
        ExpectPassUnderXvfb("RealWindow.*");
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
        const std::string id = FindOwnWindow([&] { return done.load(); });
        if (!id.empty()) geometry = CommandOutput("xdotool getwindowgeometry --shell " + id);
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
