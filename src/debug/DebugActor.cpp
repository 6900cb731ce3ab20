/*
 * Answers the debug server's HTTP requests for one engine. Handle checks the Host header against
 * this actor's port, then sends GET to OnGet and POST to OnPost, which split the path with
 * SplitTarget and dispatch on its first segment. GET reads the engine's variables, caret and call
 * stack, and POST runs Lua through the engine's services. Any other method, a foreign host or a
 * foreign origin gets a refusal.
 */
#include "debug/DebugActor.h"

#include <algorithm>
#include <map>

#include "encoding/Charset.h"
#include "engine/Corvane.h"
#include "variables/CorvaneVariables.h"

namespace corvane {
namespace {

// Only A to Z are folded, byte by byte, so the result does not depend on the locale; bytes above
// 127 pass through unchanged.
std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
    return lower;
}

CHttpReply Refusal(int status, const char* text) {
    CHttpReply reply;
    reply.status = status;
    reply.body = text;
    return reply;
}

}  // namespace

std::vector<std::string> CDebugActor::SplitTarget(std::string_view target) {
    // For example, "/var/score" becomes {"var", "score"}, while "/" and "" both give {""}, so the
    // result always holds at least one segment and callers can read segments[0].
    if (!target.empty()) target.remove_prefix(1);
    std::vector<std::string> segments;
    for (;;) {
        const std::size_t slash = target.find('/');
        segments.emplace_back(target.substr(0, slash));
        if (slash == std::string_view::npos) return segments;
        target.remove_prefix(slash + 1);
    }
}

std::string CDebugActor::EscapeDumpValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool CDebugActor::IsOwnHost(std::string_view host) const {
    const std::string port = ":" + std::to_string(m_port);
    const std::string lower = AsciiLower(host);
    return lower == "127.0.0.1" + port || lower == "localhost" + port;
}

bool CDebugActor::IsOwnOrigin(std::string_view origin) const {
    const std::string lower = AsciiLower(origin);
    return lower.starts_with("http://") && IsOwnHost(std::string_view(lower).substr(7));
}

CHttpReply CDebugActor::Handle(const CHttpRequest& request) {
    // The host is checked before the method, so a foreign host gets 403 whatever its method.
    if (!IsOwnHost(request.host)) return Refusal(403, "This server answers only its own host.\n");
    CHttpReply reply;
    reply.contentType = m_engine.Charset() == CHARSET_UTF8 ? "text/plain; charset=utf-8"
                                                           : "text/plain; charset=Shift_JIS";
    if (request.method == "GET") {
        reply.body = OnGet(request.path);
    } else if (request.method == "POST") {
        // A POST without an Origin header is served; only a present Origin that does not match is
        // refused.
        if (request.hasOrigin && !IsOwnOrigin(request.origin)) {
            return Refusal(403, "Requests from other origins are refused.\n");
        }
        reply.body = OnPost(request.path, request.body);
    } else {
        return Refusal(405, "Only GET and POST are served.\n");
    }
    return reply;
}

std::string CDebugActor::OnGet(std::string_view target) {
    const std::vector<std::string> segments = SplitTarget(target);
    if (segments[0] == "var") return Variable(segments);
    if (segments[0] == "trace") return Trace();
    return Dump();
}

std::string CDebugActor::OnPost(std::string_view target, const std::string& body) {
    const std::vector<std::string> segments = SplitTarget(target);
    if (segments[0] != "lua") return {};
    ILuaHost& lua = *m_engine.Services().lua;
    std::string error;
    // A true result from RunChunk ends the request with its error text, and the named function is
    // called only after the chunk ran without one.
    if (lua.RunChunk(body, error)) return error;
    // Without a function name the chunk alone is the request.
    if (segments.size() < 2) return {};
    if (lua.CallFunction(segments[1], {}, error)) return error;
    return {};
}

std::string CDebugActor::Variable(const std::vector<std::string>& segments) const {
    if (segments.size() < 2) return "undefined";
    const CVariant* cell = m_engine.Variables().Find(segments[1]);
    return cell != nullptr ? cell->GetString() : "undefined";
}

std::string CDebugActor::Trace() const {
    std::string trace;
    auto addLine = [&](const CCorvane::CCaret& position) {
        // A position whose file is not loaded, or past its last block, shows line 0.
        std::int32_t line = 0;
        const CCorvane::CScript* script = m_engine.FindScript(position.file);
        if (script != nullptr && position.index >= 0 &&
            static_cast<std::size_t>(position.index) < script->blocks.size()) {
            line = script->blocks[static_cast<std::size_t>(position.index)]->GetLine();
        }
        trace += position.file + "(" + std::to_string(line) + "): \n";
    };
    // The current caret comes first, then each caller in the order CallStack yields them, one
    // "file(line): " line each.
    addLine(m_engine.Caret());
    for (const CCorvane::CCaret& caller : m_engine.CallStack()) addLine(caller);
    return trace;
}

std::string CDebugActor::Dump() const {
    std::string dump = "{";
    bool first = true;
    for (const auto& [name, cell] : m_engine.Variables().Entries()) {
        if (!first) dump += ',';
        first = false;
        // Names are written as they are; only values go through EscapeDumpValue.
        dump += "\n\t\"" + name + "\": \"" + EscapeDumpValue(cell.GetString()) + "\"";
    }
    dump += "\n}\n";
    return dump;
}

}  // namespace corvane
