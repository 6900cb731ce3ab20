/*
 * Unit tests of ParseResponseHeader and CheckBodyFraming. They cover how fields are read and
 * joined, which malformed lines give which refusal code, and which headers let a body be framed.
 */
#include <gtest/gtest.h>

#include "net/ResponseHeader.h"

namespace corvane {
namespace {

TEST(ResponseHeader, ReadsStatusAndFields) {
    CResponseHeader header;
    // A field with no space after the colon, a value continued on tab- and space-led lines, and
    // one name repeated in two cases test how fields are read.
    ASSERT_EQ(ParseResponseHeader("HTTP/1.1 404 Not Found\r\n"
                                  "Content-Type:text/plain\r\n"
                                  "X-Long: first\r\n"
                                  "\tsecond\r\n"
                                  "  third \r\n"
                                  "X-Twice: a\r\n"
                                  "x-twice: b\r\n"
                                  "Content-Length: 0\r\n"
                                  "\r\n",
                                  header),
              0);
    EXPECT_EQ(header.statusCode, 404);
    EXPECT_EQ(header.Get("content-type"), "text/plain");
    // Continuation lines are joined with single spaces and trimmed, so the three pieces read as
    // "first second third".
    EXPECT_EQ(header.Get("x-long"), "first second third");
    // Names are stored lower-case, so X-Twice and x-twice merge, with their values joined by ", ".
    EXPECT_EQ(header.Get("x-twice"), "a, b");
    EXPECT_FALSE(header.Has("content-encoding"));
}

TEST(ResponseHeader, RefusesMalformedLines) {
    // 238 goes with a status line that lacks its CR LF, 258 with an empty field name, and 272 with
    // a field line lacking CR or a block with no final blank line.
    const struct {
        const char* block;
        int code;
    } cases[] = {
        {"HTTP/1.1 200 OK\n\r\n", 238},
        {"HTTP/1.1 200 OK", 238},
        {"HTTP/1.1 200 OK\r\n: empty\r\n\r\n", 258},
        {"HTTP/1.1 200 OK\r\nA: b\n\r\n", 272},
        {"HTTP/1.1 200 OK\r\nA: b\r\n", 272},
    };
    for (const auto& c : cases) {
        CResponseHeader header;
        EXPECT_EQ(ParseResponseHeader(c.block, header), c.code) << c.block;
    }
}

// Content-Length or chunked transfer coding (matched regardless of case) frames a body, and 204
// and 304 need neither. A missing length gives 335 and any other transfer coding gives 326, though
// both blocks parse.
TEST(ResponseHeader, BodyNeedsLengthOrChunks) {
    const struct {
        const char* block;
        int code;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n", 0},
        {"HTTP/1.1 204 No Content\r\n\r\n", 0},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\n\r\n", 335},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", 326},
    };
    for (const auto& c : cases) {
        CResponseHeader header;
        ASSERT_EQ(ParseResponseHeader(c.block, header), 0) << c.block;
        EXPECT_EQ(CheckBodyFraming(header), c.code) << c.block;
    }
}

}  // namespace
}  // namespace corvane
