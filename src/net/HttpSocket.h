// One HTTP request and its answer over the platform's transport: the request the engine sends
// (GET or POST, its fixed and extra headers), the answer's header checks, the body collected in
// memory or streamed to a download file, and every failure as an error code with the system's
// error number. The codes name where a request failed:
//
//   code  stage    what happened
//   118   queue    the URL cannot be fetched (no host or path, a line break, not a URL at
//                  all) or its host name does not resolve
//   300   send     no connection: refused, unreachable, or the time limit passed first
//   328   send     the request could not be sent
//   601   send     TLS failed: handshake, or the server's certificate is not trusted (the
//                  error number is then the certificate verifier's result)
//   167   receive  the server closed the connection before the answer was complete
//   238   receive  the status line does not end in CR LF, or the answer is not HTTP
//   258   receive  a header field with an empty name
//   272   receive  a header line without CR LF
//   326   receive  a transfer-encoding other than chunked, with no content-length
//   335   receive  neither content-length nor transfer-encoding
//   356   receive  the download file cannot be created or written
//   434   receive  receiving failed, or the time limit passed
//   507   receive  the complete download could not replace the target file
//   602   receive  a bound passed: the header (64 KiB), the body (64 MiB in memory, 1 GiB to a
//                  file) or the redirects (10)
//
// Redirects (301, 302, 303, 307, 308 with a Location) are followed for GET only. A download
// replaces its target only once a complete answer with status 200 has arrived: a failure, a
// cancelled request or any other status leaves the target as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "net/HttpTransport.h"
#include "net/ResponseHeader.h"
#include "net/Url.h"
#include "storage/OsFiles.h"

namespace corvane {

class CHttpSocket : private IHttpReceiver {
public:
    // Where a failed request stopped.
    enum STAGE { STAGE_NONE, STAGE_QUEUE, STAGE_SEND, STAGE_RECEIVE };
    enum STATE { STATE_IDLE, STATE_RUNNING, STATE_COMPLETE, STATE_FAILED };

    static constexpr const char* USER_AGENT = "CHttpSocket/1.0 (Windows) Corvane Framework";
    static constexpr std::size_t MAX_HEADER = std::size_t{64} << 10;
    static constexpr std::size_t MAX_BODY = std::size_t{64} << 20;
    static constexpr std::int64_t MAX_DOWNLOAD = std::int64_t{1} << 30;

    // `transport` runs the request, to `url`'s host and port (the scheme's default when none).
    CHttpSocket(std::shared_ptr<IHttpTransport> transport, CUrl url);
    CHttpSocket(const CHttpSocket&) = delete;
    CHttpSocket& operator=(const CHttpSocket&) = delete;
    // Closes a running request's connection; an unfinished download is thrown away.
    ~CHttpSocket() override;

    // Extra headers, sent in name order after the fixed ones.
    void SetHeaders(std::map<std::string, std::string> headers) { m_headers = std::move(headers); }
    // The OS path the body is written to instead of being collected.
    void SetDownloadFile(std::string osPath) { m_downloadPath = std::move(osPath); }
    // A time limit for the whole request; 0 (the default) for none.
    void SetTimeout(std::uint32_t ms) { m_timeoutMs = ms; }
    // Tests lower the body bounds: in memory, and to a file.
    void SetBodyBounds(std::size_t memory, std::int64_t file) {
        m_maxBody = memory;
        m_maxDownload = file;
    }

    // Start a GET of the URL's target, or a POST of `body`. True when the request cannot even be
    // started (the socket has then failed: a code 118 or 356).
    bool Get() { return Start(false, {}); }
    bool Post(std::string body) { return Start(true, std::move(body)); }

    // Lets the request progress without waiting; returns the state afterwards.
    STATE Poll();
    // Waits (holding the caller) until the request has completed or failed.
    STATE Wait();
    STATE State() const { return m_state; }

    // Of a completed request: the status code and, unless it went to a file, the body.
    int StatusCode() const { return m_header.statusCode; }
    const std::string& Body() const { return m_body; }
    // Of a failed request.
    STAGE FailureStage() const { return m_stage; }
    int ErrorCode() const { return m_errorCode; }
    int SocketError() const { return m_socketError; }
    // The failure in a few words of English, for the log.
    const std::string& FailureDetail() const { return m_detail; }

private:
    bool Start(bool post, std::string body);
    void Update();
    void Conclude(const CTransferResult& result);
    void Fail(STAGE stage, int code, int socketError, std::string detail);
    // Stops the transfer from inside a callback with `code`.
    bool Abort(int code, const char* detail);

    // IHttpReceiver
    bool OnHeaderLine(std::string_view line) override;
    bool OnBody(std::string_view bytes) override;

    std::shared_ptr<IHttpTransport> m_transport;
    CUrl m_url;
    std::map<std::string, std::string> m_headers;
    std::string m_downloadPath;
    std::uint32_t m_timeoutMs = 0;
    std::size_t m_maxBody = MAX_BODY;
    std::int64_t m_maxDownload = MAX_DOWNLOAD;
    bool m_followRedirects = false;

    std::unique_ptr<IHttpTransfer> m_transfer;
    std::unique_ptr<IOsWriteFile> m_download;
    STATE m_state = STATE_IDLE;

    // The answer: the header block being collected, the last complete header, the body.
    bool m_inHeader = false;
    bool m_hasHeader = false;
    std::string m_headerBlock;
    CResponseHeader m_header;
    std::string m_body;
    std::int64_t m_received = 0;

    STAGE m_stage = STAGE_NONE;
    int m_errorCode = 0;
    int m_socketError = 0;
    std::string m_detail;
    // Set by Abort for the failure that the transport then reports as ABORTED.
    int m_abortCode = 0;
    std::string m_abortDetail;
};

}  // namespace corvane
