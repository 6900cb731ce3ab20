// The dialog in a real window under Xvfb, answered with xdotool as a player would: an Enter in
// its first half second does nothing, Enter answers OK, Esc Cancel, typing fills the text field
// up to its size; every window carries a title, the game window the script's caption.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "HeadlessRun.h"
#include "common/Xvfb.h"
#include "shell/Startup.h"

namespace corvane {
namespace {

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

class DialogWindow : public CHeadlessRunTest {
protected:
    // The visible window of this process titled `title`, waiting up to 20 s; empty when none.
    std::string AwaitWindow(const std::string& title) {
        const std::string command = "xdotool search --all --onlyvisible --pid " +
                                    std::to_string(::getpid()) + " --name '^" + title +
                                    "$' 2>/dev/null | head -1";
        for (int tries = 0; tries < 1000 && !m_done; ++tries) {
            const std::string id = Trimmed(CommandOutput(command));
            if (!id.empty()) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "";
    }
    bool Exists(const std::string& id) {
        return !Trimmed(CommandOutput("xdotool getwindowname " + id + " 2>/dev/null")).empty();
    }
    // Keys for the window `id`, which gets the pointer and the focus first.
    void Keys(const std::string& id, const std::string& keys) {
        CommandOutput("xdotool mousemove --window " + id + " 5 5 windowfocus " + id + " " + keys);
    }
    // Plays `game` while `drive` answers its dialogs; returns the variables at its end.
    template <typename Drive>
    std::map<std::string, std::string> Play(const std::string& game, Drive drive) {
        ::alarm(120);  // a game that never ends fails the check instead of hanging it
        m_done = false;
        std::thread driver(drive);
        const int code =
            RunGame({(E2E_GAMES / game).string(), "-savedir", (m_out / "save").string(),
                     "-dumpvars", (m_out / "vars.txt").string()});
        m_done = true;
        driver.join();
        EXPECT_EQ(code, 0);
        return Vars();
    }

    std::atomic<bool> m_done{false};
};

TEST_F(DialogWindow, AnsweredWithKeysUnderXvfb) {
    if (!InsideXvfb()) {
        ExpectPassUnderXvfb("DialogWindow.AnsweredWithKeysUnderXvfb");
        return;
    }
    bool earlyEnterIgnored = false;
    std::string gameTitle, dialogTitle;
    auto vars = Play("system_dialog_window", [&] {
        const std::string first = AwaitWindow("First");
        if (first.empty()) return;
        Keys(first, "key Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        earlyEnterIgnored = Exists(first);
        gameTitle = Trimmed(CommandOutput("xdotool search --all --onlyvisible --pid " +
                                          std::to_string(::getpid()) +
                                          " --name 'Chapter' getwindowname %@ 2>/dev/null"));
        dialogTitle = Trimmed(CommandOutput("xdotool getwindowname " + first));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        Keys(first, "key Return");
        const std::string second = AwaitWindow("Second");
        if (second.empty()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        Keys(second, "key Escape");
        const std::string name = AwaitWindow("Name");
        if (name.empty()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        Keys(name, "type --delay 30 abcdefghij");
        Keys(name, "key Return");
    });
    EXPECT_TRUE(earlyEnterIgnored) << "an Enter within half a second leaves the dialog open";
    EXPECT_EQ(gameTitle, "Chapter 2");
    EXPECT_EQ(dialogTitle, "First");
    EXPECT_EQ(vars["f.ok"], "1");
    EXPECT_EQ(vars["f.no"], "0");
    EXPECT_EQ(vars["f.name"], "abcdefgh");

    vars = Play("system_dialog_window_sjis", [&] {
        const std::string name = AwaitWindow("Name");
        if (name.empty()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // Characters missing from the keyboard map are typed through a key that xdotool maps
        // for the moment; the pause gives the game the time to read the map before it changes
        // back.
        Keys(name, "type --delay 300 あい");
        Keys(name, "key Return");
    });
    EXPECT_EQ(vars["f.name"], "あ");
}

}  // namespace
}  // namespace corvane
