/*
 * Tests for the engine log: FormatTemplate substitution, filtering by level with depth indentation
 * on a console sink and a separate file sink, cutting long lines at a character boundary before
 * conversion to UTF-8, and the bounded text the log collects. Each test builds its own CEngineLog
 * and reads what reached a CLines sink.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "encoding/Charset.h"
#include "engine/EngineLog.h"

namespace corvane {
namespace {

// A sink that keeps each line it receives in order and ignores the level argument.
class CLines : public ILogSink {
public:
    std::vector<std::string> lines;
    void Write(int, std::string_view line) override { lines.emplace_back(line); }
};

// Arguments are inserted as plain text, so the percent signs inside "a%s%n" and "%d%%" are never
// read as specifiers. The integer 12 prints through %s. In the template, "%%" becomes "%", and
// unknown or trailing specifiers pass through unchanged.
TEST(EngineLog, TemplatesNeverReadArgumentsAsFormats) {
    const struct {
        const char* format;
        std::string expected;
    } cases[] = {
        {"%s(%d): [%s]", "a%s%n(12): [%d%%]"},
        {"100%% %s", "100% a%s%n"},
        {"%s %s %s", "a%s%n 12 %d%%"},
        {"%s %s %s %s", "a%s%n 12 %d%% "},  // a missing argument is empty
        {"%x and %", "%x and %"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTemplate(c.format, {"a%s%n", 12, "%d%%"}), c.expected) << c.format;
    }
}

TEST(EngineLog, LevelsIndentationAndTheFileSinkOfItsOwn) {
    CEngineLog log;
    auto console = std::make_shared<CLines>();
    auto file = std::make_shared<CLines>();
    log.SetConsole(console);
    // With a level limit of 2, the level-2 line passes and the level-3 line is dropped. A depth of
    // 2 prefixes four spaces, two per step of depth.
    log.Configure(1, 2, CHARSET_UTF8);
    log.SetDepth(2);
    log.Write(2, "warning");
    log.Write(3, "trace");
    EXPECT_EQ(console->lines, std::vector<std::string>{"    warning"});

    log.Configure(0, 3, CHARSET_UTF8);
    // The file sink has its own level, 3 here, so it takes the trace line that the console never
    // gets.
    log.SetFileSink(file, 3);
    log.SetDepth(0);
    log.Write(3, "trace");
    EXPECT_EQ(file->lines, std::vector<std::string>{"trace"});
    EXPECT_EQ(console->lines.size(), 1u) << "debug mode 0 keeps the console quiet";
}

TEST(EngineLog, LongLinesAreCutAtACharacterBoundary) {
    const struct {
        const char* name;
        int charset;
        std::string unit;      // one character
        std::string unitUtf8;  // the same character as the sink gets it
    } cases[] = {
        {"utf-8", CHARSET_UTF8, "\xE3\x81\x82", "\xE3\x81\x82"},
        {"shift_jis", CHARSET_SJIS, "\x82\xA0", "\xE3\x81\x82"},
    };
    for (const auto& c : cases) {
        CEngineLog log;
        auto console = std::make_shared<CLines>();
        log.SetConsole(console);
        log.Configure(1, 3, c.charset);
        std::string text = "x";  // shifts the characters off the cut position
        while (text.size() < CEngineLog::MAX_LINE + 10) text += c.unit;
        log.Write(1, text);
        ASSERT_EQ(console->lines.size(), 1u) << c.name;
        // The leading "x" uses one byte, so the cut keeps it plus as many whole units as fit in
        // the other MAX_LINE - 1 bytes. For example, 999 bytes hold 333 three-byte units. The
        // count is taken in the source charset's bytes, and the line is converted to UTF-8 only
        // after the cut.
        const std::size_t whole = (CEngineLog::MAX_LINE - 1) / c.unit.size();
        std::string expected = "x";
        for (std::size_t i = 0; i < whole; ++i) expected += c.unitUtf8;
        EXPECT_EQ(console->lines[0], expected) << c.name;
    }
}

TEST(EngineLog, CollectedTextKeepsTheLastMebibyteInWholeLines) {
    CEngineLog log;
    log.Configure(2, 3, CHARSET_UTF8);
    const std::string line(999, 'a');
    // Each line is 1000 characters plus a newline, 1001 bytes in all, so 1100 lines add up to
    // 1,101,100 bytes, more than MAX_COLLECTED.
    for (int i = 0; i < 1100; ++i) log.Write(1, line + std::to_string(i % 10));
    EXPECT_LE(log.Collected().size(), CEngineLog::MAX_COLLECTED);
    EXPECT_GT(log.Collected().size(), CEngineLog::MAX_COLLECTED - 1001);
    EXPECT_EQ(log.Collected().size() % 1001, 0u) << "only whole lines are dropped";
    // The last line written ends in 1099 % 10, which is 9.
    EXPECT_EQ(log.Collected().substr(log.Collected().size() - 2), "9\n");
    // TakeCollected returns the text and leaves the collected buffer empty.
    EXPECT_EQ(log.TakeCollected().size() % 1001, 0u);
    EXPECT_TRUE(log.Collected().empty());
}

}  // namespace
}  // namespace corvane
