// A small HTTP client over a TCP socket to the loopback interface, for talking to the debug
// server byte by byte: requests go out in the pieces the test chooses, and replies are read back
// one at a time from whatever arrived.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace corvane {

struct CClientReply {
    int status = 0;
    std::string head;  // status line and headers
    std::string body;
};

class CLoopbackClient {
public:
    ~CLoopbackClient() { Close(); }

    // Connects to `address`:`port`; true on failure (after `waitMs` of retrying a refusal).
    bool Connect(std::uint16_t port, int waitMs = 0, const char* address = "127.0.0.1") {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            Close();
            m_socket = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            peer.sin_port = htons(port);
            inet_pton(AF_INET, address, &peer.sin_addr);
            if (connect(m_socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
                const int on = 1;
                setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                return false;
            }
            if (std::chrono::steady_clock::now() >= until) {
                Close();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void Close() {
        if (m_socket >= 0) close(m_socket);
        m_socket = -1;
        m_received.clear();
    }

    // Sends the bytes as one write; true on failure.
    bool Write(const std::string& bytes) {
        return send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
               static_cast<ssize_t>(bytes.size());
    }

    // Reads one reply; true when none came within `waitMs` or the reply is malformed.
    bool Read(CClientReply& reply, int waitMs = 20000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            if (TakeReply(reply)) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            // Whatever has arrived is read even when the time is up.
            pollfd ready{m_socket, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) {
                return true;
            }
            char buffer[4096];
            const ssize_t got = recv(m_socket, buffer, sizeof buffer, 0);
            if (got <= 0) return true;
            m_received.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // True when the server closed the connection or sent nothing within `waitMs`.
    bool GetsNothing(int waitMs) {
        pollfd ready{m_socket, POLLIN, 0};
        if (poll(&ready, 1, waitMs) <= 0) return true;
        char buffer[1];
        return recv(m_socket, buffer, 1, MSG_PEEK) <= 0;
    }

    // One request and its reply on a fresh connection.
    CClientReply Request(std::uint16_t port, const std::string& request) {
        CClientReply reply;
        if (Connect(port) || Write(request) || Read(reply)) reply.status = -1;
        return reply;
    }

private:
    bool TakeReply(CClientReply& reply) {
        const std::size_t end = m_received.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const std::string head = m_received.substr(0, end + 2);
        std::size_t length = 0;
        const std::size_t field = Lower(head).find("\r\ncontent-length:");
        if (field != std::string::npos)
            length = std::strtoul(head.c_str() + field + 17, nullptr, 10);
        if (m_received.size() < end + 4 + length) return false;
        reply.head = head;
        reply.status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
        reply.body = m_received.substr(end + 4, length);
        m_received.erase(0, end + 4 + length);
        return true;
    }

    static std::string Lower(std::string text) {
        for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return text;
    }

    int m_socket = -1;
    std::string m_received;
};

// A port from 20000 to 44999 that nothing listens on at the moment.
inline std::uint16_t FindFreePort() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port =
            static_cast<std::uint16_t>(20000 + (getpid() * 7 + attempt * 131) % 25000);
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        if (free) return port;
    }
    return 0;
}

}  // namespace corvane
