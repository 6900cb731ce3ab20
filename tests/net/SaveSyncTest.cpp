/*
 * Tests the unison tag, which syncs one file of the save folder with an HTTP endpoint in a single
 * frame. It first asks mode=info for "OK,<seconds>". When the server's time is newer, or the file
 * is missing, it downloads with mode=down; when the local time, converted by LocalStandardSeconds,
 * is newer, it uploads a multipart POST; when the two are equal, it does nothing. The fixture
 * points SaveDataPath at a save folder and records which files sync reports as replaced. On
 * failure, s.result gets the message and the log gets a line; on success, s.result is left as it
 * was.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "NetFixture.h"

namespace corvane {
namespace {

using test_http::CLoopbackHttpServer;
using test_http::CReply;
using test_http::CServedRequest;

// In the CET zone set by the FileTime test, this moment falls in summer time.
constexpr std::int64_t LOCAL_SECONDS = 1600000000;  // 2020-09-13, summer in the north

// The save service as far as sync reaches it: which files it was told were replaced.
class CRecordingSave : public ISaveData {
public:
    // Only downloads should report a replaced file, so the tests compare this list.
    void FileReplaced(const std::string& name) override { replaced.push_back(name); }
    std::vector<std::string> replaced;
};

// A sync endpoint that keeps one file and its time; `answer` may take over any request.
class CSyncEndpoint {
public:
    explicit CSyncEndpoint(std::int64_t time, std::string file = {})
        : m_time(time), m_file(std::move(file)) {}
    std::function<CReply(const CServedRequest&)> answer;

    // With no override, a target containing mode=info gets the stored time and mode=down gets the
    // stored file. Anything else, such as the upload POST, whose target has no query, gets "OK".
    CReply Answer(const CServedRequest& request) {
        if (answer) return answer(request);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (request.target.find("mode=info") != std::string::npos) {
            return CReply::Text(200, "OK," + std::to_string(m_time));
        }
        if (request.target.find("mode=down") != std::string::npos) {
            return CReply::Text(200, m_file);
        }
        return CReply::Text(200, "OK");
    }

private:
    std::mutex m_mutex;
    std::int64_t m_time;
    std::string m_file;
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class SaveSync : public testing_net::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        m_save = m_folder / "save";
        std::filesystem::create_directories(m_save);
        CDynamicVariables::Instance().SetString("SaveDataPath", m_save.string());
        Engine().Services().save = m_records;
    }

    // Writes a file of the save folder last changed at `seconds`.
    void PutSave(const std::string& name, const std::string& bytes, std::int64_t seconds) {
        // The temporary stream is flushed and closed at the end of this statement, before the time
        // is set, so no later write moves the time.
        std::ofstream(m_save / name, std::ios::binary) << bytes;
        std::filesystem::last_write_time(
            m_save / name, std::chrono::file_clock::from_sys(
                               std::chrono::sys_seconds{std::chrono::seconds{seconds}}));
    }

    // Runs unison for `file` in one frame, with s.result set beforehand.
    void Sync(const std::string& server, const std::string& file = "slot1.dat") {
        // The space in the app name and the & in the password test the encoding, and s.result
        // starts as "before" so that an untouched value can be seen.
        BootWith("[var name=s.result data=before]\n[unison file=" + file + " server=\"" + server +
                 "\""
                 " appname=\"my game\" id=alice pass=\"p&w\"]\n[mark id=after]\n");
        // A single frame must finish the whole sync, since the mark after the tag is reached.
        Frame();
        EXPECT_EQ(marks, std::vector<std::string>{"after"}) << "unison holds the script no longer";
    }

    std::filesystem::path m_save;
    std::shared_ptr<CRecordingSave> m_records = std::make_shared<CRecordingSave>();
};

TEST_F(SaveSync, DownloadsAMissingFileWhenTheServerHasOne) {
    // The server has a file and there is no local one, so a download follows the info request.
    CSyncEndpoint endpoint(100, "server's save");
    CLoopbackHttpServer server([&](const CServedRequest& r) { return endpoint.Answer(r); });
    Sync(server.Url("/sync"));
    EXPECT_EQ(ReadFile(m_save / "slot1.dat"), "server's save");
    EXPECT_EQ(m_records->replaced, std::vector<std::string>{"slot1.dat"});
    EXPECT_EQ(Var("s.result"), "before");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The query fields keep this order; the space becomes %20 and the & becomes %26.
    EXPECT_EQ(requests[0].target,
              "/sync?mode=info&appname=my%20game&id=alice&pass=p%26w&filename=slot1.dat");
    EXPECT_EQ(requests[1].target,
              "/sync?mode=down&appname=my%20game&id=alice&pass=p%26w&filename=slot1.dat");
}

TEST_F(SaveSync, UploadsANewerLocalFile) {
    // Thirteen bytes, including a NUL, CR LF and "--", given explicitly.
    const std::string bytes("BOW\x00save\r\n--", 13);
    PutSave("slot1.dat", bytes, LOCAL_SECONDS);
    // The server time 100 is older than the local file, so the file is uploaded.
    CSyncEndpoint endpoint(100);
    CLoopbackHttpServer server([&](const CServedRequest& r) { return endpoint.Answer(r); });
    Sync(server.Url("/sync"));
    EXPECT_EQ(Var("s.result"), "before");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const CServedRequest& up = requests[1];
    EXPECT_EQ(up.method, "POST");
    // The upload posts to the bare path and carries every field in the multipart body.
    EXPECT_EQ(up.target, "/sync");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(up.Header("Content-Type").substr(0, prefix.size()), prefix);
    const std::string boundary = up.Header("Content-Type").substr(prefix.size());
    std::string expected;
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"mode", "up"},
             {"appname", "my game"},
             {"id", "alice"},
             {"pass", "p&w"},
             {"filename", "slot1.dat"},
             {"filetime", std::to_string(LocalStandardSeconds(LOCAL_SECONDS))}}) {
        expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                    "\"\r\n\r\n" + value + "\r\n";
    }
    // Only the file part carries its own Content-Type line.
    expected += "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"slot1.dat\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n" +
                bytes + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(up.body, expected);
    EXPECT_TRUE(m_records->replaced.empty());
}

TEST_F(SaveSync, EqualTimesMoveNothing) {
    PutSave("slot1.dat", "mine", LOCAL_SECONDS);
    // The server time equals the converted local time, so only the info request is made and the
    // local file stays.
    CSyncEndpoint endpoint(LocalStandardSeconds(LOCAL_SECONDS), "theirs");
    CLoopbackHttpServer server([&](const CServedRequest& r) { return endpoint.Answer(r); });
    Sync(server.Url("/sync"));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(ReadFile(m_save / "slot1.dat"), "mine");
    EXPECT_EQ(Var("s.result"), "before");
}

TEST_F(SaveSync, FailuresEndWithAMessageAndKeepTheLocalFile) {
    // onDown answers info with a far-future time so the client downloads, then gives the chosen
    // reply to mode=down. onUp answers info with 1 so the client uploads, then gives the chosen
    // reply to the POST.
    const auto info = [](std::int64_t time) {
        return CReply::Text(200, "OK," + std::to_string(time));
    };
    const auto onDown = [info](CReply down) {
        return [info, down](const CServedRequest& r) {
            return r.target.find("mode=down") != std::string::npos ? down : info(2000000000);
        };
    };
    const auto onUp = [info](CReply up) {
        return [info, up](const CServedRequest& r) { return r.method == "POST" ? up : info(1); };
    };
    // For an NG answer, the message is its second comma field, so "NG,bad password,more" gives
    // "bad password". The other rows give fixed texts per failure kind.
    const struct {
        const char* name;
        std::function<CReply(const CServedRequest&)> answer;
        std::string file;
        std::string message;
    } cases[] = {
        {"NG on info", [](auto&) { return CReply::Text(200, "NG,bad password,more"); }, "slot1.dat",
         "bad password"},
        {"OK without a time", [](auto&) { return CReply::Text(200, "OK"); }, "slot1.dat",
         "情報取得中にサーバが不正な応答を返しました"},
        {"info dropped", [](auto&) { return CReply(); }, "slot1.dat",
         "サーバとの通信中に問題が発生しました"},
        {"no answer in time", [](auto&) { return CReply().Pause(10000); }, "slot1.dat",
         "サーバとの通信中に問題が発生しました"},
        {"404 for the download", onDown(CReply::Text(404, "<h1>Not Found</h1>")), "slot1.dat",
         "サーバとの通信中に問題が発生しました"},
        {"download dropped",
         onDown(CReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial")),
         "slot1.dat", "サーバとの通信中に問題が発生しました"},
        {"NG on upload", onUp(CReply::Text(200, "NG,disk full")), "slot1.dat", "disk full"},
        {"bad upload answer", onUp(CReply::Text(200, "maybe")), "slot1.dat",
         "アップロード中にサーバが不正な応答を返しました"},
        {"name outside the save folder", [](auto&) { return CReply::Text(200, "OK,1"); },
         "../slot1.dat", "指定されたファイルが開けません"},
    };
    for (const auto& c : cases) {
        MakeEngine();
        m_http = InstallHttp(Engine(), CreateHttpTransport());
        // A 300 ms limit makes the 10-second pause case fail quickly.
        m_http->SetUnisonTimeout(300);
        Engine().Services().save = m_records;
        PutSave("slot1.dat", "mine", LOCAL_SECONDS);
        CSyncEndpoint endpoint(0);
        endpoint.answer = c.answer;
        CLoopbackHttpServer server([&](const CServedRequest& r) { return endpoint.Answer(r); });
        Sync(server.Url("/sync"), c.file);
        EXPECT_EQ(Var("s.result"), c.message) << c.name;
        EXPECT_TRUE(Logged("main.iet(2): [unison] " + c.message)) << c.name;
        EXPECT_EQ(ReadFile(m_save / "slot1.dat"), "mine") << c.name;
        // Only slot1.dat remains, so a failed download leaves no temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_save), {}), 1) << c.name;
    }
    MakeEngine();
    m_http = InstallHttp(Engine(), CreateHttpTransport());
    // An unresolvable host gives the connection failure message.
    Sync("http://" + std::string(70, 'a') + ".test/sync");
    EXPECT_EQ(Var("s.result"), "サーバへの接続に失敗しました");
}

TEST_F(SaveSync, PasswordNeverReachesTheTrace) {
    // Debug level 3 traces tags; the password must show only as pass="***".
    CDynamicVariables::Instance().SetInt("ini.DebugLevel", 3);
    Sync("http://" + std::string(70, 'a') + ".test/sync");
    bool traced = false;
    for (const std::string& line : LogLines()) {
        EXPECT_EQ(line.find("p&w"), std::string::npos) << line;
        traced = traced || line.find("pass=\"***\"") != std::string::npos;
    }
    EXPECT_TRUE(traced);
}

TEST(FileTime, ReadsLocalTimeAsStandardTime) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    // Central European time with summer rules, so LocalStandardSeconds adds an hour for a summer
    // moment and none for a winter one.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(LocalStandardSeconds(LOCAL_SECONDS), LOCAL_SECONDS + 3600) << "summer time";
    EXPECT_EQ(LocalStandardSeconds(1580000000), 1580000000) << "winter";
    if (saved) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // tzset again so later tests see the restored zone.
    tzset();
}

}  // namespace
}  // namespace corvane
