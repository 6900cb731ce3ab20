/*
 * Runs the httpget, httppost and unison tags for the engine. Start builds one CHttpSocket from the
 * tag's parameters and remembers the tag and the current script. Poll drives the socket each
 * frame, and once it stops running, Finish hands the outcome to Deliver, either directly or
 * through DeliverFailure, which turns a failed stage into a negative code and a text. Deliver
 * stores the code and text in the variables the tag names, drops the socket and the tag, and only
 * then runs the tag's handler, so that handler may start the next request. Unison runs a whole
 * save sync in one call through CSaveSync.
 */
#include "net/HttpTags.h"

#include "encoding/Encoding.h"
#include "net/MimeMultiPart.h"
#include "net/SaveSync.h"
#include "net/ScriptFiles.h"
#include "shell/DynamicVariables.h"
#include "storage/OsPath.h"
#include "variables/SystemVariables.h"
#include "variables/TextFunctions.h"

namespace corvane {
namespace {

// Messages as UTF-8 templates; converted to the script character set where they are used.
constexpr const char* UNFETCHABLE_MESSAGE = "ドメインが見つからないか、不正なURLです";
constexpr const char* SEND_FAILED_MESSAGE = "サーバとの通信に失敗しました";
constexpr const char* RECEIVE_FAILED_MESSAGE = "サーバからの受信に失敗しました";
constexpr const char* FORM_FILE_MISSING_MESSAGE =
    "httppostタグ %sパラメータで指定されたファイルが見つかりません。";
constexpr const char* FORM_FIELD_INCOMPLETE_MESSAGE =
    "httppostタグ %sパラメータに対応する %sパラメータまたは %sパラメータがありません。";
constexpr const char* FILE_NOT_CREATED_MESSAGE =
    "%s(%d): [%s] 書き込み先ファイルが作成できません。";
constexpr const char* TAG_MESSAGE = "%s(%d): [%s] %s";

// Maps each failure stage to the code a script sees and the message its text begins with;
// DeliverFailure falls back to the last row for a stage that is not listed.
const struct {
    CHttpSocket::STAGE stage;
    int code;
    const char* message;
} FAILURE_RESULTS[] = {
    {CHttpSocket::STAGE_QUEUE, -1, UNFETCHABLE_MESSAGE},
    {CHttpSocket::STAGE_SEND, -2, SEND_FAILED_MESSAGE},
    {CHttpSocket::STAGE_RECEIVE, -3, RECEIVE_FAILED_MESSAGE},
};

}  // namespace

// The unison time limit starts at the save sync's default until SetUnisonTimeout changes it.
CCorvaneHttp::CCorvaneHttp(CCorvane& engine, std::shared_ptr<IHttpTransport> transport)
    : m_engine(engine),
      m_transport(std::move(transport)),
      m_unisonTimeoutMs(CSaveSync::DEFAULT_TIMEOUT_MS) {}

std::string CCorvaneHttp::ScriptText(const char* utf8) const {
    // Characters that the script character set cannot hold become "?".
    return ConvertTextLossy(utf8, ENCODING::UTF8, EncodingOfCharset(m_engine.Charset()), "?");
}

bool CCorvaneHttp::Poll() {
    // With no request running, the wait may end. After Finish the socket is gone, so the false
    // returned here is followed by true on the next poll.
    if (!m_socket) return true;
    if (m_socket->Poll() != CHttpSocket::STATE_RUNNING) Finish();
    return false;
}

void CCorvaneHttp::Cancel() {
    // Dropping both the socket and the tag means Finish and Deliver never run for this request, so
    // nothing is stored and no handler runs.
    m_socket.reset();
    m_tag = CScriptBlock{};
}

void CCorvaneHttp::Start(const CScriptBlock& block, bool post) {
    // The status and the cancel flag are reset even when the early return below keeps an older
    // request; the new block is then dropped, and the older tag still receives the result.
    m_engine.SetStatus(CCorvane::Http);
    m_engine.Variables().SetInt(sysvar::HTTP_CANCEL, 0);
    // A request that still runs keeps the wait.
    if (m_socket) return;
    m_tag = block;
    // The script name is kept for the failure logs because the result may arrive while another
    // script is current.
    m_file = m_engine.CurrentFile();
    m_socket = std::make_unique<CHttpSocket>(m_transport, CUrl(block.GetParam("url")));
    std::map<std::string, std::string> headers = CollectHeaders(block);
    if (block.HasParam("filename")) {
        std::string osPath;
        // ScriptFilePath returns true on failure. The request is then answered at once with code
        // -3 and "(356,0)" appended to its text, and the handler runs before Start returns.
        if (ScriptFilePath(block.GetParam("filename"), m_engine.Charset(), osPath)) {
            m_engine.Log().Format(1, ScriptText(FILE_NOT_CREATED_MESSAGE),
                                  {m_file, block.GetLine(), block.GetName()});
            DeliverFailure(CHttpSocket::STAGE_RECEIVE, 356, 0, {});
            return;
        }
        m_socket->SetDownloadFile(osPath);
    }
    bool failed = false;
    if (post) {
        std::string body;
        const std::string contentType = BuildForm(block, body, failed);
        // This is set after CollectHeaders, so it replaces a tag header spelled exactly
        // "Content-Type"; other spellings stay beside it.
        headers["Content-Type"] = contentType;
        m_socket->SetHeaders(std::move(headers));
        // This short-circuits: a form with a line break never reaches Post, so the socket is not
        // in STATE_FAILED and the check below reports a -1 failure with its own detail.
        failed = failed || m_socket->Post(std::move(body));
    } else {
        m_socket->SetHeaders(std::move(headers));
        failed = m_socket->Get();
    }
    if (failed) {
        // A socket that failed on its own carries its stage, code and detail, which Finish passes
        // on.
        if (m_socket->State() != CHttpSocket::STATE_FAILED) {
            DeliverFailure(CHttpSocket::STAGE_QUEUE, 118, 0, "a line break in a form field name");
        } else {
            Finish();
        }
    }
}

std::map<std::string, std::string> CCorvaneHttp::CollectHeaders(const CScriptBlock& block) {
    std::map<std::string, std::string> headers;
    // Stops at the first index that lacks either name. For example, header_key0 and header_value0,
    // then header_key1 without header_value1, then header_key2 yields only the first header. A
    // repeated name keeps the later value, and the map orders headers by name, not by index.
    for (int i = 0;; ++i) {
        const std::string index = std::to_string(i);
        const std::string key = "header_key" + index;
        const std::string value = "header_value" + index;
        if (!block.HasParam(key) || !block.HasParam(value)) return headers;
        headers[block.GetParam(key)] = block.GetParam(value);
    }
}

std::string CCorvaneHttp::BuildForm(const CScriptBlock& block, std::string& body, bool& failed) {
    std::string pairs;
    CMimeMultiPart parts;
    bool hasFile = false;
    // Only a missing keyN ends the loop. A key with neither valueN nor fileN is logged and
    // skipped, and the next index is still read.
    for (int i = 0;; ++i) {
        const std::string index = std::to_string(i);
        const std::string keyParam = "key" + index;
        if (!block.HasParam(keyParam)) break;
        const std::string valueParam = "value" + index;
        const std::string fileParam = "file" + index;
        const std::string& key = block.GetParam(keyParam);
        // This is checked for every key, whichever kind of field it names, since each key also
        // goes into a part header.
        failed = failed || key.find_first_of("\r\n") != std::string::npos;
        // valueN wins when both valueN and fileN are given.
        if (block.HasParam(valueParam)) {
            const std::string& value = block.GetParam(valueParam);
            // Encoded, so that a "&" or "=" in a key or value cannot split the form.
            if (!pairs.empty()) pairs += '&';
            pairs += UrlEncode(key) + "=" + UrlEncode(value);
            // Each value field is added to both encodings, since it is not yet known whether a
            // file follows.
            parts.Add(CMimeMultiPart::FieldHeader(key), value);
        } else if (block.HasParam(fileParam)) {
            const std::string& name = block.GetParam(fileParam);
            std::string osPath, bytes;
            // Both calls return true on failure. A missing, unreadable or oversized file is
            // logged, and its field is left out of both encodings.
            if (ScriptFilePath(name, m_engine.Charset(), osPath) ||
                CMimeMultiPart::ReadPartFile(osPath, CHttpSocket::MAX_BODY, bytes)) {
                m_engine.Log().Format(0, ScriptText(FORM_FILE_MISSING_MESSAGE), {fileParam});
                continue;
            }
            const std::string baseName = BaseName(name, m_engine.Charset());
            failed = failed || baseName.find_first_of("\r\n") != std::string::npos;
            parts.Add(CMimeMultiPart::FieldHeader(key) + "; filename=\"" + baseName + "\"",
                      std::move(bytes));
            hasFile = true;
        } else {
            m_engine.Log().Format(0, ScriptText(FORM_FIELD_INCOMPLETE_MESSAGE),
                                  {keyParam, valueParam, fileParam});
        }
    }
    // Without a readable file the form is sent URL-encoded; for example, fields a=1 and b=2 give
    // the body "a=1&b=2".
    if (!hasFile) {
        body = std::move(pairs);
        return "application/x-www-form-urlencoded";
    }
    // With any file, every field goes into the multipart body. Build writes that body and returns
    // the boundary that ContentType quotes.
    return CMimeMultiPart::ContentType(parts.Build(body));
}

void CCorvaneHttp::Finish() {
    // Moving the socket out first leaves m_socket empty while the handler runs. Callers must hold
    // a socket, as Poll and Start's failure path do.
    const std::unique_ptr<CHttpSocket> socket = std::move(m_socket);
    if (socket->State() == CHttpSocket::STATE_COMPLETE) {
        Deliver(socket->StatusCode(), socket->Body());
    } else {
        DeliverFailure(socket->FailureStage(), socket->ErrorCode(), socket->SocketError(),
                       socket->FailureDetail());
    }
}

void CCorvaneHttp::DeliverFailure(CHttpSocket::STAGE stage, int code, int socketError,
                                  const std::string& detail) {
    if (!detail.empty()) {
        m_engine.Log().Format(1, TAG_MESSAGE, {m_file, m_tag.GetLine(), m_tag.GetName(), detail});
    }
    // Receiving is the last stage, and the one a failure without a stage is counted in.
    const auto* result = std::end(FAILURE_RESULTS) - 1;
    for (const auto& row : FAILURE_RESULTS) {
        if (row.stage == stage) result = &row;
    }
    // The text is the stage's message followed by the code and the error number, as in "(118,0)".
    Deliver(result->code, ScriptText(result->message) + "(" + std::to_string(code) + "," +
                              std::to_string(socketError) + ")");
}

void CCorvaneHttp::Deliver(int code, const std::string& text) {
    CCorvaneVariables& variables = m_engine.Variables();
    const std::string& codeName = m_tag.GetParam("varname_code");
    const std::string& dataName = m_tag.GetParam("varname_data");
    // An empty name stores nothing for that part of the result.
    if (!codeName.empty()) variables.SetInt(codeName, code);
    if (!dataName.empty()) variables.SetString(dataName, text);
    m_socket.reset();
    // The tag is taken out and cleared before the handler runs, so a handler that starts a new
    // request finds no socket and no tag in its way.
    const CScriptBlock tag = std::move(m_tag);
    m_tag = CScriptBlock{};
    m_engine.RunHandler(tag);
}

void CCorvaneHttp::Unison(const CScriptBlock& block) {
    const CUnisonRequest request{block.GetParam("file"), block.GetParam("server"),
                                 block.GetParam("appname"), block.GetParam("id"),
                                 block.GetParam("pass")};
    // CSaveSync waits on each of its requests, so this call returns only when the sync ends or a
    // request hits its time limit.
    CSaveSync sync(m_transport, CDynamicVariables::Instance().GetString("SaveDataPath"),
                   m_engine.Charset(), m_unisonTimeoutMs);
    std::string message;
    const CSaveSync::OUTCOME outcome = sync.Run(request, message);
    // Only a download changed the local file, so only then is the save service told.
    if (outcome == CSaveSync::OUTCOME_DOWNLOADED)
        m_engine.Services().save->FileReplaced(request.file);
    // Success leaves sysvar::RESULT untouched; only a failure logs its message and stores it.
    if (outcome != CSaveSync::OUTCOME_FAILED) return;
    m_engine.Log().Format(1, TAG_MESSAGE,
                          {m_engine.CurrentFile(), block.GetLine(), block.GetName(), message});
    m_engine.Variables().SetString(sysvar::RESULT, message);
}

std::shared_ptr<CCorvaneHttp> InstallHttp(CCorvane& engine,
                                          std::shared_ptr<IHttpTransport> transport) {
    // Each tag closure holds a shared pointer, so the object lives as long as the registered tags,
    // beside engine.Services().http.
    auto http = std::make_shared<CCorvaneHttp>(engine, std::move(transport));
    engine.Services().http = http;
    engine.RegisterTag("httpget", [http](CCorvane&, const CScriptBlock& block, bool) {
        http->Start(block, false);
    });
    engine.RegisterTag("httppost", [http](CCorvane&, const CScriptBlock& block, bool) {
        http->Start(block, true);
    });
    engine.RegisterTag("unison",
                       [http](CCorvane&, const CScriptBlock& block, bool) { http->Unison(block); });
    engine.MarkSecretParameter("unison", "pass");
    // Request headers (header_keyN, header_valueN) and form fields (keyN with valueN or fileN) are
    // numbered from 0, so their names are open-ended.
    engine.DescribeTag("httpget", "url filename varname_code varname_data *");
    engine.DescribeTag("httppost", "url filename varname_code varname_data *");
    engine.DescribeTag("unison", "file server appname id pass");
    return http;
}

}  // namespace corvane
