// What the debug server costs a frame: serving with no peer (one zero-timeout poll), and a
// keep-alive client's GET of one variable answered between frames, against an engine whose store
// holds 1,000 variables; also the dump of that store.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "BenchSupport.h"
#include "debug/DebugServer.h"
#include "input/Input.h"
#include "variables/CorvaneVariables.h"

namespace {

using namespace corvane;

// Members initialize in declaration order, so the key source and clock exist before the input and
// engine that take them, and the engine exists before InstallDebugServer receives it.
struct CServedEngine {
    bench::CNoKeys keys;
    CInput input{keys};
    bench::CSetClock clock;
    CCorvane engine{input, clock};
    std::shared_ptr<CDebugServer> server = InstallDebugServer(engine);
    // Stays 0 when no candidate port opened; each benchmark then skips with an error.
    std::uint16_t port = 0;

    CServedEngine() {
        // 1,000 string variables, g.item0 = "value 0" through g.item999 = "value 999", give the
        // GET and the dump a store of that size.
        for (int i = 0; i < 1000; ++i) {
            engine.Variables().SetString("g.item" + std::to_string(i),
                                         "value " + std::to_string(i));
        }
        // Tries 39000 to 39099 in turn and keeps the first port Open accepts; a false result from
        // Open counts as opened, and the loop stops once port is set.
        for (std::uint16_t candidate = 39000; candidate < 39100 && port == 0; ++candidate) {
            if (!server->Open(candidate)) port = candidate;
        }
    }
};

void IdleServe(benchmark::State& state) {
    CServedEngine served;
    if (served.port == 0) return state.SkipWithError("no free port");
    // No client ever connects, so each iteration is one Serve call with nothing to accept or read.
    for (auto _ : state) served.server->Serve();
}
BENCHMARK(IdleServe);

void GetVariableRoundTrip(benchmark::State& state) {
    CServedEngine served;
    if (served.port == 0) return state.SkipWithError("no free port");
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(served.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    // TCP_NODELAY sends the small request at once instead of letting Nagle's algorithm hold it
    // back.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return state.SkipWithError("cannot connect");
    }
    // HTTP/1.1 keeps the connection open by default, so every iteration reuses this one
    // connection.
    const std::string request =
        "GET /var/g.item500 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.port) +
        "\r\n\r\n";
    char reply[4096];
    for (auto _ : state) {
        send(client, request.data(), request.size(), 0);
        // Frames until the whole reply (it ends with its body) has arrived.
        std::string received;
        // Each pass is one server frame followed by a non-blocking read; when nothing is pending
        // recv returns -1 and the pass simply repeats.
        while (received.find("value 500") == std::string::npos) {
            served.server->Serve();
            const ssize_t got = recv(client, reply, sizeof reply, MSG_DONTWAIT);
            if (got > 0) received.append(reply, static_cast<std::size_t>(got));
        }
    }
    close(client);
}
BENCHMARK(GetVariableRoundTrip);

void DumpThousandVariables(benchmark::State& state) {
    CServedEngine served;
    CDebugActor actor(served.engine, 8080);
    // Calls the GET handler for "/" directly, with no socket, so only building the dump of the
    // 1,000 variables is timed.
    for (auto _ : state) benchmark::DoNotOptimize(actor.OnGet("/"));
}
BENCHMARK(DumpThousandVariables);

}  // namespace

BENCHMARK_MAIN();
