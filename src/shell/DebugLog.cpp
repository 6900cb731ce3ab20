/*
 * Holds one process-wide log file: OpenFile replaces any earlier file, Write appends lines at or
 * below the level, and Close reports whether any write failed since the file was opened.
 */
#include "shell/DebugLog.h"

namespace corvane {

CDebugLog& CDebugLog::Instance() {
    static CDebugLog log;
    return log;
}

bool CDebugLog::OpenFile(const std::string& path, int level) {
    Close();
    m_file = std::fopen(path.c_str(), "wb");
    m_level = level;
    return m_file == nullptr;
}

bool CDebugLog::Close() {
    bool failed = m_failed;
    if (m_file) failed |= std::fclose(m_file) != 0;
    m_file = nullptr;
    // Cleared so the next file starts without earlier failures.
    m_failed = false;
    return failed;
}

void CDebugLog::Write(int level, std::string_view line) {
    if (!m_file || level > m_level) return;
    const bool written = std::fwrite(line.data(), 1, line.size(), m_file) == line.size() &&
                         std::fputc('\n', m_file) != EOF && std::fflush(m_file) == 0;
    m_failed |= !written;
}

}  // namespace corvane
