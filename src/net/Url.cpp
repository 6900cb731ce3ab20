/*
 * Splits URL text once, in the constructor, into scheme, host, port text, path and query. The
 * accessors only read or combine those fields, and RequestUrl rebuilds the absolute URL that the
 * transport fetches.
 */
#include "net/Url.h"

#include <vector>

namespace corvane {
namespace {

constexpr const char* SCHEME_SEPARATOR = "://";

std::string ToLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

CUrl::CUrl(const std::string& text) {
    std::size_t hostStart = 0;
    const std::size_t separator = text.find(SCHEME_SEPARATOR);
    if (separator != std::string::npos) {
        hostStart = separator + 3;
        m_scheme = text.substr(0, hostStart);
    }
    const std::size_t pathStart = text.find('/', hostStart);
    if (pathStart == std::string::npos) return;
    m_host = text.substr(hostStart, pathStart - hostStart);
    const std::size_t colon = m_host.find(':');
    if (colon != std::string::npos) {
        m_port = m_host.substr(colon + 1);
        m_host.resize(colon);
    }
    const std::size_t question = text.find('?', pathStart);
    if (question != std::string::npos) m_query = text.substr(question);
    // With no "?", question is npos and substr takes the rest of the text.
    m_path = NormalisePath(text.substr(pathStart, question - pathStart));
}

int CUrl::Port() const {
    int port = 0;
    // At most six digits are read, so the result stays within int; "80x" gives 80, and an empty or
    // non-numeric port gives 0, which RequestUrl leaves out.
    for (std::size_t i = 0; i < m_port.size() && i < 6; ++i) {
        if (m_port[i] < '0' || m_port[i] > '9') break;
        port = port * 10 + (m_port[i] - '0');
    }
    return port;
}

bool CUrl::IsHttps() const {
    return ToLower(m_scheme) == "https://";
}

std::string CUrl::RequestUrl() const {
    if (!IsFetchable()) return {};
    std::string url = IsHttps() ? "https://" : "http://";
    url += m_host;
    if (Port() != 0) url += ":" + std::to_string(Port());
    return url + Target();
}

std::string CUrl::NormalisePath(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string segment = path.substr(start, slash - start);
        // "/../a" gives "/a", because a ".." never pops the leading empty segment.
        if (segment == "..") {
            // The empty segment before the leading "/" stays.
            if (segments.size() > 1) segments.pop_back();
        } else if (segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // A trailing "." or ".." leaves the folder it names, with its "/".
    const bool trailingSlash =
        !path.empty() && (path.back() == '/' || path.ends_with("/.") || path.ends_with("/.."));
    std::string joined;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) joined += '/';
        joined += segments[i];
    }
    // "/a/b/../." leaves segments "" and "a", and the trailing "/." adds a "/" for "/a/"; for
    // "/.." the only segment is empty, the join is "", and this step makes it "/".
    if (trailingSlash && !joined.ends_with('/')) joined += '/';
    return joined;
}

}  // namespace corvane
