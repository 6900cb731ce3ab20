// A small HTTP/1.1 server on 127.0.0.1 for the network tests. It runs on a thread of its own,
// takes one connection at a time, reads each request (header and Content-Length body) and
// answers it with the steps its handler scripts: bytes to send, each in its own write, and
// pauses between them, so that tests can split answers anywhere, delay them, drop the connection
// halfway or never answer. After the steps the connection is closed. Pauses end early when the
// server stops or the client hangs up, so a test never waits for an answer it no longer needs.
// Connections can be wrapped (TLS) by a stream factory.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test_http {

// Requests go straight to the loopback server even where a proxy is configured.
inline void BypassProxies() {
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

struct CServedRequest {
    std::string method;
    std::string target;
    // The request line and header lines, up to and including the empty line.
    std::string head;
    std::string body;

    // The value of the header `name` (ASCII case ignored), or "" when absent.
    std::string Header(const std::string& name) const {
        std::size_t start = head.find("\r\n");
        while (start != std::string::npos && start + 2 < head.size()) {
            const std::size_t end = head.find("\r\n", start + 2);
            const std::string line = head.substr(start + 2, end - start - 2);
            const std::size_t colon = line.find(':');
            if (colon == name.size() && EqualNoCase(line.substr(0, colon), name)) {
                std::size_t value = colon + 1;
                while (value < line.size() && line[value] == ' ') ++value;
                return line.substr(value);
            }
            start = end;
        }
        return {};
    }

    static bool EqualNoCase(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i]))) {
                return false;
            }
        }
        return true;
    }
};

// How the server answers one request.
struct CReply {
    struct CStep {
        std::string bytes;
        int pauseMs = 0;
    };
    std::vector<CStep> steps;

    CReply& Send(std::string bytes) {
        steps.push_back({std::move(bytes), 0});
        return *this;
    }
    CReply& Pause(int ms) {
        steps.push_back({{}, ms});
        return *this;
    }

    // A complete answer with its Content-Length; `headers` are further lines, each with CR LF.
    static CReply Text(int status, const std::string& body, const std::string& headers = {}) {
        return CReply().Send(
            "HTTP/1.1 " + std::to_string(status) + " " + (status == 200 ? "OK" : "Status") +
            "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
            headers + "\r\n" + body);
    }
    // `bytes` sent as two writes, cut before byte `at`.
    static CReply SplitAt(const std::string& bytes, std::size_t at) {
        return CReply().Send(bytes.substr(0, at)).Pause(2).Send(bytes.substr(at));
    }
};

// One accepted connection, plain or wrapped.
class CServerStream {
public:
    explicit CServerStream(int fd) : m_fd(fd) {}
    virtual ~CServerStream() { ::close(m_fd); }
    // Sets the connection up; true on failure.
    virtual bool Accept() { return false; }
    // Bytes read, 0 at the end, -1 on error.
    virtual long Read(char* buffer, std::size_t size) { return ::recv(m_fd, buffer, size, 0); }
    // Whether bytes already wait inside the stream, beyond what the socket holds.
    virtual bool HasPending() { return false; }
    virtual bool Write(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const long n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return true;
            sent += static_cast<std::size_t>(n);
        }
        return false;
    }
    int Fd() const { return m_fd; }

protected:
    int m_fd;
};

class CLoopbackHttpServer {
public:
    using Handler = std::function<CReply(const CServedRequest&)>;
    using StreamFactory = std::function<std::unique_ptr<CServerStream>(int fd)>;

    explicit CLoopbackHttpServer(Handler handler, StreamFactory streams = {})
        : m_handler(std::move(handler)), m_streams(std::move(streams)) {
        BypassProxies();
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("the loopback test server cannot listen");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }

    ~CLoopbackHttpServer() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        ::close(m_listen);
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + target;
    }
    std::vector<CServedRequest> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // Whether the handler's steps for every request so far have all been carried out.
    bool AllAnswered() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answered == m_requests.size();
    }

private:
    bool Stopping() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop;
    }
    // Waits `ms`; true when the server stops or the client closes the connection meanwhile.
    bool PauseFor(int ms, const CServerStream& stream) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                const auto slice = std::min(left, std::chrono::milliseconds(20));
                if (m_wake.wait_for(lock, slice, [this] { return m_stop; })) return true;
            }
            if (ClientClosed(stream.Fd())) return true;
        }
    }

    static bool ClientClosed(int fd) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 0) <= 0) return false;
        char byte;
        return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0 ||
               (readable.revents & (POLLHUP | POLLERR)) != 0;
    }

    void Serve() {
        while (!Stopping()) {
            pollfd listening{m_listen, POLLIN, 0};
            if (::poll(&listening, 1, 20) <= 0) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::unique_ptr<CServerStream> stream =
                m_streams ? m_streams(fd) : std::make_unique<CServerStream>(fd);
            if (!stream->Accept()) ServeConnection(*stream);
        }
    }

    void ServeConnection(CServerStream& stream) {
        CServedRequest request;
        if (ReadRequest(stream, request)) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        const CReply reply = m_handler(request);
        for (const CReply::CStep& step : reply.steps) {
            if (step.pauseMs > 0 && PauseFor(step.pauseMs, stream)) return;
            if (!step.bytes.empty() && stream.Write(step.bytes)) return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_answered;
    }

    // Reads one request; true when none arrives within five seconds or the server stops.
    bool ReadRequest(CServerStream& stream, CServedRequest& request) {
        std::string data;
        std::size_t headEnd = std::string::npos;
        std::size_t wanted = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != data.npos) {
                headEnd += 4;
                request.head = data.substr(0, headEnd);
                const std::string length = request.Header("Content-Length");
                wanted = headEnd + (length.empty() ? 0 : std::stoul(length));
            }
            if (headEnd != std::string::npos && data.size() >= wanted) break;
            if (Stopping() || std::chrono::steady_clock::now() > deadline) return true;
            pollfd readable{stream.Fd(), POLLIN, 0};
            if (!stream.HasPending() && ::poll(&readable, 1, 20) <= 0) continue;
            char buffer[16384];
            const long n = stream.Read(buffer, sizeof buffer);
            if (n <= 0) return true;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t firstBlank = request.head.find(' ');
        const std::size_t secondBlank = request.head.find(' ', firstBlank + 1);
        request.method = request.head.substr(0, firstBlank);
        request.target = request.head.substr(firstBlank + 1, secondBlank - firstBlank - 1);
        request.body = data.substr(headEnd, wanted - headEnd);
        return false;
    }

    Handler m_handler;
    StreamFactory m_streams;
    int m_listen = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::vector<CServedRequest> m_requests;
    std::size_t m_answered = 0;
    std::thread m_thread;
};

}  // namespace corvane::test_http
