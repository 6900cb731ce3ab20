// The debug log's file sink: UTF-8 lines appended to a file named on the command line, written
// whatever the game's debug mode says, for lines up to the chosen level (0 always, 1 errors,
// 2 warnings, 3 trace). Lines are flushed as they come, so a log survives a crash.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace corvane {

class CDebugLog {
public:
    static CDebugLog& Instance();
    ~CDebugLog() { Close(); }

    // Starts a new log file; true on failure.
    bool OpenFile(const std::string& path, int level);
    // Closes the file; true when any line could not be written (a full disk, a lost device).
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }
    int Level() const { return m_level; }
    void SetLevel(int level) { m_level = level; }
    void Write(int level, std::string_view line);

private:
    std::FILE* m_file = nullptr;
    int m_level = 0;
    bool m_failed = false;
};

}  // namespace corvane
