/*
 * Drives CHttpSocket against a loopback HTTP server and checks what goes on the wire and what
 * comes back. The tests cover the exact request format, chunked bodies split at every byte,
 * redirects, failure reporting by stage, error code and socket errno, download files, and TLS
 * certificate checks. The fixture's Run builds each socket from the shared transport, applies an
 * optional setup, then sends a GET or POST, calling Wait only when that call returns false.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "TestTls.h"
#include "common/LoopbackHttpServer.h"
#include "common/TempFolder.h"
#include "net/HttpSocket.h"

namespace corvane {
namespace {

using test_http::CLoopbackHttpServer;
using test_http::CReply;
using test_http::CServedRequest;

// A host name the resolver refuses by itself: a label longer than 63 bytes is never sent to a
// name server.
const std::string UNRESOLVABLE_URL = "http://" + std::string(70, 'a') + ".test/";

// The chunk sizes are hex: 4, 5, E (14) and 10 (16). The 14-byte chunk " in\r\n\r\nchunks." holds
// CRLFs of its own, so the reader has to count bytes rather than read lines.
const std::string CHUNKED_ANSWER =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
    "4\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n";
// 4 + 5 + 14 + 16 = 39 bytes, the chunks joined without their size lines.
const std::string CHUNKED_BODY = "Wikipedia in\r\n\r\nchunks.0123456789abcdef";

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A port on which nothing listens: one the system just handed out and took back.
int ClosedPort() {
    // The server is destroyed on return, so its listening socket closes and the port is free
    // again; the "refused" case expects ECONNREFUSED there.
    CLoopbackHttpServer server([](const CServedRequest&) { return CReply(); });
    return server.Port();
}

class HttpSocketTest : public ::testing::Test {
protected:
    // Runs a request to its end; `setup` may set the socket up first.
    std::unique_ptr<CHttpSocket> Run(const std::string& url,
                                     const std::function<void(CHttpSocket&)>& setup = {},
                                     const std::string* postBody = nullptr) {
        // m_transport is read when each socket is made, so a test that replaces it first affects
        // only the Runs that follow.
        auto socket = std::make_unique<CHttpSocket>(m_transport, CUrl(url));
        if (setup) setup(*socket);
        // Wait runs only when Get or Post returns false; either way the socket returns in its
        // final state.
        if (!(postBody ? socket->Post(*postBody) : socket->Get())) socket->Wait();
        return socket;
    }

    // One transport serves every socket of a test.
    std::shared_ptr<IHttpTransport> m_transport = CreateHttpTransport();
};

TEST_F(HttpSocketTest, SendsTheRequestAsBuilt) {
    CLoopbackHttpServer server([](const CServedRequest&) { return CReply::Text(200, "hello"); });
    // The dot segments are resolved before sending: "/a/./b/../c" becomes "/a/c", the target
    // checked below.
    const auto get = Run(server.Url("/a/./b/../c?x=1"), [](CHttpSocket& socket) {
        // The headers are given out of order; the request must list X-A before X-B and still send
        // X-Empty with no value.
        socket.SetHeaders({{"X-B", "2"}, {"X-A", "1"}, {"X-Empty", ""}});
    });
    ASSERT_EQ(get->State(), CHttpSocket::STATE_COMPLETE) << get->FailureDetail();
    EXPECT_EQ(get->StatusCode(), 200);
    EXPECT_EQ(get->Body(), "hello");

    // A 3000-byte POST body; the request must carry it whole, with no Expect header.
    const std::string body(3000, 'b');
    Run(
        server.Url("/form"),
        [](CHttpSocket& socket) {
            socket.SetHeaders({{"Content-Type", "text/x-test"}});
        },
        &body);

    const std::vector<CServedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const CServedRequest& sent = requests[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/a/c?x=1");
    // The default header values are checked exactly, and no Accept header may be added.
    EXPECT_EQ(sent.Header("User-Agent"), "CHttpSocket/1.0 (Windows) Corvane Framework");
    EXPECT_EQ(sent.Header("Connection"), "Keep-Alive");
    EXPECT_EQ(sent.Header("Cache-Control"), "no-cache");
    EXPECT_LT(sent.head.find("X-A: 1\r\n"), sent.head.find("X-B: 2\r\n")) << sent.head;
    EXPECT_NE(sent.head.find("X-Empty:"), std::string::npos) << sent.head;
    EXPECT_EQ(sent.head.find("Accept:"), std::string::npos) << sent.head;

    const CServedRequest& posted = requests[1];
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.body, body);
    EXPECT_EQ(posted.Header("Content-Type"), "text/x-test");
    EXPECT_EQ(posted.head.find("Expect:"), std::string::npos) << posted.head;
}

TEST_F(HttpSocketTest, ChunkedBodySplitAtEveryByteReassembles) {
    std::size_t at = 0;
    // at is captured by reference, so each request is answered split at the loop's current
    // position, from 1 to one short of the full answer.
    CLoopbackHttpServer server(
        [&at](const CServedRequest&) { return CReply::SplitAt(CHUNKED_ANSWER, at); });
    for (at = 1; at < CHUNKED_ANSWER.size(); ++at) {
        const auto socket = Run(server.Url("/chunks"));
        ASSERT_EQ(socket->State(), CHttpSocket::STATE_COMPLETE)
            << "split at " << at << ": " << socket->FailureDetail();
        ASSERT_EQ(socket->Body(), CHUNKED_BODY) << "split at " << at;
    }
}

// A GET follows the 302 to /end, while a POST returns the 302 itself. That makes three requests:
// GET /start, GET /end and POST /start.
TEST_F(HttpSocketTest, RedirectsAreFollowedForGetOnly) {
    CLoopbackHttpServer server([](const CServedRequest& request) {
        if (request.target == "/start") return CReply::Text(302, "moved", "Location: /end\r\n");
        return CReply::Text(200, "arrived " + request.method);
    });
    const auto get = Run(server.Url("/start"));
    EXPECT_EQ(get->StatusCode(), 200);
    EXPECT_EQ(get->Body(), "arrived GET");

    const std::string form = "a=1";
    const auto post = Run(server.Url("/start"), {}, &form);
    EXPECT_EQ(post->StatusCode(), 302);
    EXPECT_EQ(post->Body(), "moved");
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(HttpSocketTest, FailuresNameTheirStageAndCode) {
    // ClosedPort gives a port nothing listens on, so connecting there is refused.
    const std::string closedUrl = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    // Each row names the stage and code the socket must report. The 7d0 chunk size is hex for
    // 2000, past the 1000-byte bound set by SetBodyBounds. The 70000-byte header line, the
    // over-long bodies and the endless redirect all end in 602. The 300 ms timeout against a
    // 10-second pause ends in 434 with ETIMEDOUT.
    const struct {
        const char* name;
        CReply reply;
        std::string target;  // on the test server, or a whole URL when it has "://"
        std::function<void(CHttpSocket&)> setup;
        CHttpSocket::STAGE stage;
        int code;
        // -1 skips the errno check, for cases whose errno may differ.
        int socketError;  // -1: any
    } cases[] = {
        {"unresolvable host", {}, UNRESOLVABLE_URL, {}, CHttpSocket::STAGE_QUEUE, 118, -1},
        {"no path", {}, "http://127.0.0.1", {}, CHttpSocket::STAGE_QUEUE, 118, 0},
        {"refused", {}, closedUrl, {}, CHttpSocket::STAGE_SEND, 300, ECONNREFUSED},
        {"line break in a header", CReply::Text(200, "never"), "/x",
         [](CHttpSocket& socket) {
             // A CR LF inside a header value must be refused before anything is sent, rather than
             // splitting into a second header.
             socket.SetHeaders({{"X-A", "1\r\nX-Injected: 2"}});
         },
         CHttpSocket::STAGE_QUEUE, 118, 0},
        {"line break in the URL",
         CReply::Text(200, "never"),
         "/x\r\nX-Injected: 2",
         {},
         CHttpSocket::STAGE_QUEUE,
         118,
         0},
        {"closed inside the body",
         CReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"),
         "/",
         {},
         CHttpSocket::STAGE_RECEIVE,
         167,
         -1},
        {"closed without an answer", CReply(), "/", {}, CHttpSocket::STAGE_RECEIVE, 167, -1},
        {"gzip without a length",
         CReply().Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nbytes"),
         "/",
         {},
         CHttpSocket::STAGE_RECEIVE,
         326,
         0},
        {"no length",
         CReply().Send("HTTP/1.1 200 OK\r\n\r\nuntil close"),
         "/",
         {},
         CHttpSocket::STAGE_RECEIVE,
         335,
         0},
        {"header line without CR",
         CReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 0\n\r\n"),
         "/",
         {},
         CHttpSocket::STAGE_RECEIVE,
         272,
         0},
        {"header past its bound",
         CReply().Send("HTTP/1.1 200 OK\r\nX-Big: " + std::string(70000, 'x') +
                       "\r\nContent-Length: 0\r\n\r\n"),
         "/",
         {},
         CHttpSocket::STAGE_RECEIVE,
         602,
         0},
        {"body past its bound", CReply::Text(200, std::string(2000, 'b')), "/",
         [](CHttpSocket& socket) { socket.SetBodyBounds(1000, 1000); }, CHttpSocket::STAGE_RECEIVE,
         602, 0},
        {"chunked body past its bound",
         CReply().Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" +
                       std::string(2000, 'b') + "\r\n0\r\n\r\n"),
         "/", [](CHttpSocket& socket) { socket.SetBodyBounds(1000, 1000); },
         CHttpSocket::STAGE_RECEIVE, 602, 0},
        {"redirect loop",
         CReply::Text(302, "", "Location: /loop\r\n"),
         "/loop",
         {},
         CHttpSocket::STAGE_RECEIVE,
         602,
         -1},
        {"answer past the time limit", CReply().Pause(10000), "/",
         [](CHttpSocket& socket) { socket.SetTimeout(300); }, CHttpSocket::STAGE_RECEIVE, 434,
         ETIMEDOUT},
    };
    for (const auto& c : cases) {
        // The reply is copied from the case for every request the server gets.
        CLoopbackHttpServer server([&c](const CServedRequest&) { return c.reply; });
        // A target holding "://" is used whole, for cases that must not reach the test server.
        const std::string url =
            c.target.find("://") != std::string::npos ? c.target : server.Url(c.target);
        const auto socket = Run(url, c.setup);
        EXPECT_EQ(socket->State(), CHttpSocket::STATE_FAILED) << c.name;
        EXPECT_EQ(socket->FailureStage(), c.stage) << c.name;
        EXPECT_EQ(socket->ErrorCode(), c.code) << c.name << ": " << socket->FailureDetail();
        if (c.socketError >= 0) {
            EXPECT_EQ(socket->SocketError(), c.socketError) << c.name;
        }
        // A failed request leaves no body, even when part of one arrived.
        EXPECT_TRUE(socket->Body().empty()) << c.name;
        // Failures at the queue stage must send nothing to the server.
        if (c.stage == CHttpSocket::STAGE_QUEUE) {
            EXPECT_TRUE(server.Requests().empty()) << c.name;
        }
    }
}

TEST_F(HttpSocketTest, EmptyBodyCompletes) {
    CLoopbackHttpServer server([](const CServedRequest&) { return CReply::Text(200, ""); });
    const auto socket = Run(server.Url("/"));
    ASSERT_EQ(socket->State(), CHttpSocket::STATE_COMPLETE) << socket->FailureDetail();
    EXPECT_EQ(socket->StatusCode(), 200);
    EXPECT_EQ(socket->Body(), "");
}

// With a download file set, the body goes to the file rather than to Body(). A 404 or a truncated
// answer must leave the old file untouched, and only a complete 200 replaces it.
TEST_F(HttpSocketTest, DownloadReplacesItsFileOnlyWithACompleteAnswer) {
    CTempFolder folder;
    const std::string target = folder.Write("save.dat", "the player's save");
    const struct {
        const char* name;
        CReply reply;
        const char* expected;
    } cases[] = {
        {"not found", CReply::Text(404, "<html>Not Found</html>"), "the player's save"},
        {"dropped", CReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nnew"),
         "the player's save"},
        {"complete", CReply::Text(200, "the server's copy"), "the server's copy"},
    };
    for (const auto& c : cases) {
        CLoopbackHttpServer server([&c](const CServedRequest&) { return c.reply; });
        const auto socket = Run(server.Url("/save.dat"),
                                [&target](CHttpSocket& socket) { socket.SetDownloadFile(target); });
        EXPECT_EQ(socket->Body(), "") << c.name;
        EXPECT_EQ(ReadFile(target), c.expected) << c.name;
        // Exactly one entry in the folder shows that no temporary file stays behind after either
        // outcome.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1)
            << c.name << ": no temporary file stays behind";
    }
}

TEST_F(HttpSocketTest, HttpsChecksTheServerCertificate) {
    CTempFolder folder;
    const test_http::CTestTls tls(folder.Path() + "/ca.pem");
    const auto reply = [](const CServedRequest&) { return CReply::Text(200, "secret"); };
    // The transport is rebuilt with the test CA file before any Run, so the sockets below check
    // certificates against it.
    m_transport = CreateHttpTransport(tls.CaFile());

    CLoopbackHttpServer trusted(reply, tls.Streams(true));
    const std::string path = "/over-tls";
    const auto good = Run("https://127.0.0.1:" + std::to_string(trusted.Port()) + path);
    ASSERT_EQ(good->State(), CHttpSocket::STATE_COMPLETE) << good->FailureDetail();
    EXPECT_EQ(good->Body(), "secret");
    ASSERT_EQ(trusted.Requests().size(), 1u);
    EXPECT_EQ(trusted.Requests()[0].target, path);

    // The server built from Streams(false) must fail the handshake at the send stage with 601, a
    // detail naming the certificate, and no request received.
    CLoopbackHttpServer untrusted(reply, tls.Streams(false));
    const auto bad = Run("https://127.0.0.1:" + std::to_string(untrusted.Port()) + path);
    EXPECT_EQ(bad->State(), CHttpSocket::STATE_FAILED);
    EXPECT_EQ(bad->FailureStage(), CHttpSocket::STAGE_SEND);
    EXPECT_EQ(bad->ErrorCode(), 601);
    EXPECT_NE(bad->FailureDetail().find("certificate"), std::string::npos) << bad->FailureDetail();
    EXPECT_TRUE(untrusted.Requests().empty());
}

}  // namespace
}  // namespace corvane
