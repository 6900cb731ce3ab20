// Both sides of the debugger channel in one process, over the real named objects: the
// alternation of messages and acknowledgements, order under load, messages longer than the
// section, the bound on what waits, and the objects the attaching side refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "debug/ProcessCommunication.h"

namespace corvane {
namespace {

// The debugger's side: keeps every message and answers with a reply of its own.
class CRecorder : public CProcessCommunication {
public:
    using CProcessCommunication::CProcessCommunication;
    std::vector<std::string> messages;
    std::string reply = "ok";

protected:
    void OnRequest(std::string& message) override {
        messages.push_back(message);
        message = reply;
    }
};

class CGameSide : public CProcessCommunication {
public:
    using CProcessCommunication::CProcessCommunication;
    std::vector<std::string> replies;

protected:
    void OnReply(std::string_view reply) override { replies.emplace_back(reply); }
};

std::string UniqueName() {
    static int counter = 0;
    return "CorvaneTest_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

TEST(ProcessCommunication, AlternatesAndKeepsTheOrderOfMessages) {
    const std::string name = UniqueName();
    CGameSide unattached(name, 0);
    EXPECT_FALSE(unattached.IsValid());
    EXPECT_TRUE(unattached.Send("lost"));
    EXPECT_TRUE(unattached.Update());

    CRecorder debugger(name, 256);
    ASSERT_TRUE(debugger.IsValid()) << debugger.Error();
    EXPECT_TRUE(debugger.Send("the creating side does not send"));
    CGameSide game(name, 0);
    ASSERT_TRUE(game.IsValid()) << game.Error();

    // Frame by frame as the engine drives it: send, then update; the debugger sometimes lags.
    const std::vector<std::string> frames = {"one", "two", "three", "four", "five"};
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
        EXPECT_FALSE(game.Send(frames[frame]));
        EXPECT_FALSE(game.Update());
        if (frame % 2 == 1) EXPECT_FALSE(debugger.Update());
    }
    for (int i = 0; i < 10; ++i) {
        debugger.Update();
        game.Update();
    }
    EXPECT_EQ(debugger.messages, frames);
    EXPECT_EQ(game.replies, std::vector<std::string>(frames.size(), "ok"));
    EXPECT_FALSE(game.IsAwaiting());
}

TEST(ProcessCommunication, SplitsMessagesLongerThanTheSection) {
    const std::string name = UniqueName();
    CRecorder debugger(name, 64);
    ASSERT_TRUE(debugger.IsValid()) << debugger.Error();
    // A reply longer than the section is cut to it.
    debugger.reply = std::string(100, 'r');
    CGameSide game(name, 0);
    ASSERT_TRUE(game.IsValid()) << game.Error();
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
    text.push_back('\0');
    EXPECT_FALSE(game.Send(text));
    EXPECT_FALSE(game.Send(std::string("EXIT", 5)));
    std::string joined;
    for (int i = 0; i < 100 && game.PendingCount() + game.IsAwaiting() > 0; ++i) {
        debugger.Update();
        game.Update();
    }
    ASSERT_GE(debugger.messages.size(), 3u);
    for (const std::string& piece : debugger.messages) {
        EXPECT_LE(piece.size(), 60u);
        joined += piece;
    }
    EXPECT_EQ(joined, text + std::string("EXIT", 5));
    EXPECT_EQ(debugger.messages.back(), std::string("EXIT", 5));
    EXPECT_EQ(game.replies.front(), std::string(60, 'r'));
}

TEST(ProcessCommunication, BoundsWhatWaitsAndFlushesAtTheEnd) {
    const std::string name = UniqueName();
    CRecorder debugger(name, 1 << 20);
    CGameSide game(name, 0);
    ASSERT_TRUE(game.IsValid()) << game.Error();
    // The debugger takes nothing meanwhile: the oldest waiting text gives way.
    const std::string block(512 * 1024, 'x');
    for (char tag = 'a'; tag < 'q'; ++tag) game.Send(tag + block.substr(1));
    EXPECT_LE(game.PendingCount(), CProcessCommunication::MAX_PENDING_BYTES / block.size());
    game.Send("last");
    // Nobody answers: a flush gives up after its wait.
    EXPECT_TRUE(game.Flush(20));
    for (int i = 0; i < 20; ++i) {
        debugger.Update();
        game.Flush(20);
    }
    debugger.Update();
    EXPECT_FALSE(game.Flush(20));
    // What is delivered comes in order and ends with the newest message.
    ASSERT_GE(debugger.messages.size(), 3u);
    EXPECT_EQ(debugger.messages[0][0], 'a');
    EXPECT_GT(debugger.messages[1][0], 'b');
    for (std::size_t i = 2; i + 1 < debugger.messages.size(); ++i) {
        EXPECT_EQ(debugger.messages[i][0], debugger.messages[i - 1][0] + 1);
    }
    EXPECT_EQ(debugger.messages.back(), "last");
}

TEST(ProcessCommunication, RefusesObjectsItDoesNotOwnAlone) {
    // Made by hand, open to everyone: the game must not attach.
    const std::string name = UniqueName();
    const std::string map = "/" + name + "_map";
    const int fd = shm_open(map.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    fchmod(fd, 0666);
    close(fd);
    sem_t* server = sem_open(("/" + name + "_server").c_str(), O_CREAT | O_EXCL, 0600, 0);
    sem_t* client = sem_open(("/" + name + "_client").c_str(), O_CREAT | O_EXCL, 0600, 0);
    {
        CGameSide game(name, 0);
        EXPECT_FALSE(game.IsValid());
        // A second debugger cannot take the channel over, and leaves the objects alone.
        CRecorder intruder(name, 4096);
        EXPECT_FALSE(intruder.IsValid());
    }
    const int again = shm_open(map.c_str(), O_RDWR, 0);
    EXPECT_GE(again, 0) << "a failed creator removed objects it did not make";
    fchmod(again, 0600);
    close(again);
    {
        CGameSide game(name, 0);
        EXPECT_TRUE(game.IsValid()) << game.Error();
    }
    sem_close(server);
    sem_close(client);
    shm_unlink(map.c_str());
    sem_unlink(("/" + name + "_server").c_str());
    sem_unlink(("/" + name + "_client").c_str());

    for (const char* bad : {"", "a/b", "/Corvane_Debug"}) {
        CRecorder debugger(bad, 4096);
        EXPECT_FALSE(debugger.IsValid()) << bad;
    }
}

}  // namespace
}  // namespace corvane
