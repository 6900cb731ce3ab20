// The debug server's transport: an HTTP/1.1 server on the loopback interface, run from the frame
// step without threads of its own. The platform layer parses requests and writes replies; the
// handler sees each complete request once, on the caller's thread, inside Update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace corvane {

struct CHttpRequest {
    std::string method;
    // The path as sent, without percent-decoding; a query string is not part of it.
    std::string path;
    // The Host header, empty when absent.
    std::string host;
    bool hasOrigin = false;
    std::string origin;
    std::string body;
};

struct CHttpReply {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
};

class IHttpRequestHandler {
public:
    virtual ~IHttpRequestHandler() = default;
    virtual CHttpReply Handle(const CHttpRequest& request) = 0;
};

// Bounds on what a peer can make the server hold.
struct CHttpServerLimits {
    unsigned connections = 16;
    // Memory for one connection's request line and headers; longer heads are refused.
    std::size_t headBytes = 32 * 1024;
    // Longer bodies are answered with 413 and never reach the handler.
    std::size_t bodyBytes = 1024 * 1024;
    // Idle connections are closed after this many seconds.
    unsigned idleSeconds = 60;
};

class IHttpServerSocket {
public:
    virtual ~IHttpServerSocket() = default;
    // Accepts, reads and answers whatever is ready, without waiting.
    virtual void Update() = 0;
};

// Listens on 127.0.0.1:`port`; null when the socket cannot be set up (the port is taken, ...).
// `handler` is borrowed and must outlive the server.
std::unique_ptr<IHttpServerSocket> CreateLoopbackHttpServer(std::uint16_t port,
                                                            IHttpRequestHandler& handler,
                                                            const CHttpServerLimits& limits);

}  // namespace corvane
