// The bundled demo in a real window under Xvfb, played to its end by clicks that xdotool sends
// to one point, each followed by Return: on the title the click is the start button, in the
// choice the first link, elsewhere a click that reads on; Return answers the name prompt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "HeadlessRun.h"
#include "common/Xvfb.h"
#include "shell/Startup.h"

namespace corvane {
namespace {

class DemoWindow : public CHeadlessRunTest {};

TEST_F(DemoWindow, PlaysToItsEndInARealWindow) {
    if (!InsideXvfb()) {
        ExpectPassUnderXvfb("DemoWindow.*");
        return;
    }
    ::alarm(240);  // a demo that never ends fails the check instead of hanging it
    std::atomic<bool> done{false};
    std::thread player([&] {
        const std::string id = FindOwnWindow([&] { return done.load(); });
        while (!id.empty() && !done) {
            // Return answers the name prompt (with the default name) and reads on elsewhere.
            CommandOutput("xdotool mousemove --window " + id + " 150 605 click 1 key Return " +
                          "2>/dev/null");
            ::usleep(300 * 1000);
        }
    });
    const std::string demo = std::string(CORVANE_SOURCE_DIR) + "/examples/demo";
    const int code =
        RunGame({demo, "-log", (m_out / "log.txt").string(), "-loglevel", "2", "-savedir",
                 (m_out / "save").string(), "-dumpvars", (m_out / "vars.txt").string()});
    done = true;
    player.join();
    // Nothing closes the window, so a normal end is the demo's own [exit], here after the choice.
    EXPECT_EQ(code, 0);
    // At level 2 the log names the renderer and why; nothing else, no errors or warnings.
    const std::string log = Log();
    EXPECT_TRUE(log.starts_with("renderer: ") && log.find('\n') == log.size() - 1)
        << "errors or warnings in the log:\n"
        << log;
    const std::string vars = "\n" + ReadText(m_out / "vars.txt");
    EXPECT_NE(vars.find("\nroute\t1\n"), std::string::npos) << "the first link was taken";
}

}  // namespace
}  // namespace corvane
