/*
 * Mutates two sample HTTP response header blocks at random, using only bytes that matter to header
 * syntax, and feeds each result to the header parser, the body framing check and the URL class.
 * Each of the 20000 rounds applies one to six edits, each a replace, an insert or an erase. The
 * parser may return only success or one of three refusal codes. A successful parse must leave
 * every field name non-empty and free of upper-case ASCII. The Location value then becomes a URL
 * whose fetchability must match having a non-empty request URL.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/ResponseHeader.h"
#include "net/Url.h"

namespace corvane {
namespace {

// The samples hold a tab-folded continuation line, an empty field value and a repeated name, so
// the edits reach those paths in the parser.
const char* const HEADERS[] = {
    "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nX-Long: a\r\n\tb\r\n\r\n",
    "HTTP/1.1 302 Found\r\nLocation: /x\r\nTransfer-Encoding: chunked\r\nA:\r\nA: 2\r\n\r\n",
};
// The trailing NUL of this array is left out of the draw by taking sizeof minus one.
const char SYNTAX_BYTES[] = "\r\n\t :/?.HTP0123456789\x81\xff";

// The client's own reading of answers (header blocks, and the URLs scripts build from them)
// must end on any bytes and keep what it promises: lower-case, non-empty field names.
TEST(NetFuzz, MutatedHeadersAndUrlsNeverBreakTheReaders) {
    // A fixed seed makes every round, including a failing one, repeat exactly on the next run.
    std::mt19937 random(20260);
    const auto pick = [&random](std::size_t n) {
        // The edit loop stops once the text is empty, so pick never gets zero and the range 0..n-1
        // stays valid.
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text = HEADERS[pick(std::size(HEADERS))];
        for (std::size_t edits = 1 + pick(6); edits > 0 && !text.empty(); --edits) {
            const std::size_t at = pick(text.size());
            const char byte = SYNTAX_BYTES[pick(sizeof SYNTAX_BYTES - 1)];
            switch (pick(3)) {
                case 0:
                    text[at] = byte;
                    break;
                case 1:
                    text.insert(at, 1, byte);
                    break;
                default:
                    // std::string::erase clamps the count to the end, so erasing up to three bytes
                    // from the last position is fine.
                    text.erase(at, 1 + pick(3));
                    break;
            }
        }
        CResponseHeader header;
        const int code = ParseResponseHeader(text, header);
        // These are the same refusal codes the ResponseHeader tests pair with malformed lines; any
        // other value, or a crash, fails the round.
        ASSERT_TRUE(code == 0 || code == 238 || code == 258 || code == 272) << code;
        if (code != 0) continue;
        for (const auto& [name, value] : header.fields) {
            ASSERT_FALSE(name.empty());
            for (char c : name) ASSERT_FALSE(c >= 'A' && c <= 'Z') << name;
        }
        const int framing = CheckBodyFraming(header);
        ASSERT_TRUE(framing == 0 || framing == 326 || framing == 335);
        // The fixed scheme and host in front turn the Location value into the path part of the
        // URL.
        const CUrl url("http://h" + header.Get("location"));
        ASSERT_EQ(url.IsFetchable(), !url.RequestUrl().empty());
    }
}

}  // namespace
}  // namespace corvane
