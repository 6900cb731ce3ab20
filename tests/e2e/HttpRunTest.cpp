// HTTP and save sync from boot under the headless runner, against a loopback server that the
// test runs: the games name its port as @PORT@, which the test fills in.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "HeadlessRun.h"
#include "common/LoopbackHttpServer.h"

namespace corvane {
namespace {

using test_http::CLoopbackHttpServer;
using test_http::CReply;
using test_http::CServedRequest;

// Builds a blank 32-bit surface of the given size and returns its PNG bytes as a string, so they
// can be served as a reply body or written to a file. Create and Encode both report failure as
// true, so a failure is recorded without stopping the test.
std::string PngOf(int width, int height) {
    CSurface surface;
    EXPECT_FALSE(surface.Create(width, height, ISurface::PIXEL_BITS_32, 0));
    std::vector<std::uint8_t> png;
    EXPECT_FALSE(CPng().Encode(surface, png, -1));
    return std::string(png.begin(), png.end());
}

// Replaces every occurrence from left to right. For example, "@PORT@/@PORT@" with "8080" becomes
// "8080/8080".
void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
    }
}

// Copies a game into the test's output folder with its server ports filled in, runs it with a
// variable dump, and keeps that dump for ExpectVar.
class HttpRun : public CHeadlessRunTest {
protected:
    // Copies the game `name`, its scripts pointed at `port` (and `closedPort` for @CLOSED@).
    std::filesystem::path Game(const std::string& name, int port, int closedPort = 0) {
        const std::filesystem::path game = m_out / "game";
        // A second call in the same test would copy onto files that already exist, so each test
        // calls Game once.
        std::filesystem::copy(E2E_GAMES / name, game);
        // The iterator does not descend, so only the scripts at the top of the copy get their
        // ports filled in.
        for (const auto& entry : std::filesystem::directory_iterator(game)) {
            if (entry.path().extension() != ".iet") continue;
            std::string script = ReadText(entry.path());
            Replace(script, "@PORT@", std::to_string(port));
            // With the default closedPort, @CLOSED@ becomes "0".
            Replace(script, "@CLOSED@", std::to_string(closedPort));
            // Binary mode writes the script's bytes back unchanged, whatever its character set.
            std::ofstream(entry.path(), std::ios::binary) << script;
        }
        return game;
    }
    void Run(const std::filesystem::path& game, std::vector<std::string> options = {}) {
        options.insert(options.end(), {"-dumpvars", (m_out / "vars.txt").string()});
        // If this assertion fails, the function returns early and m_vars keeps its earlier
        // contents.
        ASSERT_EQ(RunHeadless(game, options), 0) << m_errors;
        // The leading newline lets ExpectVar match the first variable as a whole line, the same
        // way as every other line.
        m_vars = "\n" + ReadText(m_out / "vars.txt");
    }
    void ExpectVar(const std::string& name, const std::string& value) {
        // Matches a whole line, so an empty value checks a variable that exists but holds nothing,
        // for example "\nf.picture_data\t\n".
        EXPECT_NE(m_vars.find("\n" + name + "\t" + value + "\n"), std::string::npos)
            << name << " is not " << value << " in\n"
            << m_vars;
    }

    std::string m_vars;
};

TEST_F(HttpRun, ScriptFetchesPostsAndDownloads) {
    const std::string picture = PngOf(5, 3);
    CLoopbackHttpServer server([&picture](const CServedRequest& request) {
        if (request.target == "/hello?who=author") return CReply::Text(200, "hello author");
        if (request.target == "/echo") return CReply::Text(200, request.body);
        if (request.target == "/picture") return CReply::Text(200, picture);
        return CReply::Text(404, "<h1>Not Found</h1>");
    });
    int closedPort = 0;
    {
        // This server is destroyed at the end of the block, which leaves a port that nothing
        // serves any more.
        CLoopbackHttpServer gone([](const CServedRequest&) { return CReply(); });
        closedPort = gone.Port();
    }
    Run(Game("http_tags", server.Port(), closedPort));
    ExpectVar("f.get_code", "200");
    ExpectVar("f.get_data", "hello author");
    EXPECT_EQ(m_vars.find("f.skipped"), std::string::npos) << "the completion action jumped";
    ExpectVar("f.post_code", "200");
    // The echo reply returns the request body as it was received, so this is the body the game
    // posted, percent-encoded: "%20" is a space, "%26" an ampersand and "%3D" an equals sign.
    ExpectVar("f.post_data", "name=A%20%26%20B%3DC");
    ExpectVar("f.picture_code", "200");
    ExpectVar("f.picture_data", "");
    // The width of 5 comes from PngOf(5, 3).
    ExpectVar("f.pic.width", "5");
    ExpectVar("f.missing_code", "404");
    ExpectVar("f.pic2.width", "5");
    ExpectVar("f.refused_code", "-2");
    ExpectVar("f.refused_data", "サーバとの通信に失敗しました(300,111)");
}

TEST_F(HttpRun, FramesGoOnWhileARequestRuns) {
    CLoopbackHttpServer server(
        [](const CServedRequest&) { return CReply().Pause(60000).Send("HTTP/1.1 200 OK\r\n"); });
    Run(Game("http_slow", server.Port()),
        {"-frames", "120", "-shot", "119:" + (m_out / "shot.png").string()});
    // The server still holds its answer back: all 120 frames ran while the request waited.
    for (int i = 0; i < 200 && server.Requests().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(server.AllAnswered());
    EXPECT_EQ(m_vars.find("f.code"), std::string::npos);
    // Neither the completion result nor the step after it ran.
    EXPECT_EQ(m_vars.find("f.after"), std::string::npos);
    CSurface shot;
    ASSERT_FALSE(DecodePng(m_out / "shot.png", shot)) << "frame 119 was drawn";
    // Masking keeps only the colour, so 0x336699 checks what frame 119 drew whatever its alpha.
    EXPECT_EQ(shot.GetPixel(CPoint(10, 10)) & 0xFFFFFFu, 0x336699u);
}

TEST_F(HttpRun, UnisonSyncsSavesAndLeavesNamesInTheGameFolder) {
    CLoopbackHttpServer server([](const CServedRequest& request) {
        if (request.target.find("mode=info") != std::string::npos) {
            return CReply::Text(200, "OK,2000000000");
        }
        if (request.target.find("filename=slot1.dat") != std::string::npos) {
            return CReply::Text(200, "slot one from the server");
        }
        return CReply::Text(404, "no such save");
    });
    const std::filesystem::path game = Game("unison", server.Port());
    // This local save is expected to stay as it is, while slot1.dat arrives from the server.
    std::ofstream(game / "mark.png", std::ios::binary) << PngOf(4, 2);
    std::filesystem::create_directories(m_out / "save");
    std::ofstream(m_out / "save" / "slot2.dat", std::ios::binary) << "slot two, the player's";
    Run(game);
    EXPECT_EQ(ReadText(m_out / "save" / "slot1.dat"), "slot one from the server");
    EXPECT_EQ(ReadText(m_out / "save" / "slot2.dat"), "slot two, the player's");
    ExpectVar("f.first", "untouched");
    ExpectVar("s.result", "サーバとの通信中に問題が発生しました");
    ExpectVar("f.pic.width", "4");
    ExpectVar("f.jumped", "1");
    const std::string log = Log();
    EXPECT_NE(log.find("[unison] サーバとの通信中に問題が発生しました"), std::string::npos) << log;
    // The log must not contain "secret".
    EXPECT_EQ(log.find("secret"), std::string::npos) << "the password stays out of the log";
}

TEST_F(HttpRun, AGlobalFileFromTheServerReachesTheRunningGame) {
    // A run that counts itself once writes the global file the server then holds.
    ASSERT_EQ(RunHeadless(E2E_GAMES / "save_global", {}), 0) << m_errors;
    const std::string serverCopy = ReadText(m_out / "save" / "saveg.dat");
    // Removing the save folder means the second run can only get its global file from the server.
    std::filesystem::remove_all(m_out / "save");
    CLoopbackHttpServer server([&serverCopy](const CServedRequest& request) {
        if (request.target.find("mode=info") != std::string::npos) {
            return CReply::Text(200, "OK,2000000000");
        }
        return CReply::Text(200, serverCopy);
    });
    Run(Game("unison_global", server.Port()));
    ExpectVar("f.runs", "1");
    ExpectVar("g.runs", "1");
}

}  // namespace
}  // namespace corvane
