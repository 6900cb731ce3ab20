/*
 * Parses the header block of one HTTP answer and checks how its body is framed.
 * ParseResponseHeader walks the block line by line with TakeLine and reads the status code from
 * the first line. It then lower-cases each field name, trims each value, and folds continuation
 * lines and repeated names into one value. CheckBodyFraming needs only the parsed status code and
 * fields. Each failure returns one of the numbered constants instead of throwing.
 */
#include "net/ResponseHeader.h"

namespace corvane {
namespace {

constexpr int BAD_STATUS_LINE = 238;
constexpr int EMPTY_NAME = 258;
constexpr int BAD_LINE_END = 272;
constexpr int NO_LENGTH = 335;
constexpr int NOT_CHUNKED = 326;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string ToLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The next line of `rest` without its CR LF, or true when it does not end in CR LF.
bool TakeLine(std::string_view& rest, std::string_view& line) {
    const std::size_t end = rest.find('\n');
    // end == 0 is a bare LF at the start with no CR before it; a block with no LF at all also
    // fails.
    if (end == std::string_view::npos || end == 0 || rest[end - 1] != '\r') return true;
    line = rest.substr(0, end - 1);
    rest.remove_prefix(end + 1);
    return false;
}

int StatusCodeOf(std::string_view statusLine) {
    const std::size_t blank = statusLine.find(' ');
    if (blank == std::string_view::npos) return 0;
    int code = 0;
    // Reads at most nine digits after the first blank, so the int cannot overflow. "HTTP/1.1 200
    // OK" gives 200, and a line with no digits there gives 0 rather than an error.
    for (std::size_t i = blank + 1; i < statusLine.size() && i < blank + 10; ++i) {
        if (statusLine[i] < '0' || statusLine[i] > '9') break;
        code = code * 10 + (statusLine[i] - '0');
    }
    return code;
}

}  // namespace

const std::string& CResponseHeader::Get(const std::string& name) const {
    static const std::string empty;
    const auto it = fields.find(name);
    return it == fields.end() ? empty : it->second;
}

int ParseResponseHeader(std::string_view block, CResponseHeader& header) {
    header = CResponseHeader{};
    std::string_view line;
    // Only a missing CR LF rejects the status line; its content is not checked.
    if (TakeLine(block, line)) return BAD_STATUS_LINE;
    header.statusCode = StatusCodeOf(line);
    // Points at the value the last field line went into, so a folded line can continue it; a
    // folded line before any field is ignored.
    std::string* previous = nullptr;
    for (;;) {
        if (TakeLine(block, line)) return BAD_LINE_END;
        if (line.empty()) return 0;
        if (IsBlank(line.front())) {
            if (previous != nullptr) {
                const std::string_view more = TrimBlanks(line);
                // An empty value takes the folded text without a leading blank, and a continuation
                // of blanks only adds nothing.
                if (!more.empty()) *previous += previous->empty() ? "" : " ";
                *previous += more;
            }
            continue;
        }
        const std::size_t colon = line.find(':');
        // A line without a colon keeps its whole text as the name and gets an empty value.
        const std::string name = ToLower(line.substr(0, colon));
        if (name.empty()) return EMPTY_NAME;
        const std::string_view value = colon == std::string_view::npos
                                           ? std::string_view{}
                                           : TrimBlanks(line.substr(colon + 1));
        // For example, "Set-Cookie: a" followed by "set-cookie: b" gives one field "set-cookie"
        // with the value "a, b".
        const auto [it, added] = header.fields.try_emplace(name, value);
        if (!added) {
            it->second += ", ";
            it->second += value;
        }
        previous = &it->second;
    }
}

int CheckBodyFraming(const CResponseHeader& header) {
    const int status = header.statusCode;
    // These statuses carry no body, so they need no framing field.
    if ((status >= 100 && status < 200) || status == 204 || status == 304) return 0;
    if (header.Has("content-length")) return 0;
    if (!header.Has("transfer-encoding")) return NO_LENGTH;
    // Only the value chunked passes, in any letter case; "gzip, chunked" gives 326.
    return ToLower(header.Get("transfer-encoding")) == "chunked" ? 0 : NOT_CHUNKED;
}

}  // namespace corvane
