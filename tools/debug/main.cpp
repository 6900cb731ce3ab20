// corvane-debug: the debugger's side of the channel to a running game. It creates the channel,
// prints the log text that a game in debug mode 2 sends each frame, acknowledges every message,
// and ends when the game sends "EXIT".
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../common/ToolUsage.h"
#include "debug/DebugServer.h"
#include "debug/ProcessCommunication.h"

namespace {

const char USAGE[] =
    "usage: corvane-debug [-name NAME] [-size BYTES]\n"
    "  creates the debugger channel and prints the log of a game in debug mode 2 as it runs,\n"
    "  until the game ends; start it before the game's [debug mode=2] tag runs\n"
    "  -name NAME    channel name (default Corvane_Debug; a game uses the value of the\n"
    "                environment variable CORVANE_DEBUG_CHANNEL when it is set)\n"
    "  -size BYTES   size of the shared section, 64 to 16777216 (default 65536)\n"
    "  -h, --help    show this text\n"
    "exit status: 0 the game ended, 1 the channel could not be created, 2 usage error,\n"
    "130 interrupted\n";

// Set only by the signal handler and polled by the main loop, hence volatile sig_atomic_t.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// Prints each message; the game ends its log text with a NUL, and its last message is "EXIT".
class CDebuggerChannel : public corvane::CProcessCommunication {
public:
    using CProcessCommunication::CProcessCommunication;
    bool Ended() const { return m_ended; }

protected:
    void OnRequest(std::string& message) override {
        // The comparison covers five characters, so only "EXIT" followed by its NUL ends the
        // session.
        if (message == std::string("EXIT", 5)) {
            std::fputs("EXIT\n", stdout);
            m_ended = true;
        } else {
            // Log text is printed up to its terminating NUL, or whole when it has none. stdout is
            // flushed after every message, so output appears as the frames arrive.
            const std::size_t nul = message.find('\0');
            std::fwrite(message.data(), 1, nul == std::string::npos ? message.size() : nul, stdout);
        }
        std::fflush(stdout);
        message.clear();
    }

private:
    bool m_ended = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::string name = corvane::CDebugServer::CHANNEL_NAME;
    long size = 65536;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (corvane::tools::IsHelpRequest(argument)) return corvane::tools::ShowUsage(USAGE, true);
        // A -name or -size given last, with no value after it, falls through to the usage error.
        if (argument == "-name" && i + 1 < argc) {
            name = argv[++i];
        } else if (argument == "-size" && i + 1 < argc) {
            char* end = nullptr;
            // The whole argument must parse as a decimal number from 64 to 16777216; "64k" leaves
            // end at "k" and is refused.
            size = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || size < 64 || size > 16 * 1024 * 1024) {
                return corvane::tools::ShowUsage(USAGE, false);
            }
        } else {
            return corvane::tools::ShowUsage(USAGE, false);
        }
    }
    CDebuggerChannel channel(name, static_cast<std::uint32_t>(size));
    if (!channel.IsValid()) {
        std::fprintf(stderr,
                     "corvane-debug: cannot create the channel %s (%s); when no other debugger "
                     "runs, a stale one is left in /dev/shm: remove %s_map and sem.%s_*\n",
                     name.c_str(), channel.Error().c_str(), name.c_str(), name.c_str());
        return 1;
    }
    // The handlers are installed only after the channel exists, so an interrupt during creation
    // still ends the process in the default way.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    std::fprintf(stderr, "corvane-debug: waiting for a game on the channel %s\n", name.c_str());
    // Each Update call is given 200, and the interrupt flag is checked between calls. An interrupt
    // returns 130; the EXIT message ends the loop with 0.
    while (!channel.Ended()) {
        if (g_interrupted) return 130;
        channel.Update(200);
    }
    return 0;
}
