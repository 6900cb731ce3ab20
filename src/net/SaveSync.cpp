/*
 * Keeps one file of the save folder in step with a server by comparing file times. Run asks the
 * server (mode=info) for the time of its copy. It then calls Download when that time is newer than
 * the local file's, calls Upload when the local file is newer, and does nothing when the times
 * match. Each step uses its own CHttpSocket and waits for it. Every failure ends either through
 * Fail or with the server's "NG" text as the message returned with OUTCOME_FAILED.
 */
#include "net/SaveSync.h"

#include <vector>

#include "encoding/Encoding.h"
#include "net/HttpSocket.h"
#include "net/MimeMultiPart.h"
#include "net/ScriptFiles.h"
#include "storage/OsPath.h"
#include "variables/TextFunctions.h"

namespace corvane {
namespace {

// Messages as UTF-8; converted to the script character set when a sync ends with one.
constexpr const char* CONNECT_FAILED = "サーバへの接続に失敗しました";
constexpr const char* EXCHANGE_FAILED = "サーバとの通信中に問題が発生しました";
constexpr const char* BAD_INFO_ANSWER = "情報取得中にサーバが不正な応答を返しました";
constexpr const char* FILE_NOT_OPENED = "指定されたファイルが開けません";
constexpr const char* BAD_UPLOAD_ANSWER = "アップロード中にサーバが不正な応答を返しました";

std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // When no comma is left, comma - start wraps to a huge count and substr takes the rest.
        // "OK,123" gives {"OK", "123"}, and an empty text gives {""}.
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

// Leading decimal digits with an optional sign; 0 without digits.
std::int64_t ParseSeconds(const std::string& text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    std::int64_t value = 0;
    // At most 18 digits are read, which keeps the value inside int64. "-12x" gives -12, and "+"
    // gives 0.
    for (int digits = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 18;
         ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// Why a request ended, in the words of the sync: it never reached the server, or the exchange
// broke off.
const char* FailureMessage(const CHttpSocket& socket) {
    // A request counts as never reaching the server when its socket failed in the queue stage or
    // with error code 300 or 601; any other failure happened during the exchange.
    const bool connected = socket.FailureStage() != CHttpSocket::STAGE_QUEUE &&
                           socket.ErrorCode() != 300 && socket.ErrorCode() != 601;
    return connected ? EXCHANGE_FAILED : CONNECT_FAILED;
}

// The local file's time in the sync's convention; 0 when there is no file.
std::int64_t LocalFileTime(const std::string& osPath) {
    COsFileInfo info;
    if (StatOsPath(osPath, info) || !info.regular) return 0;
    constexpr std::int64_t NANOSECONDS = 1000000000;
    std::int64_t seconds = info.modified / NANOSECONDS;
    // Rounds down toward negative infinity: a time of -1 ns gives -1 second rather than 0, since
    // C++ division truncates toward zero.
    if (info.modified % NANOSECONDS < 0) --seconds;
    return LocalStandardSeconds(seconds);
}

}  // namespace

CSaveSync::CSaveSync(std::shared_ptr<IHttpTransport> transport, std::string saveFolder, int charset,
                     std::uint32_t timeoutMs)
    : m_transport(std::move(transport)),
      m_saveFolder(std::move(saveFolder)),
      m_charset(charset),
      m_timeoutMs(timeoutMs) {}

CSaveSync::OUTCOME CSaveSync::Fail(const char* utf8, std::string& message) const {
    message = ConvertTextLossy(utf8, ENCODING::UTF8, EncodingOfCharset(m_charset), "?");
    return OUTCOME_FAILED;
}

CSaveSync::OUTCOME CSaveSync::Run(const CUnisonRequest& request, std::string& message) {
    message.clear();
    std::string osPath;
    // The name also goes into the upload's part header, where a line break would end it.
    if (request.file.find_first_of("\r\n") != std::string::npos ||
        PathInFolder(m_saveFolder, request.file, m_charset, osPath)) {
        return Fail(FILE_NOT_OPENED, message);
    }
    // Only the base name goes into the query, while Upload's file part uses the name as given.
    const std::string baseName = BaseName(request.file, m_charset);
    // The query starts with "&" because each URL below appends it after "?mode=...", and every
    // value in it is URL-encoded.
    const std::string query = "&appname=" + UrlEncode(request.appname) +
                              "&id=" + UrlEncode(request.id) + "&pass=" + UrlEncode(request.pass) +
                              "&filename=" + UrlEncode(baseName);

    CHttpSocket info(m_transport, CUrl(request.server + "?mode=info" + query));
    info.SetTimeout(m_timeoutMs);
    if (info.Get()) return Fail(CONNECT_FAILED, message);
    if (info.Wait() != CHttpSocket::STATE_COMPLETE) return Fail(FailureMessage(info), message);
    const std::vector<std::string> fields = SplitAtCommas(info.Body());
    // The second field of a server's "NG" answer becomes the message without any charset
    // conversion.
    if (fields.size() >= 2 && fields[0] == "NG") {
        message = fields[1];
        return OUTCOME_FAILED;
    }
    if (fields.size() < 2 || fields[0] != "OK") return Fail(BAD_INFO_ANSWER, message);
    // ParseSeconds reads only leading digits, so "OK,123abc" gives a server time of 123 and "OK,x"
    // gives 0.
    const std::int64_t serverTime = ParseSeconds(fields[1]);

    // A missing local file counts as time 0, so any positive server time leads to a download, and
    // a server time of 0 leaves nothing to do.
    const std::int64_t localTime = LocalFileTime(osPath);
    if (localTime < serverTime) return Download(request, query, osPath, message);
    if (localTime > serverTime) return Upload(request, baseName, osPath, localTime, message);
    return OUTCOME_UNCHANGED;
}

CSaveSync::OUTCOME CSaveSync::Download(const CUnisonRequest& request, const std::string& query,
                                       const std::string& osPath, std::string& message) {
    CHttpSocket down(m_transport, CUrl(request.server + "?mode=down" + query));
    down.SetTimeout(m_timeoutMs);
    // The answer body is written straight into the local file at osPath.
    down.SetDownloadFile(osPath);
    if (down.Get()) return Fail(CONNECT_FAILED, message);
    if (down.Wait() != CHttpSocket::STATE_COMPLETE) return Fail(FailureMessage(down), message);
    // Any other answer is no copy of the file, and the local file was kept.
    if (down.StatusCode() != 200) return Fail(EXCHANGE_FAILED, message);
    return OUTCOME_DOWNLOADED;
}

CSaveSync::OUTCOME CSaveSync::Upload(const CUnisonRequest& request, const std::string& baseName,
                                     const std::string& osPath, std::int64_t localTime,
                                     std::string& message) {
    std::string bytes;
    // The whole file is read into memory, and one above CHttpSocket::MAX_BODY is refused just like
    // an unreadable one.
    if (CMimeMultiPart::ReadPartFile(osPath, CHttpSocket::MAX_BODY, bytes))
        return Fail(FILE_NOT_OPENED, message);
    CMimeMultiPart form;
    form.Add(CMimeMultiPart::FieldHeader("mode"), "up");
    form.Add(CMimeMultiPart::FieldHeader("appname"), request.appname);
    form.Add(CMimeMultiPart::FieldHeader("id"), request.id);
    form.Add(CMimeMultiPart::FieldHeader("pass"), request.pass);
    form.Add(CMimeMultiPart::FieldHeader("filename"), baseName);
    // This sends the same local time, in the sync's convention, that Run compared.
    form.Add(CMimeMultiPart::FieldHeader("filetime"), std::to_string(localTime));
    // Unlike the other parts, the file part's header holds two lines and carries the name as
    // given; Run has already rejected names that contain a line break.
    form.Add("Content-Disposition: form-data; name=\"file\"; filename=\"" + request.file +
                 "\"\r\nContent-Type: application/octet-stream",
             std::move(bytes));
    std::string body;
    const std::string boundary = form.Build(body);

    CHttpSocket up(m_transport, CUrl(request.server));
    up.SetTimeout(m_timeoutMs);
    up.SetHeaders({{"Content-Type", CMimeMultiPart::ContentType(boundary)}});
    if (up.Post(std::move(body))) return Fail(CONNECT_FAILED, message);
    if (up.Wait() != CHttpSocket::STATE_COMPLETE) return Fail(FailureMessage(up), message);
    const std::vector<std::string> fields = SplitAtCommas(up.Body());
    if (fields.size() >= 2 && fields[0] == "NG") {
        message = fields[1];
        return OUTCOME_FAILED;
    }
    // SplitAtCommas always yields at least one field, so an answer of just "OK" counts as success
    // here, unlike the info answer, which needs two fields.
    if (fields[0] != "OK") return Fail(BAD_UPLOAD_ANSWER, message);
    return OUTCOME_UPLOADED;
}

}  // namespace corvane
