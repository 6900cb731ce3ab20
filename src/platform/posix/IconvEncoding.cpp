// Character-encoding conversion through glibc's iconv.
#include <iconv.h>

#include <cerrno>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"

namespace corvane {
namespace {

// Names as glibc iconv spells them; an encoding outside the switch falls back to UTF-8.
const char* IconvName(ENCODING encoding) {
    switch (encoding) {
        case ENCODING::SJIS: return "CP932";
        case ENCODING::EUCJP: return "EUC-JP-MS";
        case ENCODING::JIS: return "ISO-2022-JP";
        case ENCODING::UTF8: return "UTF-8";
        case ENCODING::UTF16LE: return "UTF-16LE";
    }
    return "UTF-8";
}

// Bytes of the source character at `p` that a lossy conversion skips when it cannot convert.
std::size_t SourceCharLength(const char* p, const char* end, ENCODING from) {
    switch (from) {
        case ENCODING::SJIS: return CharLength(p, end, CHARSET_SJIS);
        case ENCODING::EUCJP: return CharLength(p, end, CHARSET_EUCJP);
        case ENCODING::UTF8: return CharLength(p, end, CHARSET_UTF8);
        // UTF-16LE units are two bytes, a lone trailing byte is skipped alone, and JIS steps one
        // byte at a time.
        case ENCODING::UTF16LE: return end - p >= 2 ? 2 : 1;
        case ENCODING::JIS: return 1;
    }
    return 1;
}

class CIconv {
public:
    // iconv_open takes the target before the source, hence the order.
    CIconv(ENCODING from, ENCODING to) : m_handle(iconv_open(IconvName(to), IconvName(from))) {}
    ~CIconv() {
        if (valid()) iconv_close(m_handle);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    // iconv_open signals failure with (iconv_t)-1, not null.
    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of [in, end) as possible, appending to `out`; advances `in`.
    // Returns 0 when everything converted, else the errno that stopped it.
    int Run(const char*& in, const char* end, std::string& out) {
        char buffer[4096];
        while (true) {
            char* input = const_cast<char*>(in);
            std::size_t inputLeft = static_cast<std::size_t>(end - in);
            char* output = buffer;
            std::size_t outputLeft = sizeof buffer;
            // With no input left, a call with null input emits any pending shift sequence; this
            // also covers empty text.
            std::size_t result = inputLeft == 0
                ? iconv(m_handle, nullptr, nullptr, &output, &outputLeft)
                : iconv(m_handle, &input, &inputLeft, &output, &outputLeft);
            // errno is read at once, before append can change it.
            int error = result == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(buffer, output);
            in = input;
            // E2BIG only means the 4096-byte buffer filled; its bytes are already appended and
            // `in` advanced, so the loop resumes where it stopped.
            if (error == E2BIG) continue;
            // Other errors, such as an invalid or truncated sequence, return with `in` at the byte
            // that could not be converted.
            if (error != 0) return error;
            if (inputLeft == 0) {
                // Flush the shift state (JIS ends in ASCII mode).
                output = buffer;
                outputLeft = sizeof buffer;
                iconv(m_handle, nullptr, nullptr, &output, &outputLeft);
                out.append(buffer, output);
                return 0;
            }
        }
    }

private:
    iconv_t m_handle;
};

}  // namespace

// Any charset other than CHARSET_EUCJP and CHARSET_UTF8 maps to SJIS.
ENCODING EncodingOfCharset(int charset) {
    switch (charset) {
        case CHARSET_EUCJP: return ENCODING::EUCJP;
        case CHARSET_UTF8: return ENCODING::UTF8;
        default: return ENCODING::SJIS;
    }
}

// Returns true on failure with `out` emptied, so a partial result is never handed back.
bool ConvertText(std::string_view text, ENCODING from, ENCODING to, std::string& out) {
    out.clear();
    CIconv converter(from, to);
    if (!converter.valid()) return true;
    const char* in = text.data();
    if (converter.Run(in, text.data() + text.size(), out) != 0) {
        out.clear();
        return true;
    }
    return false;
}

std::string ConvertTextLossy(std::string_view text, ENCODING from, ENCODING to,
                             std::string_view replacement) {
    std::string out;
    CIconv converter(from, to);
    if (!converter.valid()) return out;
    const char* in = text.data();
    const char* end = text.data() + text.size();
    // Each failure appends the replacement and skips one source character, then conversion
    // resumes; at the end of the input Run flushes and returns 0.
    while (converter.Run(in, end, out) != 0) {
        out.append(replacement);
        in += SourceCharLength(in, end, from);
    }
    return out;
}

}  // namespace corvane
