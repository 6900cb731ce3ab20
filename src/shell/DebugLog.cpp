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

void CDebugLog::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

void CDebugLog::Write(int level, std::string_view line) {
    if (!m_file || level > m_level) return;
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
}

}  // namespace corvane
