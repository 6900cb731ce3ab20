// The HTTP transport over libcurl's multi interface: one multi handle drives every transfer from
// Pump, so nothing runs on threads of ours (curl's resolver may use its own). Only http and
// https are spoken, HTTP/1.1 only, with certificate and host-name checks on.
#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "net/HttpTransport.h"

namespace corvane {
namespace {

// Applies to the first URL and to every redirect target. Any other scheme ends with
// CURLE_UNSUPPORTED_PROTOCOL, which OutcomeOf reports as BAD_URL.
constexpr const char* PROTOCOLS = "http,https";
// Curl waits at most this long in Wait's poll before it looks at its timers again.
constexpr int WAIT_SLICE_MS = 100;

// curl_global_init runs once per process, however many transports CreateHttpTransport makes.
// Nothing here pairs it with curl_global_cleanup.
void InitialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An ASCII case-insensitive match on the whole name, so "Content-Type" and "CONTENT-TYPE" match.
// "Content-Type " does not, because its length differs.
bool IsContentType(const std::string& name) {
    static constexpr char CONTENT_TYPE[] = "content-type";
    if (name.size() != sizeof CONTENT_TYPE - 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != CONTENT_TYPE[i]) return false;
    }
    return true;
}

// `connected` splits timeouts into those before and after a connection was made. Write errors and
// callback aborts count as ABORTED only when our own callback stopped the transfer. Every code not
// listed falls through to RECEIVE.
TRANSFER_OUTCOME OutcomeOf(CURLcode code, bool aborted, bool connected) {
    switch (code) {
        case CURLE_OK:
            return TRANSFER_OUTCOME::DONE;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return TRANSFER_OUTCOME::BAD_URL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return TRANSFER_OUTCOME::RESOLVE;
        case CURLE_COULDNT_CONNECT:
            return TRANSFER_OUTCOME::CONNECT;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return TRANSFER_OUTCOME::TLS;
        case CURLE_SEND_ERROR:
            return TRANSFER_OUTCOME::SEND;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return TRANSFER_OUTCOME::CLOSED_EARLY;
        case CURLE_WEIRD_SERVER_REPLY:
            return TRANSFER_OUTCOME::BAD_ANSWER;
        case CURLE_OPERATION_TIMEDOUT:
            return connected ? TRANSFER_OUTCOME::TIMEOUT : TRANSFER_OUTCOME::TIMEOUT_CONNECTING;
        case CURLE_TOO_MANY_REDIRECTS:
            return TRANSFER_OUTCOME::TOO_MANY_REDIRECTS;
        case CURLE_WRITE_ERROR:
        case CURLE_ABORTED_BY_CALLBACK:
            if (aborted) return TRANSFER_OUTCOME::ABORTED;
            return TRANSFER_OUTCOME::RECEIVE;
        default:
            return TRANSFER_OUTCOME::RECEIVE;
    }
}

// The multi handle, shared by the transport and its transfers so that a transfer may outlive
// the transport object that started it.
struct CMulti {
    // Can be null when curl_multi_init fails. Each transfer checks for that in its constructor and
    // never adds itself to a null multi handle.
    CURLM* handle = curl_multi_init();
    ~CMulti() { curl_multi_cleanup(handle); }
};

// One request: it owns its easy handle and its header list. CURLOPT_PRIVATE points back at this
// object, so Pump can hand the finished result to Finish.
class CCurlTransfer : public IHttpTransfer {
public:
    // The body is copied into m_body because CURLOPT_POSTFIELDS keeps only a pointer. When
    // start-up fails, the result already reads SEND with a detail, and the handle is never added,
    // so Pump never calls Finish for it.
    CCurlTransfer(std::shared_ptr<CMulti> multi, const CHttpClientRequest& request,
                  IHttpReceiver& receiver, const std::string& caFile)
        : m_multi(std::move(multi)), m_receiver(receiver), m_body(request.body) {
        m_error[0] = '\0';
        m_easy = curl_easy_init();
        if (m_easy == nullptr || m_multi->handle == nullptr) {
            Fail(TRANSFER_OUTCOME::SEND, "libcurl could not start a transfer");
            return;
        }
        Configure(request, caFile);
        if (curl_multi_add_handle(m_multi->handle, m_easy) != CURLM_OK) {
            Fail(TRANSFER_OUTCOME::SEND, "libcurl could not start a transfer");
            return;
        }
        m_added = true;
    }

    // The easy handle leaves the multi handle before it is cleaned up, and the header list it
    // refers to is freed only after that.
    ~CCurlTransfer() override {
        if (m_added) curl_multi_remove_handle(m_multi->handle, m_easy);
        if (m_easy != nullptr) curl_easy_cleanup(m_easy);
        curl_slist_free_all(m_headers);
    }

    const CTransferResult& Result() const override { return m_result; }

    // Records how curl ended the transfer.
    void Finish(CURLcode code) {
        // A connect time of 0 means no connection was completed, so a timeout is reported as
        // TIMEOUT_CONNECTING rather than TIMEOUT. A successful transfer stops after the outcome,
        // and its osError and detail stay untouched.
        curl_off_t connectTime = 0;
        curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectTime);
        m_result.outcome = OutcomeOf(code, m_aborted, connectTime > 0);
        if (code == CURLE_OK) return;
        long osError = 0;
        curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osError);
        // For TLS failures, a nonzero certificate verification result replaces the OS error
        // number.
        if (m_result.outcome == TRANSFER_OUTCOME::TLS) {
            long verifyResult = 0;
            curl_easy_getinfo(m_easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
            if (verifyResult != 0) osError = verifyResult;
        }
        // A curl timeout may carry no OS error; ETIMEDOUT is filled in so the caller still gets a
        // number.
        if (osError == 0 && code == CURLE_OPERATION_TIMEDOUT) osError = ETIMEDOUT;
        m_result.osError = static_cast<int>(osError);
        // The error buffer is used when curl wrote into it, since it is more specific. Otherwise
        // the generic message for the code is used.
        m_result.detail = m_error[0] != '\0' ? m_error : curl_easy_strerror(code);
    }

private:
    void Configure(const CHttpClientRequest& request, const std::string& caFile) {
        // Pump reads this pointer back through CURLINFO_PRIVATE to find the transfer.
        curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(m_easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, PROTOCOLS);
        curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, PROTOCOLS);
        curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        // The engine has normalised the path already; it is sent as it stands.
        curl_easy_setopt(m_easy, CURLOPT_PATH_AS_IS, 1L);
        // Stops curl from using signals, such as for resolver timeouts, which matters in a process
        // that does not own its signal handlers.
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        // m_error is a member, so the buffer lives exactly as long as the easy handle that writes
        // into it.
        curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(m_easy, CURLOPT_USERAGENT, request.userAgent.c_str());
        // With no CA file, curl keeps its built-in default bundle.
        if (!caFile.empty()) curl_easy_setopt(m_easy, CURLOPT_CAINFO, caFile.c_str());
        // A timeout of 0 sets no overall limit on the transfer.
        if (request.timeoutMs != 0) {
            curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
        }
        if (request.followRedirects) {
            curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, CHttpClientRequest::MAX_REDIRECTS);
        }
        // Curl's own Accept and Expect headers (and its form content type) are not sent.
        m_headers = curl_slist_append(m_headers, "Accept:");
        m_headers = curl_slist_append(m_headers, "Expect:");
        // Records whether the caller gave a Content-Type in any letter case, so the default one
        // below is removed only when the caller gave none.
        bool hasContentType = false;
        for (const auto& [name, value] : request.headers) {
            hasContentType = hasContentType || IsContentType(name);
            // "Name;" is curl's way of sending a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            m_headers = curl_slist_append(m_headers, line.c_str());
        }
        if (request.post) {
            // "Content-Type:" with nothing after it removes curl's default form content type from
            // POST requests.
            if (!hasContentType) m_headers = curl_slist_append(m_headers, "Content-Type:");
            curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
            // curl does not copy the body; it reads m_body, which stays unchanged for the
            // transfer's lifetime. The explicit size lets the body contain zero bytes.
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_body.data());
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(m_body.size()));
        }
        // curl uses this list for as long as the handle runs; the destructor frees it.
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CCurlTransfer::HeaderCallback);
        curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CCurlTransfer::BodyCallback);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    }

    void Fail(TRANSFER_OUTCOME outcome, const char* detail) {
        m_result.outcome = outcome;
        m_result.detail = detail;
    }

    // Returning anything other than size * count makes curl stop the transfer with a write error.
    // m_aborted then makes OutcomeOf report ABORTED instead of RECEIVE. The receiver asks for the
    // stop by returning true.
    static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* self) {
        auto* transfer = static_cast<CCurlTransfer*>(self);
        if (transfer->m_receiver.OnHeaderLine(std::string_view(data, size * count))) {
            transfer->m_aborted = true;
            return 0;
        }
        return size * count;
    }

    static std::size_t BodyCallback(char* data, std::size_t size, std::size_t count, void* self) {
        auto* transfer = static_cast<CCurlTransfer*>(self);
        if (transfer->m_receiver.OnBody(std::string_view(data, size * count))) {
            transfer->m_aborted = true;
            return 0;
        }
        return size * count;
    }

    std::shared_ptr<CMulti> m_multi;
    IHttpReceiver& m_receiver;
    const std::string m_body;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    bool m_added = false;
    bool m_aborted = false;
    char m_error[CURL_ERROR_SIZE];
    CTransferResult m_result;
};

class CCurlHttpTransport : public IHttpTransport {
public:
    explicit CCurlHttpTransport(std::string caFile) : m_caFile(std::move(caFile)) {}

    std::unique_ptr<IHttpTransfer> Start(const CHttpClientRequest& request,
                                         IHttpReceiver& receiver) override {
        return std::make_unique<CCurlTransfer>(m_multi, request, receiver, m_caFile);
    }

    // Advances every transfer on the shared multi handle, then drains curl's message queue. Each
    // DONE message reaches its transfer through the CURLINFO_PRIVATE pointer.
    void Pump() override {
        int running = 0;
        curl_multi_perform(m_multi->handle, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi->handle, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            char* transfer = nullptr;
            // CURLINFO_PRIVATE is read into a char*, the type curl uses for it, and then cast back
            // to the transfer.
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            if (transfer != nullptr) {
                reinterpret_cast<CCurlTransfer*>(transfer)->Finish(message->data.result);
            }
        }
    }

    // Blocks until the given transfer is done. Other transfers on the same multi handle advance
    // meanwhile.
    void Wait(IHttpTransfer& transfer) override {
        for (;;) {
            Pump();
            if (transfer.IsDone()) return;
            // Wakes on socket activity or after WAIT_SLICE_MS at the latest, so curl's timeouts
            // are serviced even while the sockets are quiet.
            curl_multi_poll(m_multi->handle, nullptr, 0, WAIT_SLICE_MS, nullptr);
        }
    }

private:
    std::shared_ptr<CMulti> m_multi = std::make_shared<CMulti>();
    std::string m_caFile;
};

}  // namespace

// An empty caFile falls back to SSL_CERT_FILE. When that is unset too, curl's default bundle is
// used.
std::shared_ptr<IHttpTransport> CreateHttpTransport(const std::string& caFile) {
    InitialiseCurl();
    std::string ca = caFile;
    if (ca.empty()) {
        if (const char* fromEnvironment = std::getenv("SSL_CERT_FILE")) ca = fromEnvironment;
    }
    return std::make_shared<CCurlHttpTransport>(std::move(ca));
}

}  // namespace corvane
