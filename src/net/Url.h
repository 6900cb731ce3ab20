// A URL split the way the HTTP client uses it: the scheme (up to and including "://", possibly
// empty), the host, the port text, the normalised path and the query (with its "?"). A URL
// without a "/" after the host keeps everything but the scheme empty and cannot be fetched.
// Only ASCII bytes ("/", ":", "?", ".") are looked at, none of which is ever the second byte of
// a Shift_JIS character, so multibyte text in the path stays intact.
#pragma once

#include <string>

namespace corvane {

class CUrl {
public:
    explicit CUrl(const std::string& text);

    const std::string& Scheme() const { return m_scheme; }
    const std::string& Host() const { return m_host; }
    // The port's leading decimal digits, or 0 when the URL names none. A number beyond 65535
    // stays what it is, and the transport refuses the URL.
    int Port() const;
    const std::string& Path() const { return m_path; }
    const std::string& Query() const { return m_query; }
    // The path followed by the query: what the request line asks for.
    std::string Target() const { return m_path + m_query; }
    // Whether the URL names a host and a path.
    bool IsFetchable() const { return !m_host.empty() && !m_path.empty(); }
    bool IsHttps() const;
    // The absolute URL the transport fetches: "https://" for the https scheme and plain
    // "http://" for any other, the host, ":port" when given, and the target. Empty when the URL
    // cannot be fetched.
    std::string RequestUrl() const;

    // `.` segments dropped, `..` removing the segment before it; the leading and a trailing `/`
    // are kept.
    static std::string NormalisePath(const std::string& path);

private:
    std::string m_scheme;
    std::string m_host;
    std::string m_port;
    std::string m_path;
    std::string m_query;
};

}  // namespace corvane
