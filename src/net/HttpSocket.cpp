/*
 * Drives one HTTP request through an IHttpTransport and turns every way it can end into a state
 * and a failure code. Start checks the URL, headers and download file, builds the request and
 * hands this object to the transport as its receiver. Poll and Wait advance the transfer and call
 * Update, which concludes once the transfer reports done. While the transfer runs, OnHeaderLine
 * and OnBody collect and check the answer, and stop it by returning true through Abort, which
 * records the code that the ABORTED outcome later carries. Conclude maps the other outcomes
 * through FAILURES and commits a download only for status 200.
 */
#include "net/HttpSocket.h"

namespace corvane {
namespace {

// These codes are given by name where the callbacks and Conclude report them; the class's table
// lists what each one means.
constexpr int CODE_UNFETCHABLE = 118;
constexpr int CODE_CLOSED_EARLY = 167;
constexpr int CODE_BOUND = 602;
constexpr int CODE_DOWNLOAD_WRITE = 356;
constexpr int CODE_DOWNLOAD_COMMIT = 507;

// Where each transport failure stops a request, and its code.
const struct {
    TRANSFER_OUTCOME outcome;
    CHttpSocket::STAGE stage;
    int code;
} FAILURES[] = {
    {TRANSFER_OUTCOME::BAD_URL, CHttpSocket::STAGE_QUEUE, CODE_UNFETCHABLE},
    {TRANSFER_OUTCOME::RESOLVE, CHttpSocket::STAGE_QUEUE, CODE_UNFETCHABLE},
    {TRANSFER_OUTCOME::CONNECT, CHttpSocket::STAGE_SEND, 300},
    {TRANSFER_OUTCOME::TIMEOUT_CONNECTING, CHttpSocket::STAGE_SEND, 300},
    {TRANSFER_OUTCOME::SEND, CHttpSocket::STAGE_SEND, 328},
    {TRANSFER_OUTCOME::TLS, CHttpSocket::STAGE_SEND, 601},
    {TRANSFER_OUTCOME::CLOSED_EARLY, CHttpSocket::STAGE_RECEIVE, CODE_CLOSED_EARLY},
    {TRANSFER_OUTCOME::BAD_ANSWER, CHttpSocket::STAGE_RECEIVE, 238},
    {TRANSFER_OUTCOME::RECEIVE, CHttpSocket::STAGE_RECEIVE, 434},
    {TRANSFER_OUTCOME::TIMEOUT, CHttpSocket::STAGE_RECEIVE, 434},
    {TRANSFER_OUTCOME::TOO_MANY_REDIRECTS, CHttpSocket::STAGE_RECEIVE, CODE_BOUND},
};

// Text from scripts ends up in the request's lines: a line break or NUL there would start a
// line of the script's choosing.
bool BreaksLines(const std::string& text) {
    // The explicit length 3 keeps the NUL in the set; a plain "\r\n\0" literal would end at the
    // NUL and test only CR and LF.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool IsRedirect(int status) {
    // Other 3xx statuses, such as 304, are treated as ordinary answers whose body framing is
    // checked.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

CHttpSocket::CHttpSocket(std::shared_ptr<IHttpTransport> transport, CUrl url)
    : m_transport(std::move(transport)), m_url(std::move(url)) {}

CHttpSocket::~CHttpSocket() {
    // The transfer calls back into this object until it is gone.
    m_transfer.reset();
}

bool CHttpSocket::Start(bool post, std::string body) {
    CHttpClientRequest request;
    request.url = m_url.RequestUrl();
    if (request.url.empty()) {
        // Each early failure returns true with the socket already FAILED and no transfer started.
        Fail(STAGE_QUEUE, CODE_UNFETCHABLE, 0, "the URL names no host and path");
        return true;
    }
    // The URL and every header name and value are checked, and one line break anywhere refuses the
    // whole request.
    bool breaksLines = BreaksLines(request.url);
    for (const auto& [name, value] : m_headers) {
        breaksLines = breaksLines || BreaksLines(name) || BreaksLines(value);
    }
    if (breaksLines) {
        Fail(STAGE_QUEUE, CODE_UNFETCHABLE, 0, "a line break in the URL or a header");
        return true;
    }
    if (!m_downloadPath.empty()) {
        // The file is created before any network traffic; it replaces its target only through
        // Commit in Conclude.
        m_download = CreateOsFile(m_downloadPath);
        if (!m_download) {
            Fail(STAGE_RECEIVE, CODE_DOWNLOAD_WRITE, 0, "the download file cannot be created");
            return true;
        }
    }
    request.post = post;
    request.body = std::move(body);
    request.userAgent = USER_AGENT;
    // The extra headers are appended after the fixed ones, so a script header with a fixed
    // header's name adds a second entry rather than replacing it.
    request.headers = {{"Connection", "Keep-Alive"}, {"Cache-Control", "no-cache"}};
    request.headers.insert(request.headers.end(), m_headers.begin(), m_headers.end());
    // The same flag later tells OnHeaderLine which redirect headers to skip.
    request.followRedirects = m_followRedirects = !post;
    request.timeoutMs = m_timeoutMs;
    m_state = STATE_RUNNING;
    m_transfer = m_transport->Start(request, *this);
    // Calling Update at once covers a transfer that is already done when Start returns.
    Update();
    return false;
}

CHttpSocket::STATE CHttpSocket::Poll() {
    if (m_state == STATE_RUNNING) {
        m_transport->Pump();
        Update();
    }
    return m_state;
}

CHttpSocket::STATE CHttpSocket::Wait() {
    if (m_state == STATE_RUNNING) {
        m_transport->Wait(*m_transfer);
        Update();
    }
    return m_state;
}

void CHttpSocket::Update() {
    // This runs once per request: after Conclude the state is no longer RUNNING and m_transfer is
    // gone.
    if (m_state != STATE_RUNNING || !m_transfer->IsDone()) return;
    const CTransferResult result = m_transfer->Result();
    m_transfer.reset();
    Conclude(result);
}

void CHttpSocket::Conclude(const CTransferResult& result) {
    if (result.outcome == TRANSFER_OUTCOME::ABORTED) {
        // ABORTED follows a callback's Abort, so the code and detail it recorded describe the
        // failure.
        Fail(STAGE_RECEIVE, m_abortCode, 0, m_abortDetail);
        return;
    }
    if (result.outcome != TRANSFER_OUTCOME::DONE) {
        for (const auto& failure : FAILURES) {
            if (failure.outcome == result.outcome) {
                Fail(failure.stage, failure.code, result.osError, result.detail);
                return;
            }
        }
        // Any other outcome missing from FAILURES falls back to 434 at the receive stage.
        Fail(STAGE_RECEIVE, 434, result.osError, result.detail);
        return;
    }
    // m_hasHeader stays false after only interim 1xx answers, so DONE without a final header, or
    // with a block still open, means the answer ended too soon.
    if (!m_hasHeader || m_inHeader) {
        Fail(STAGE_RECEIVE, CODE_CLOSED_EARLY, 0, "the answer ended inside its header");
        return;
    }
    // OnHeaderLine skips this check for a redirect it expects the transport to follow, so the
    // header that actually ended the transfer is checked here.
    if (const int framing = CheckBodyFraming(m_header)) {
        Fail(STAGE_RECEIVE, framing, 0, "the answer's body has no length the client reads");
        return;
    }
    if (m_download) {
        // Example: a 404 answer completes normally, but its download is released without Commit,
        // so the target is left as it was.
        const bool replace = m_header.statusCode == 200;
        std::unique_ptr<IOsWriteFile> download = std::move(m_download);
        if (replace && download->Commit()) {
            Fail(STAGE_RECEIVE, CODE_DOWNLOAD_COMMIT, 0, "the download cannot replace its file");
            return;
        }
    }
    m_state = STATE_COMPLETE;
}

void CHttpSocket::Fail(STAGE stage, int code, int socketError, std::string detail) {
    // The uncommitted download is dropped and the body cleared, so a failed request never exposes
    // partial data.
    m_transfer.reset();
    m_download.reset();
    m_body.clear();
    m_state = STATE_FAILED;
    m_stage = stage;
    m_errorCode = code;
    m_socketError = socketError;
    m_detail = std::move(detail);
}

bool CHttpSocket::Abort(int code, const char* detail) {
    m_abortCode = code;
    // This only records the cause; the callback's true return stops the transfer, and Conclude
    // later reports this code.
    m_abortDetail = detail;
    return true;
}

bool CHttpSocket::OnHeaderLine(std::string_view line) {
    if (!m_inHeader) {
        // Lines after a complete header that start no new answer are trailers.
        if (!line.starts_with("HTTP/")) return false;
        m_inHeader = true;
        // A new status line starts a fresh block, so an interim or redirect header is replaced by
        // the next answer's header.
        m_headerBlock.clear();
    }
    m_headerBlock += line;
    // The bound is checked as each line is added, so a header that never ends cannot grow past
    // MAX_HEADER.
    if (m_headerBlock.size() > MAX_HEADER) return Abort(CODE_BOUND, "the header passed 64 KiB");
    // Only an empty line, with or without CR, closes the block; earlier lines just accumulate.
    if (line != "\r\n" && line != "\n") return false;
    m_inHeader = false;
    if (const int code = ParseResponseHeader(m_headerBlock, m_header)) {
        return Abort(code, "the answer's header is malformed");
    }
    const int status = m_header.statusCode;
    m_hasHeader = status >= 200;
    // An interim answer, or a redirect the transport follows, has no body of interest.
    if (!m_hasHeader || (m_followRedirects && IsRedirect(status) && m_header.Has("location"))) {
        return false;
    }
    if (const int framing = CheckBodyFraming(m_header)) {
        return Abort(framing, "the answer's body has no length the client reads");
    }
    return false;
}

bool CHttpSocket::OnBody(std::string_view bytes) {
    // Every body byte is counted, and the bound is checked before the bytes are kept. Example:
    // with a memory bound of 10, 8 bytes already received and a 3-byte piece, 11 > 10 aborts and
    // none of the piece is appended.
    m_received += static_cast<std::int64_t>(bytes.size());
    if (m_download) {
        if (m_received > m_maxDownload) return Abort(CODE_BOUND, "the download passed its bound");
        if (m_download->Write(bytes.data(), bytes.size())) {
            return Abort(CODE_DOWNLOAD_WRITE, "the download file cannot be written");
        }
        return false;
    }
    if (m_received > static_cast<std::int64_t>(m_maxBody)) {
        return Abort(CODE_BOUND, "the body passed its bound");
    }
    m_body.append(bytes);
    return false;
}

}  // namespace corvane
