#include "encoding/Charset.h"

namespace corvane {

int TrailingBytes(unsigned char byte, int charset) {
    switch (charset) {
        case CHARSET_SJIS:
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC) ? 1 : 0;
        case CHARSET_EUCJP:
            return (byte >= 0xA1 && byte <= 0xF4) || byte == 0x8E ? 1 : 0;
        case CHARSET_UTF8:
            if (byte >= 0xF8) return 0;
            if (byte >= 0xF0) return 3;
            if (byte >= 0xE0) return 2;
            if (byte >= 0xC0) return 1;
            return 0;
        default:
            return 0;
    }
}

std::size_t CharLength(const char* p, const char* end, int charset) {
    if (p >= end) return 0;
    std::size_t length = 1 + TrailingBytes(static_cast<unsigned char>(*p), charset);
    const std::size_t available = static_cast<std::size_t>(end - p);
    if (length > available) length = available;
    if (charset == CHARSET_UTF8) {
        // A stray byte (Latin-1 text in a UTF-8 file) must not swallow the quote or bracket
        // after it: a lead byte without its continuation bytes stands alone.
        for (std::size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
        }
    }
    return length;
}

}  // namespace corvane
