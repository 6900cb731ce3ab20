// What the network subsystem asks of the host: an HTTP/1.1 transport that runs requests without
// threads of the engine's, driven from the frame step, and the local file-time convention of save
// sync. Implemented once per platform under src/platform/. The transport does the socket work,
// TLS with certificate checks, chunked bodies and redirects; the engine side (CHttpSocket) builds
// requests and judges answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// One request as the transport sends it.
struct CHttpClientRequest {
    // Absolute, "http://" or "https://" only.
    std::string url;
    bool post = false;
    std::string userAgent;
    // Name and value of each further header, sent in this order. Besides these the transport
    // sends only Host, User-Agent and, with a POST, Content-Length.
    std::vector<std::pair<std::string, std::string>> headers;
    // The POST body (sent with its Content-Length).
    std::string body;
    // Redirects (3xx with a Location) are followed up to MAX_REDIRECTS times, with GET.
    bool followRedirects = false;
    // The whole request; 0 for no limit.
    std::uint32_t timeoutMs = 0;

    static constexpr long MAX_REDIRECTS = 10;
};

// How a request ended, as far as the transport can tell.
enum class TRANSFER_OUTCOME {
    PENDING,
    DONE,
    BAD_URL,             // malformed, or a scheme other than http and https
    RESOLVE,             // the host name did not resolve
    CONNECT,             // no connection (refused, unreachable)
    TLS,                 // TLS handshake or certificate check failed
    SEND,                // the request could not be sent
    RECEIVE,             // receiving failed
    CLOSED_EARLY,        // the peer closed before the answer was complete
    BAD_ANSWER,          // not an HTTP answer
    TIMEOUT_CONNECTING,  // the time limit passed before a connection stood
    TIMEOUT,             // the time limit passed later
    TOO_MANY_REDIRECTS,
    ABORTED,  // the receiver asked to stop
};

struct CTransferResult {
    TRANSFER_OUTCOME outcome = TRANSFER_OUTCOME::PENDING;
    // The system's error number for socket failures (0 when none is known); for a failed
    // certificate check the verifier's result.
    int osError = 0;
    // The transport's own description of a failure, for the log.
    std::string detail;
};

// Receives an answer as it arrives. Returning true from either call aborts the request with
// TRANSFER_OUTCOME::ABORTED. A receiver must not start or end transfers from these calls.
class IHttpReceiver {
public:
    virtual ~IHttpReceiver() = default;
    // Each header line of every answer (interim and redirect answers too) with its line end,
    // the status line first and the empty line last; trailers after a chunked body may follow.
    virtual bool OnHeaderLine(std::string_view line) = 0;
    // Body bytes of the answer that is not followed as a redirect, in order.
    virtual bool OnBody(std::string_view bytes) = 0;
};

// A running request. Destroying it closes its connection, finished or not.
class IHttpTransfer {
public:
    virtual ~IHttpTransfer() = default;
    virtual const CTransferResult& Result() const = 0;
    bool IsDone() const { return Result().outcome != TRANSFER_OUTCOME::PENDING; }
};

class IHttpTransport {
public:
    virtual ~IHttpTransport() = default;
    // Starts `request`; `receiver` must outlive the transfer. Never null: a request that cannot
    // start is done at once with its outcome.
    virtual std::unique_ptr<IHttpTransfer> Start(const CHttpClientRequest& request,
                                                 IHttpReceiver& receiver) = 0;
    // Does whatever the network allows without waiting, for every transfer.
    virtual void Pump() = 0;
    // Pumps, sleeping on the network in between, until `transfer` is done; only the
    // transfer's time limit bounds the wait.
    virtual void Wait(IHttpTransfer& transfer) = 0;
};

// The platform's transport. Server certificates are checked against `caFile` (PEM) when it is
// given, else against the file that SSL_CERT_FILE names, else against the system's store.
std::shared_ptr<IHttpTransport> CreateHttpTransport(const std::string& caFile = {});

// A file time as save sync compares it: `seconds` since 1970 turned into local calendar time
// and back, reading that calendar time as local standard time (no daylight-saving shift).
std::int64_t LocalStandardSeconds(std::int64_t seconds);

}  // namespace corvane
