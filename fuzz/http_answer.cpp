// HTTP answers as the client reads them, from a transport that hands over the input's bytes the
// way the socket layer does: the header line by line, then the body in pieces. The first byte
// picks the reader (an answer kept in memory, one downloaded over a file, or a whole save sync
// whose answers are the input's parts between NUL bytes) and the piece size. A download or a
// sync must leave the local file as it was unless a complete answer with status 200 replaced it,
// and never leave a temporary file behind.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "encoding/Charset.h"
#include "net/HttpSocket.h"
#include "net/ResponseHeader.h"
#include "net/SaveSync.h"
#include "support/FuzzSupport.h"

using namespace corvane;

namespace {

constexpr std::string_view LOCAL_FILE = "the player's save";
constexpr std::size_t BODY_BOUND = 1024;

// Where the body of `answer` starts: after its first empty line ("\r\n" or "\n" alone), or at
// its end when it has none (the connection closed inside the header).
std::size_t BodyStart(std::string_view answer) {
    std::size_t start = 0;
    while (start < answer.size()) {
        const std::size_t end = answer.find('\n', start);
        if (end == std::string_view::npos) break;
        const std::string_view line = answer.substr(start, end + 1 - start);
        start = end + 1;
        if (line == "\r\n" || line == "\n") return start;
    }
    return answer.size();
}

class CScriptedTransfer : public IHttpTransfer {
public:
    CScriptedTransfer(std::string answer, IHttpReceiver& receiver, std::size_t pieceSize)
        : m_answer(std::move(answer)), m_receiver(receiver), m_pieceSize(pieceSize) {}

    const CTransferResult& Result() const override { return m_result; }

    void Deliver() {
        if (IsDone()) return;
        m_result.outcome = DeliverAll() ? TRANSFER_OUTCOME::ABORTED : TRANSFER_OUTCOME::DONE;
    }

private:
    // True when the receiver asked to stop.
    bool DeliverAll() {
        const std::size_t bodyStart = BodyStart(m_answer);
        std::string_view header = std::string_view(m_answer).substr(0, bodyStart);
        while (!header.empty()) {
            const std::size_t end = header.find('\n');
            const std::string_view line = header.substr(0, end == header.npos ? end : end + 1);
            header.remove_prefix(line.size());
            if (m_receiver.OnHeaderLine(line)) return true;
        }
        std::string_view body = std::string_view(m_answer).substr(bodyStart);
        while (!body.empty()) {
            const std::string_view piece = body.substr(0, m_pieceSize);
            body.remove_prefix(piece.size());
            if (m_receiver.OnBody(piece)) return true;
        }
        return false;
    }

    std::string m_answer;
    IHttpReceiver& m_receiver;
    std::size_t m_pieceSize;
    CTransferResult m_result;
};

// Answers the requests in turn with the given texts; a request beyond them finds no server.
class CScriptedTransport : public IHttpTransport {
public:
    CScriptedTransport(std::vector<std::string> answers, std::size_t pieceSize)
        : m_answers(std::move(answers)), m_pieceSize(pieceSize) {}

    std::unique_ptr<IHttpTransfer> Start(const CHttpClientRequest&,
                                         IHttpReceiver& receiver) override {
        std::string answer;
        if (m_next < m_answers.size()) answer = m_answers[m_next];
        ++m_next;
        auto transfer =
            std::make_unique<CScriptedTransfer>(std::move(answer), receiver, m_pieceSize);
        m_running = transfer.get();
        return transfer;
    }
    void Pump() override {
        if (m_running != nullptr) m_running->Deliver();
    }
    void Wait(IHttpTransfer&) override { Pump(); }

private:
    std::vector<std::string> m_answers;
    std::size_t m_pieceSize;
    std::size_t m_next = 0;
    CScriptedTransfer* m_running = nullptr;
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string BodyOf(const std::string& answer) {
    return answer.substr(BodyStart(answer));
}

void CheckFolder(const std::filesystem::path& folder, const std::string& expected) {
    if (ReadFile(folder / "slot1.dat") != expected) std::abort();
    if (std::distance(std::filesystem::directory_iterator(folder), {}) != 1) std::abort();
}

// The header reader on its own keeps what it promises: lower-case, non-empty field names, and a
// Location that makes a URL which can be fetched exactly when it names a host and a path.
void CheckHeaderReading(std::string_view block) {
    CResponseHeader header;
    const int code = ParseResponseHeader(block, header);
    if (code != 0 && code != 238 && code != 258 && code != 272) std::abort();
    if (code != 0) return;
    for (const auto& [name, value] : header.fields) {
        if (name.empty()) std::abort();
        for (char c : name) {
            if (c >= 'A' && c <= 'Z') std::abort();
        }
    }
    const int framing = CheckBodyFraming(header);
    if (framing != 0 && framing != 326 && framing != 335) std::abort();
    const CUrl url("http://h" + header.Get("location"));
    if (url.IsFetchable() == url.RequestUrl().empty()) std::abort();
}

void ReadOneAnswer(const std::string& answer, std::size_t pieceSize,
                   const std::filesystem::path* download) {
    auto transport = std::make_shared<CScriptedTransport>(std::vector{answer}, pieceSize);
    CHttpSocket socket(transport, CUrl("http://h/x"));
    socket.SetBodyBounds(BODY_BOUND, BODY_BOUND);
    if (download != nullptr) socket.SetDownloadFile((*download / "slot1.dat").string());
    if (socket.Get()) std::abort();
    const CHttpSocket::STATE state = socket.Wait();
    if (state == CHttpSocket::STATE_FAILED) {
        if (!socket.Body().empty() || socket.ErrorCode() == 0) std::abort();
    } else if (state != CHttpSocket::STATE_COMPLETE || socket.Body().size() > BODY_BOUND) {
        std::abort();
    }
    if (download == nullptr) {
        CheckHeaderReading(std::string_view(answer).substr(0, BodyStart(answer)));
        return;
    }
    if (!socket.Body().empty()) std::abort();
    const bool replaced = state == CHttpSocket::STATE_COMPLETE && socket.StatusCode() == 200;
    CheckFolder(*download, replaced ? BodyOf(answer) : std::string(LOCAL_FILE));
}

void Sync(std::string_view answers, std::size_t pieceSize, const std::filesystem::path& folder) {
    std::vector<std::string> parts;
    for (;;) {
        const auto [first, rest] = fuzz::SplitAtNul(answers);
        if (rest.size() == answers.size()) {
            parts.emplace_back(answers);
            break;
        }
        parts.emplace_back(first);
        answers = rest;
    }
    auto transport = std::make_shared<CScriptedTransport>(parts, pieceSize);
    CSaveSync sync(transport, folder.string(), CHARSET_UTF8);
    std::string message;
    const CSaveSync::OUTCOME outcome =
        sync.Run({"slot1.dat", "http://h/sync", "app", "id", "pass"}, message);
    const bool replaced = outcome == CSaveSync::OUTCOME_DOWNLOADED;
    if (replaced && parts.size() < 2) std::abort();
    CheckFolder(folder, replaced ? BodyOf(parts[1]) : std::string(LOCAL_FILE));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::CScratchFolder folder("http_answer");
    std::string_view input = fuzz::AsText(data, size);
    const int reader = fuzz::TakeChoice(input, 3);
    const std::size_t pieceSize = 1 + static_cast<std::size_t>(fuzz::TakeChoice(input, 16));
    folder.Clear();
    folder.Write("slot1.dat", LOCAL_FILE);
    // The local file dates from 2001: a sync downloads when the server names a later time and
    // uploads when it names an earlier one.
    std::filesystem::last_write_time(folder.Path() / "slot1.dat",
                                     std::chrono::file_clock::from_sys(std::chrono::sys_seconds{
                                         std::chrono::seconds{1000000000}}));
    switch (reader) {
        case 0:
            ReadOneAnswer(std::string(input), pieceSize, nullptr);
            break;
        case 1:
            ReadOneAnswer(std::string(input), pieceSize, &folder.Path());
            break;
        default:
            Sync(input, pieceSize, folder.Path());
            break;
    }
    return 0;
}
