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
    std::size_t available = static_cast<std::size_t>(end - p);
    return length < available ? length : available;
}

}  // namespace corvane
