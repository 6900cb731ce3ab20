// The engine's debug log. A line is written when its level is at most the configured level
// (0 always, 1 errors, 2 warnings, 3 trace of every tag), indented by two spaces per call-stack
// entry, cut to MAX_LINE bytes at a character boundary. Lines are built from templates whose
// markers are filled with arguments, so script text is never read as a format. Debug mode 1
// writes each line to the console sink, debug mode 2 collects them for the debugger channel (at
// most the last MAX_COLLECTED bytes); an extra file sink has its own level and writes whatever
// the debug mode says. Sinks receive UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

// One argument of a log template: text for %s, a number for %d (either fills either marker).
class CLogArg {
public:
    CLogArg(std::string_view text) : m_text(text) {}
    CLogArg(const char* text) : m_text(text) {}
    CLogArg(const std::string& text) : m_text(text) {}
    CLogArg(std::int64_t number) : m_number(number), m_isNumber(true) {}
    CLogArg(int number) : m_number(number), m_isNumber(true) {}
    void AppendTo(std::string& out) const;

private:
    std::string_view m_text;
    std::int64_t m_number = 0;
    bool m_isNumber = false;
};

// Fills the %s and %d markers of `format` with `args` in order (a missing argument is empty);
// "%%" is a percent sign and any other byte stands as it is.
std::string FormatTemplate(std::string_view format, std::initializer_list<CLogArg> args);

// Where finished lines go: one UTF-8 line without its line feed.
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void Write(int level, std::string_view line) = 0;
};

// Writes lines to standard error.
class CStderrLogSink : public ILogSink {
public:
    void Write(int level, std::string_view line) override;
};

class CEngineLog {
public:
    static constexpr std::size_t MAX_LINE = 10240;
    static constexpr std::size_t MAX_COLLECTED = 1 << 20;

    CEngineLog();

    // Debug mode (0 off, 1 console, 2 collect), debug level and the script character set that
    // lines are in before they are converted to UTF-8.
    void Configure(int mode, int level, int charset);
    int Mode() const { return m_mode; }
    int Level() const { return m_level; }
    void SetConsole(std::shared_ptr<ILogSink> console) { m_console = std::move(console); }
    // An additional sink written at its own level whatever the debug mode; null removes it.
    void SetFileSink(std::shared_ptr<ILogSink> sink, int level);
    void SetDepth(std::size_t depth) { m_depth = depth; }

    // Whether a line of `level` goes anywhere; callers skip building costly lines otherwise.
    bool IsEnabled(int level) const {
        return (m_mode != 0 && level <= m_level) || (m_file && level <= m_fileLevel);
    }
    // Writes `text` (script character set) as one line.
    void Write(int level, std::string_view text);
    void Format(int level, std::string_view format, std::initializer_list<CLogArg> args) {
        if (IsEnabled(level)) Write(level, FormatTemplate(format, args));
    }

    // The collected text of debug mode 2, emptied by the call.
    std::string TakeCollected();
    const std::string& Collected() const { return m_collected; }

private:
    int m_mode = 0;
    int m_level = 0;
    int m_charset = 0;
    std::size_t m_depth = 0;
    std::shared_ptr<ILogSink> m_console;
    std::shared_ptr<ILogSink> m_file;
    int m_fileLevel = 0;
    std::string m_collected;
};

}  // namespace corvane
