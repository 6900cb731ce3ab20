/*
 * Runs scripts that use the httpget and httppost tags in an engine wired to a loopback server, and
 * checks the result variables, the marks reached and the requests the server saw. The pattern is
 * the same each time: one Frame starts the tag and puts the engine in Http status,
 * FramesWhileWaiting steps until that ends, and one more Frame runs the script line after it.
 * Failures give negative codes with a fixed message text that ends in "(error code, socket
 * error)".
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "NetFixture.h"

namespace corvane {
namespace {

using test_http::CLoopbackHttpServer;
using test_http::CReply;
using test_http::CServedRequest;

class HttpTags : public testing_net::NetTest {};

TEST_F(HttpTags, GetStoresTheAnswerAndRunsTheCompletionAction) {
    CLoopbackHttpServer server([](const CServedRequest&) { return CReply::Text(200, "pong"); });
    BootWith("[httpget url=\"" + server.Url("/ping") + "\"" +
             " header_key0=X-Game header_value0=demo header_key1=X-Half"
             " varname_code=f.code varname_data=f.data label=*done]\n"
             "[mark id=skipped]\n*done\n[mark id=done]\n");
    Frame();
    EXPECT_EQ(Engine().Status(), CCorvane::Http);
    FramesWhileWaiting();
    Frame();
    EXPECT_EQ(Engine().Variables().GetInt("f.code"), 200);
    EXPECT_EQ(Var("f.data"), "pong");
    // label=*done jumps past the skipped mark, so only "done" is recorded.
    EXPECT_EQ(marks, std::vector<std::string>{"done"});
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("X-Game"), "demo");
    EXPECT_EQ(server.Requests()[0].head.find("X-Half"), std::string::npos) << "a key alone";
}

TEST_F(HttpTags, FailuresGiveANegativeCodeAndTheirText) {
    CLoopbackHttpServer server([](const CServedRequest& request) {
        // /drop promises 9 body bytes and sends 1, so the client reads a truncated body.
        return request.target == "/drop"
                   ? CReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nx")
                   : CReply::Text(200, "");
    });
    int closedPort = 0;
    {
        CLoopbackHttpServer gone([](const CServedRequest&) { return CReply(); });
        closedPort = gone.Port();
    }
    const struct {
        std::string url;
        int code;
        std::string text;
    } cases[] = {
        {"http://" + std::string(70, 'a') + ".test/", -1,
         "ドメインが見つからないか、不正なURLです(118,0)"},
        {"nothing-to-fetch", -1, "ドメインが見つからないか、不正なURLです(118,0)"},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", -2,
         "サーバとの通信に失敗しました(300," + std::to_string(ECONNREFUSED) + ")"},
        {server.Url("/drop"), -3, "サーバからの受信に失敗しました(167,0)"},
        {server.Url("/empty"), 200, ""},
    };
    for (const auto& c : cases) {
        // MakeEngine replaces the engine, so the HTTP tags are installed again for each case.
        MakeEngine();
        m_http = InstallHttp(Engine(), CreateHttpTransport());
        // f.data starts as "unset", so the empty 200 case shows that the tag writes an empty
        // string.
        BootWith("[var name=f.data data=unset][httpget url=\"" + c.url +
                 "\" varname_code=f.code varname_data=f.data][mark id=after]\n");
        Frame();
        FramesWhileWaiting();
        Frame();
        EXPECT_EQ(Engine().Variables().GetInt("f.code"), c.code) << c.url;
        EXPECT_EQ(Var("f.data"), c.text) << c.url;
        EXPECT_EQ(marks, std::vector<std::string>{"after"}) << c.url;
    }
}

TEST_F(HttpTags, CancelledRequestIsForgotten) {
    CLoopbackHttpServer server([](const CServedRequest& request) {
        // /slow holds its answer for 10 seconds, long enough to cancel it first.
        if (request.target == "/slow") return CReply().Pause(10000).Send("too late");
        return CReply::Text(200, "fresh");
    });
    BootWith("[httpget url=\"" + server.Url("/slow") + "\"" +
             " varname_code=f.first varname_data=f.first_data handler=mark id=handler]\n"
             "[mark id=resumed]\n"
             "[httpget url=\"" +
             server.Url("/fast") +
             "\" varname_code=f.code varname_data=f.data]\n"
             "[mark id=second]\n");
    // Five frames pass while /slow is still pending, so the engine is still waiting on HTTP.
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_EQ(Engine().Status(), CCorvane::Http);
    // Setting s.http.cancel makes the next frame drop the pending request and resume the script.
    Engine().Variables().SetInt("s.http.cancel", 1);
    Frame();
    EXPECT_EQ(Engine().Status(), CCorvane::Running);
    Frame();
    // The second httpget resets s.http.cancel to 0 when it starts.
    EXPECT_EQ(Engine().Variables().GetInt("s.http.cancel"), 0) << "the next request clears it";
    FramesWhileWaiting();
    Frame();
    EXPECT_EQ(Var("f.data"), "fresh");
    // The cancelled request never writes its variables, and its handler mark never appears.
    EXPECT_EQ(Engine().Variables().Find("f.first"), nullptr);
    EXPECT_EQ(Engine().Variables().Find("f.first_data"), nullptr);
    EXPECT_EQ(marks, (std::vector<std::string>{"resumed", "second"}));
    const auto requests = server.Requests();
    // /slow did reach the server; only its answer is forgotten.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/fast");
}

TEST_F(HttpTags, PostSendsAnEncodedFormOrMultipartWithAFile) {
    CLoopbackHttpServer server([](const CServedRequest&) { return CReply::Text(200, "OK"); });
    // The length is given because the content starts with a NUL; it also holds CR LF, "--" and
    // 0xff, bytes that could upset a multipart body.
    Put("upload.bin", std::string("\x00\x01\r\n--\xff", 7));
    BootWith("[httppost url=\"" + server.Url("/form") + "\"" +
             " key0=\"a&b\" value0=\"1=2 3\" key1=k value1=v varname_code=f.code]\n"
             "[httppost url=\"" +
             server.Url("/form") + "\"" +
             " key0=name value0=alice key1=blob file1=upload.bin key2=gone file2=missing.bin"
             " key3=lonely varname_code=f.code2]\n");
    Frame();
    FramesWhileWaiting();
    Frame();
    FramesWhileWaiting();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    // Keys and values are percent-encoded: "a&b" becomes a%26b and "1=2 3" becomes 1%3D2%203.
    EXPECT_EQ(requests[0].body, "a%26b=1%3D2%203&k=v");

    const std::string contentType = requests[1].Header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(contentType.substr(0, prefix.size()), prefix);
    const std::string boundary = contentType.substr(prefix.size());
    // Only name and blob become parts. The missing file2 and the key3 with no value are skipped
    // and logged rather than failing the request.
    EXPECT_EQ(requests[1].body,
              "--" + boundary +
                  "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nalice\r\n" + "--" +
                  boundary +
                  "\r\nContent-Disposition: form-data; name=\"blob\"; filename=\"upload.bin\""
                  "\r\n\r\n" +
                  std::string("\x00\x01\r\n--\xff", 7) + "\r\n--" + boundary + "--\r\n");
    EXPECT_TRUE(Logged("httppostタグ file2パラメータで指定されたファイルが見つかりません。"));
    EXPECT_TRUE(
        Logged("httppostタグ key3パラメータに対応する value3パラメータまたは "
               "file3パラメータがありません。"));
    // The second post still succeeds despite the skipped fields.
    EXPECT_EQ(Engine().Variables().GetInt("f.code2"), 200);
}

TEST_F(HttpTags, DownloadStaysInsideTheGameAndSaveFolders) {
    CLoopbackHttpServer server([](const CServedRequest&) { return CReply::Text(200, "bytes"); });
    const std::filesystem::path save = m_folder / "save";
    std::filesystem::create_directories(save);
    // SaveDataPath marks the save folder as a second allowed download target besides the game
    // folder.
    CDynamicVariables::Instance().SetString("SaveDataPath", save.string());
    // A name of its own: other tests of the engine area leave an outside.txt beside their games.
    const std::string outside = (m_folder.parent_path() / "download-outside.txt").string();
    // The file is removed first, so a leftover from an earlier run can't pass the final existence
    // check.
    std::filesystem::remove(outside);
    BootWith("[httpget url=\"" + server.Url("/") +
             "\" filename=got.txt varname_code=f.a]\n"
             "[httpget url=\"" +
             server.Url("/") + "\" filename=\"" + (save / "s.txt").string() +
             "\" varname_code=f.b]\n"
             "[httpget url=\"" +
             server.Url("/") + "\" filename=\"" + outside +
             "\" varname_code=f.c varname_data=f.c_data]\n"
             "[httpget url=\"" +
             server.Url("/") + "\" filename=../up.txt varname_code=f.d]\n");
    // Each of the four tags takes one frame to start plus the wait for its answer.
    for (int i = 0; i < 4; ++i) {
        Frame();
        FramesWhileWaiting();
    }
    EXPECT_EQ(Engine().Variables().GetInt("f.a"), 200);
    EXPECT_EQ(Engine().Variables().GetInt("f.b"), 200);
    EXPECT_TRUE(std::filesystem::exists(m_folder / "got.txt"));
    EXPECT_TRUE(std::filesystem::exists(save / "s.txt"));
    // A target outside both folders fails with -3 and code 356 before any request, as does
    // "../up.txt".
    EXPECT_EQ(Engine().Variables().GetInt("f.c"), -3);
    EXPECT_EQ(Var("f.c_data"), "サーバからの受信に失敗しました(356,0)");
    EXPECT_EQ(Engine().Variables().GetInt("f.d"), -3);
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(m_folder.parent_path() / "up.txt"));
    EXPECT_EQ(server.Requests().size(), 2u) << "refused targets send nothing";
}

}  // namespace
}  // namespace corvane
