/*
 * Table-driven checks of how CUrl splits a text into host, port and path target, and how it
 * rebuilds the request URL. Dot segments are resolved in the path but not in the query. The scheme
 * is lowercased, any scheme other than HTTPS comes back as http, and the port is 0 when none is
 * written. A second test covers texts with no path.
 */
#include <gtest/gtest.h>

#include "net/Url.h"

namespace corvane {
namespace {

TEST(Url, SplitsIntoHostPortAndNormalisedTarget) {
    const struct {
        const char* text;
        const char* host;
        int port;
        const char* target;
        const char* requestUrl;
    } cases[] = {
        {"http://h:8080/a/./b/../c?x=1", "h", 8080, "/a/c?x=1", "http://h:8080/a/c?x=1"},
        {"https://example.org/", "example.org", 0, "/", "https://example.org/"},
        {"HTTPS://h/x", "h", 0, "/x", "https://h/x"},
        // Any other scheme, or none, is fetched as plain HTTP.
        {"ftp://h/x", "h", 0, "/x", "http://h/x"},
        {"h/x/", "h", 0, "/x/", "http://h/x/"},
        {"http://h/a/b/..", "h", 0, "/a/", "http://h/a/"},
        {"http://h/../../x/.", "h", 0, "/x/", "http://h/x/"},
        // The query is kept as it stands, dots and slashes included.
        {"http://h/a/../b?p=/../q", "h", 0, "/b?p=/../q", "http://h/b?p=/../q"},
        // Shift_JIS text in the path stays intact.
        {"http://h/\x95\x5c/\x83\x41?q=\x82\xa0", "h", 0, "/\x95\x5c/\x83\x41?q=\x82\xa0",
         "http://h/\x95\x5c/\x83\x41?q=\x82\xa0"},
        {"http://h:99999/x", "h", 99999, "/x", "http://h:99999/x"},
    };
    // Each expectation streams the input text, so a failing case names itself.
    for (const auto& c : cases) {
        const CUrl url(c.text);
        EXPECT_EQ(url.Host(), c.host) << c.text;
        EXPECT_EQ(url.Port(), c.port) << c.text;
        EXPECT_EQ(url.Target(), c.target) << c.text;
        EXPECT_EQ(url.RequestUrl(), c.requestUrl) << c.text;
    }
}

TEST(Url, WithoutPathCannotBeFetched) {
    // A host with no path, even with a port and a query, an empty text, and an empty host each
    // give an unfetchable URL with an empty request URL.
    for (const char* text : {"http://h", "http://h:80?x=1", "", "http:///x"}) {
        const CUrl url(text);
        EXPECT_FALSE(url.IsFetchable()) << text;
        EXPECT_EQ(url.RequestUrl(), "") << text;
    }
}

}  // namespace
}  // namespace corvane
