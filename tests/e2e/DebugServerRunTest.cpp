// The debug server of a headless game, spoken to over the loopback interface as a developer's
// curl or browser would: variables, the dump, Lua requests in any split, pipelined requests, and
// the refusals that keep web pages and other machines out.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "HeadlessRun.h"
#include "common/LoopbackClient.h"
#include "common/TempFolder.h"

// Declared here so that posix_spawn can hand the game this process's own environment.
extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A chunk whose function counts its calls in t.calls.
const std::string COUNTER =
    "function count(host) host:tag{\"var\", name = \"t.calls\", data = "
    "host:var(\"t.calls + 1\")} end";

// Each test starts the built corvane executable as a child process whose debug server listens on a
// free port, then talks to it through m_client. SetUp returns only after a connection has
// succeeded, and TearDown kills any child that EndGame did not reap.
class DebugServerRun : public ::testing::Test {
protected:
    void SetUp() override {
        m_port = FindFreePort();
        // A port of 0 means none was found, and the test stops here.
        ASSERT_NE(m_port, 0);
        const fs::path game = fs::path(m_folder.Path()) / "game";
        fs::copy(E2E_GAMES / "debug_server", game);
        // The port line is appended to the copied system.ini, so the copy must come first and the
        // shared game folder stays untouched.
        std::ofstream(game / "system.ini", std::ios::app) << "DEBUG_SERVER=" << m_port << "\n";
        const std::string program = std::string(CORVANE_BINARY_DIR) + "/corvane";
        const std::string save = m_folder.Path() + "/save";
        // The game waits for ever; each test ends it through the server.
        std::vector<std::string> arguments = {program, game.string(), "-headless", "-savedir",
                                              save,    "-frames",     "50000000"};
        // argv points into the strings of arguments, which therefore must stay alive until
        // posix_spawn has run; the trailing nullptr ends the list as posix_spawn requires.
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // m_child keeps the child's pid for EndGame and TearDown.
        ASSERT_EQ(posix_spawn(&m_child, program.c_str(), nullptr, nullptr, argv.data(), environ),
                  0);
        CLoopbackClient probe;
        // Connect returns false once it has connected, so no test sends a request before the
        // child's server is listening.
        ASSERT_FALSE(probe.Connect(m_port, 30000)) << "the server never listened";
    }

    void TearDown() override {
        // m_child is -1 after EndGame has reaped the game; otherwise the game is killed and waited
        // for so no zombie is left.
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
    }

    // The Host header names the address and port the server listens on; the refusal test shows
    // that another name is answered with 403.
    std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(m_port) + "\r\n"; }
    std::string Get(const std::string& path) const {
        return "GET " + path + " HTTP/1.1\r\n" + Host() + "\r\n";
    }
    std::string Post(const std::string& path, const std::string& body,
                     const std::string& extra = "") const {
        // Extra headers go before Content-Length and must each end in \r\n; Content-Length counts
        // the body bytes, which tells the server where a following pipelined request begins.
        return "POST " + path + " HTTP/1.1\r\n" + Host() + extra +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    std::string Variable(const std::string& name) {
        // Each call is a separate Request, and an unknown name comes back as the text "undefined".
        return m_client.Request(m_port, Get("/var/" + name)).body;
    }

    // Ends the game through the server and expects a normal exit.
    void EndGame() {
        const CClientReply reply = m_client.Request(
            m_port, Post("/lua/quit", "function quit(host) host:tag{\"exit\"} end"));
        EXPECT_EQ(reply.status, 200);
        int status = -1;
        // Polls up to 600 times at 50 ms, about 30 seconds in all; waitpid with WNOHANG returns 0
        // while the child still runs, and status stays -1 if it never ends, which WIFEXITED does
        // not report as an exit.
        for (int i = 0; i < 600 && waitpid(m_child, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(WIFEXITED(status)) << "the game did not end";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // Cleared so that TearDown does not kill or wait on a pid that has already been reaped.
        m_child = -1;
    }

    CTempFolder m_folder;
    std::uint16_t m_port = 0;
    pid_t m_child = -1;
    CLoopbackClient m_client;
};

TEST_F(DebugServerRun, AnswersVariablesAndTheDump) {
    const CClientReply version = m_client.Request(m_port, Get("/var/s.savedataversion"));
    EXPECT_EQ(version.status, 200);
    EXPECT_EQ(version.body, "1000");
    EXPECT_NE(version.head.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos)
        << version.head;
    EXPECT_NE(version.head.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
    EXPECT_EQ(Variable("no.such.name"), "undefined");

    // Two requests in one write: two replies, in order.
    ASSERT_FALSE(m_client.Connect(m_port));
    ASSERT_FALSE(m_client.Write(Get("/var/s.savedataversion") + Get("/var/nothing")));
    CClientReply first, second;
    ASSERT_FALSE(m_client.Read(first));
    ASSERT_FALSE(m_client.Read(second));
    EXPECT_EQ(first.body, "1000");
    EXPECT_EQ(second.body, "undefined");

    const std::string dump = m_client.Request(m_port, Get("/")).body;
    // The dump is a brace-enclosed block with one tab-indented "name": "value" entry per line.
    EXPECT_TRUE(dump.starts_with("{\n\t\"")) << dump;
    EXPECT_TRUE(dump.ends_with("\"\n}\n")) << dump;
    // The value of t.odd shows its backslash doubled and its newline written as \n.
    EXPECT_NE(dump.find("\n\t\"t.odd\": \"a\\\\b\\nc\"d\""), std::string::npos) << dump;
    // The trailing comma shows this entry is not the last one.
    EXPECT_NE(dump.find("\n\t\"s.savedataversion\": \"1000\","), std::string::npos);

    const std::string trace = m_client.Request(m_port, Get("/trace")).body;
    // Waiting in [wait] on line 10, the position is the block that runs next.
    EXPECT_EQ(trace, "main.iet(11): \n");
    EndGame();
}

TEST_F(DebugServerRun, RunsLuaOnceWhateverTheSplit) {
    const std::string request = Post("/lua/count", COUNTER);
    // The third write takes the remainder, so no byte is lost when the size is not a multiple of
    // 3; for a 100-byte request the pieces are 33, 33 and 34 bytes.
    const std::size_t third = request.size() / 3;
    ASSERT_FALSE(m_client.Connect(m_port));
    ASSERT_FALSE(m_client.Write(request.substr(0, third)));
    // The pauses make the server receive the request in separate pieces, which may cut through the
    // head.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(m_client.Write(request.substr(third, third)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The bytes after the body start the next request.
    ASSERT_FALSE(m_client.Write(request.substr(2 * third) + Get("/var/t.calls")));
    CClientReply ran, calls;
    ASSERT_FALSE(m_client.Read(ran));
    ASSERT_FALSE(m_client.Read(calls));
    EXPECT_EQ(ran.status, 200);
    // A successful call replies 200 with an empty body.
    EXPECT_EQ(ran.body, "");
    // "1" shows the function ran exactly once even though its request arrived in three parts.
    EXPECT_EQ(calls.body, "1");

    const struct {
        const char* name;
        std::string path;
        std::string body;
        std::string reply;  // empty: the reply is the Lua error text
    } cases[] = {
        {"a chunk that defines its function", "/lua/f",
         "function f(host) host:tag{\"var\", name = \"t.f\", data = \"called\"} end", ""},
        {"a function that does not exist", "/lua/missing", "x = 1",
         "指定されたfunctionが見つかりません"},
        {"a chunk with a syntax error", "/lua/g",
         "function g(host) host:tag{\"var\", name = \"t.g\", data = \"called\"} end\nthis is not "
         "lua",
         "*"},
    };
    for (const auto& c : cases) {
        const CClientReply reply = m_client.Request(m_port, Post(c.path, c.body));
        EXPECT_EQ(reply.status, 200) << c.name;
        // "*" marks the syntax-error case, where only the parser's message is checked for the
        // quoted '='; errors still come back with status 200.
        if (c.reply == "*") {
            EXPECT_NE(reply.body.find("'='"), std::string::npos) << c.name << ": " << reply.body;
        } else {
            EXPECT_EQ(reply.body, c.reply) << c.name;
        }
    }
    EXPECT_EQ(Variable("t.f"), "called");
    // "undefined" shows that a chunk which fails to compile defines and runs nothing.
    EXPECT_EQ(Variable("t.g"), "undefined") << "the function of a broken chunk ran";
    EndGame();
}

// The listening socket's local address in /proc/net/tcp ("0100007F" is 127.0.0.1), or "".
std::string ListeningAddress(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[8];
    // The hex form of the port with its leading colon; for port 8080 it is ":1F90", six characters
    // counting the terminator, which fits in wanted.
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        // The columns of /proc/net/tcp are slot, local address:port in hex, remote address and
        // state; "0A" is the listening state.
        fields >> slot >> local >> remote >> state;
        // The first eight characters are the local IPv4 address in hex.
        if (state == "0A" && local.ends_with(wanted)) return local.substr(0, 8);
    }
    return "";
}

// An IPv4 address of this machine other than loopback, or "".
std::string OtherAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    // The loop stops at the first IPv4 address that does not start with "127.", and entries
    // without an address are skipped.
    for (ifaddrs* entry = list; entry != nullptr && found.empty(); entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                  sizeof text);
        if (!std::string(text).starts_with("127.")) found = text;
    }
    freeifaddrs(list);
    return found;
}

TEST_F(DebugServerRun, RefusesOtherOriginsHostsAddressesAndOversizedRequests) {
    const struct {
        const char* name;
        std::string request;
    } refused[] = {
        {"a POST from a web page", Post("/lua/count", COUNTER, "Origin: http://example.com\r\n")},
        {"a POST from a page on another port",
         Post("/lua/count", COUNTER,
              "Origin: http://127.0.0.1:" + std::to_string(m_port + 1) + "\r\n")},
        {"a rebound name", "GET /var/s.savedataversion HTTP/1.1\r\nHost: evil.example:" +
                               std::to_string(m_port) + "\r\n\r\n"},
        {"a POST under a rebound name",
         "POST /lua/count HTTP/1.1\r\nHost: evil.example:" + std::to_string(m_port) +
             "\r\nContent-Length: " + std::to_string(COUNTER.size()) + "\r\n\r\n" + COUNTER},
        {"no Host at all", "GET /var/s.savedataversion HTTP/1.0\r\n\r\n"},
    };
    // Each refused request must get 403, and its body must not contain the variable's value
    // "1000".
    for (const auto& c : refused) {
        const CClientReply reply = m_client.Request(m_port, c.request);
        EXPECT_EQ(reply.status, 403) << c.name;
        EXPECT_EQ(reply.body.find("1000"), std::string::npos) << c.name;
    }
    // "undefined" confirms that none of the refused POSTs ran COUNTER.
    EXPECT_EQ(Variable("t.calls"), "undefined") << "a refused request ran Lua";

    // Its own origin under the other loopback name is served.
    const CClientReply own = m_client.Request(
        m_port,
        Post("/lua/count", COUNTER, "Origin: http://localhost:" + std::to_string(m_port) + "\r\n"));
    EXPECT_EQ(own.status, 200);
    EXPECT_EQ(Variable("t.calls"), "1");

    // Sizes are bounded: a body over 1 MiB and a head over 32 KiB run nothing.
    const CClientReply large =
        m_client.Request(m_port, Post("/lua/count", COUNTER + std::string(2 << 20, ' ')));
    EXPECT_EQ(large.status, 413);
    const CClientReply longHead =
        m_client.Request(m_port, "GET /var/t.calls HTTP/1.1\r\n" + Host() +
                                     "X-Pad: " + std::string(64 * 1024, 'a') + "\r\n\r\n");
    EXPECT_EQ(longHead.status, 431);
    // t.calls is still 1, so neither oversized request ran anything.
    EXPECT_EQ(Variable("t.calls"), "1");

    EXPECT_EQ(ListeningAddress(m_port), "0100007F");
    const std::string other = OtherAddress();
    // This check is skipped on machines that have no non-loopback IPv4 address.
    if (!other.empty()) {
        CLoopbackClient outside;
        // A true return from Connect means the connection failed, which is what is expected
        // through an outside address.
        EXPECT_TRUE(outside.Connect(m_port, 0, other.c_str())) << "reached through " << other;
    }
    EndGame();
}

}  // namespace
}  // namespace corvane
