// The debug server's requests: GET /var/NAME answers one variable ("undefined" when there is
// none), GET /trace the script position and its callers, any other GET a dump of every variable
// in byte order of name; POST /lua/NAME runs the body as Lua and then calls the global function
// NAME, answering the error text or nothing. Replies are text/plain in the script character set.
//
// Only requests addressed to this server's own loopback name are served: the Host header must be
// 127.0.0.1:PORT or localhost:PORT, and a POST that carries an Origin must come from one of those,
// so that a web page the developer visits cannot reach the game by a cross-site request or by
// rebinding a name of its own to the loopback address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debug/HttpServer.h"

namespace corvane {

class CCorvane;

class CDebugActor : public IHttpRequestHandler {
public:
    // The engine is borrowed and must outlive the actor.
    CDebugActor(CCorvane& engine, std::uint16_t port) : m_engine(engine), m_port(port) {}

    CHttpReply Handle(const CHttpRequest& request) override;
    std::string OnGet(std::string_view target);
    std::string OnPost(std::string_view target, const std::string& body);

    // The target less its first byte, split at every '/'; empty segments count.
    static std::vector<std::string> SplitTarget(std::string_view target);
    // Backslashes doubled, then line feeds written as backslash and 'n'.
    static std::string EscapeDumpValue(std::string_view value);
    bool IsOwnHost(std::string_view host) const;
    bool IsOwnOrigin(std::string_view origin) const;

private:
    std::string Variable(const std::vector<std::string>& segments) const;
    std::string Trace() const;
    std::string Dump() const;

    CCorvane& m_engine;
    std::uint16_t m_port;
};

}  // namespace corvane
