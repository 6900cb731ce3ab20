/*
 * Formats log templates and writes finished lines. Write cuts the text to MAX_LINE bytes at a
 * character boundary, indents it by the call depth and converts it to UTF-8. It then hands the
 * line to the file sink by that sink's own level, and to the console or the collected buffer by
 * the debug mode. Configure and SetFileSink only store settings that Write reads on each call.
 */
#include "engine/EngineLog.h"

#include <cstdio>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"

namespace corvane {

void CLogArg::AppendTo(std::string& out) const {
    if (m_isNumber) {
        out += std::to_string(m_number);
    } else {
        out.append(m_text);
    }
}

std::string FormatTemplate(std::string_view format, std::initializer_list<CLogArg> args) {
    std::string out;
    out.reserve(format.size() + 64);
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A percent sign as the last byte has no marker after it, so it is copied as a plain byte.
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        const char marker = format[i + 1];
        if (marker == '%') {
            out += '%';
            ++i;
        } else if (marker == 's' || marker == 'd') {
            // A marker past the last argument is consumed and adds nothing, and extra arguments
            // are ignored. Example: "%s(%d)" with {"a.txt", 12} gives "a.txt(12)".
            if (next != args.end()) (next++)->AppendTo(out);
            ++i;
        } else {
            // Only the percent sign is copied; the byte after it is handled on the next pass, so
            // "%x" stays "%x".
            out += c;
        }
    }
    return out;
}

void CStderrLogSink::Write(int, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

CEngineLog::CEngineLog() : m_console(std::make_shared<CStderrLogSink>()) {}

void CEngineLog::Configure(int mode, int level, int charset) {
    m_mode = mode;
    m_level = level;
    m_charset = charset;
}

void CEngineLog::SetFileSink(std::shared_ptr<ILogSink> sink, int level) {
    m_file = std::move(sink);
    m_fileLevel = level;
}

void CEngineLog::Write(int level, std::string_view text) {
    if (!IsEnabled(level)) return;
    // Cut at the last whole character that fits.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* cut = begin;
    // NextChar steps one character in the script character set, and the loop stops before a
    // character whose end passes MAX_LINE, so a multibyte character is never split. Example: a
    // two-byte character at offsets 10239 and 10240 ends at 10241, which is over 10240, so cut
    // stays at 10239.
    while (cut < end) {
        const char* next = NextChar(cut, end, m_charset);
        if (static_cast<std::size_t>(next - begin) > MAX_LINE) break;
        cut = next;
    }
    // The indent is added after the cut, so a finished line can exceed MAX_LINE by twice the
    // depth.
    std::string line(m_depth * 2, ' ');
    line.append(begin, cut);
    const std::string utf8 =
        m_charset == CHARSET_UTF8
            ? std::move(line)
            : ConvertTextLossy(line, EncodingOfCharset(m_charset), ENCODING::UTF8, "?");
    // The file sink is checked before the mode, so it receives lines even in debug mode 0.
    if (m_file && level <= m_fileLevel) m_file->Write(level, utf8);
    if (m_mode == 0 || level > m_level) return;
    if (m_mode == 1) {
        if (m_console) m_console->Write(level, utf8);
    } else if (m_mode == 2) {
        m_collected += utf8;
        m_collected += '\n';
        if (m_collected.size() > MAX_COLLECTED) {
            // Drop whole lines from the front; a single line is never longer than the cap.
            std::size_t drop = m_collected.size() - MAX_COLLECTED;
            const std::size_t lineEnd = m_collected.find('\n', drop - 1);
            drop = lineEnd == std::string::npos ? m_collected.size() : lineEnd + 1;
            m_collected.erase(0, drop);
        }
    }
}

std::string CEngineLog::TakeCollected() {
    std::string text;
    // The swap leaves the buffer empty and returns its text without copying it.
    text.swap(m_collected);
    return text;
}

}  // namespace corvane
