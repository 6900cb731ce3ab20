// The debug server's HTTP transport on libmicrohttpd in its external-select mode: no threads,
// MHD_run polls the sockets without waiting, and every request reaches the handler on the
// caller's thread.
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>

#include "debug/HttpServer.h"

namespace corvane {
namespace {

// One daemon per object, stopped with it; the handler is held by reference and must outlive the
// server.
class CMhdHttpServer : public IHttpServerSocket {
public:
    CMhdHttpServer(IHttpRequestHandler& handler, const CHttpServerLimits& limits)
        : m_handler(handler), m_limits(limits) {}
    ~CMhdHttpServer() override {
        if (m_daemon != nullptr) MHD_stop_daemon(m_daemon);
    }

    bool Start(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_daemon = MHD_start_daemon(
            MHD_NO_FLAG, port, nullptr, nullptr, &CMhdHttpServer::OnRequest, this,
            MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_LISTENING_ADDRESS_REUSE,
            static_cast<unsigned>(1), MHD_OPTION_CONNECTION_LIMIT, m_limits.connections,
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, m_limits.headBytes, MHD_OPTION_CONNECTION_TIMEOUT,
            m_limits.idleSeconds, MHD_OPTION_NOTIFY_COMPLETED, &CMhdHttpServer::OnCompleted, this,
            MHD_OPTION_UNESCAPE_CALLBACK, &CMhdHttpServer::KeepEscapes, this, MHD_OPTION_END);
        return m_daemon == nullptr;
    }

    // Each call handles whatever the sockets have ready and returns without waiting; requests are
    // answered only while it keeps being called.
    void Update() override { MHD_run(m_daemon); }

private:
    // Per-request state kept in MHD's state slot: the body gathered so far and whether it passed
    // the limit.
    struct CPending {
        std::string body;
        bool tooLarge = false;
    };

    // Paths reach the handler exactly as sent.
    static size_t KeepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

    // MHD calls this when a request ends, whether answered or cut off, so the CPending made by
    // Answer is freed.
    static void OnCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
        delete static_cast<CPending*>(*state);
        *state = nullptr;
    }

    static MHD_Result OnRequest(void* self, MHD_Connection* connection, const char* url,
                                const char* method, const char*, const char* upload,
                                size_t* uploadSize, void** state) {
        return static_cast<CMhdHttpServer*>(self)->Answer(connection, url, method, upload,
                                                          uploadSize, state);
    }

    MHD_Result Answer(MHD_Connection* connection, const char* url, const char* method,
                      const char* upload, size_t* uploadSize, void** state) {
        // The first call brings the head; the body follows in pieces, then a call with none.
        if (*state == nullptr) {
            *state = new CPending;
            return MHD_YES;
        }
        auto* pending = static_cast<CPending*>(*state);
        // Zeroing uploadSize tells MHD the piece was consumed; a nonzero size means more body
        // arrived.
        if (*uploadSize != 0) {
            // Once the limit would be passed the rest is dropped but still consumed; with a limit
            // of 10, pieces of 6 and 6 keep the first 6 and set tooLarge.
            if (pending->body.size() + *uploadSize > m_limits.bodyBytes) {
                pending->tooLarge = true;
            } else if (!pending->tooLarge) {
                pending->body.append(upload, *uploadSize);
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        // Reached on the call with no upload, after the whole body has arrived.
        CHttpReply reply;
        if (pending->tooLarge) {
            // An oversized body never reaches the handler; the client gets 413 directly.
            reply.status = MHD_HTTP_CONTENT_TOO_LARGE;
            reply.body = "The request body is too large.\n";
        } else {
            CHttpRequest request;
            request.method = method;
            request.path = url;
            request.host = Header(connection, MHD_HTTP_HEADER_HOST);
            const char* origin = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Origin");
            // hasOrigin separates a missing Origin header from an empty one.
            request.hasOrigin = origin != nullptr;
            if (origin != nullptr) request.origin = origin;
            request.body = std::move(pending->body);
            reply = m_handler.Handle(request);
        }
        return Queue(connection, reply);
    }

    static std::string Header(MHD_Connection* connection, const char* name) {
        const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
        return value != nullptr ? value : "";
    }

    static MHD_Result Queue(MHD_Connection* connection, const CHttpReply& reply) {
        MHD_Response* response = MHD_create_response_from_buffer(
            reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
        if (response == nullptr) return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
        MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        const MHD_Result result =
            MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
        // Destroying here only drops this reference; the queued response lives on inside MHD until
        // it is sent.
        MHD_destroy_response(response);
        return result;
    }

    IHttpRequestHandler& m_handler;
    CHttpServerLimits m_limits;
    MHD_Daemon* m_daemon = nullptr;
};

}  // namespace

// Returns null when the daemon could not start, for example when the port is taken.
std::unique_ptr<IHttpServerSocket> CreateLoopbackHttpServer(std::uint16_t port,
                                                            IHttpRequestHandler& handler,
                                                            const CHttpServerLimits& limits) {
    auto server = std::make_unique<CMhdHttpServer>(handler, limits);
    if (server->Start(port)) return nullptr;
    return server;
}

}  // namespace corvane
