/*
 * Checks that CMimeMultiPart::Build picks a boundary based on the wall-clock second (or the next
 * second, if the clock ticks) that never occurs after "--" in the data, and lays out each part
 * with its header line, blank line and data, followed by the closing boundary.
 */
#include <gtest/gtest.h>

#include "net/MimeMultiPart.h"
#include "variables/HostInfo.h"

namespace corvane {
namespace {

TEST(MimeMultiPart, BoundaryNeverOccursInTheData) {
    // Data that holds the time-based boundary of this second and the next.
    const std::string now = std::to_string(WallClockSeconds());
    const std::string next = std::to_string(WallClockSeconds() + 1);
    // The data embeds "--" followed by the current second, by that second with "-1" appended, and
    // by the next second, so Build has to move past each of these.
    const std::string data = "\r\n--" + now + "\r\n--" + now + "-1--" + next + std::string("\x00\xff", 2);
    CMimeMultiPart form;
    form.Add("Content-Disposition: form-data; name=\"a\"", "plain");
    form.Add("Content-Disposition: form-data; name=\"file\"; filename=\"s.dat\"", data);
    std::string body;
    // Build fills body and returns the boundary it chose.
    const std::string boundary = form.Build(body);

    EXPECT_TRUE(boundary.starts_with(now) || boundary.starts_with(next)) << boundary;
    EXPECT_EQ(data.find("--" + boundary), std::string::npos) << boundary;
    EXPECT_EQ(body,
              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nplain\r\n" +
                  "--" + boundary +
                  "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"s.dat\"\r\n\r\n" +
                  data + "\r\n--" + boundary + "--\r\n");
    EXPECT_EQ(CMimeMultiPart::ContentType(boundary), "multipart/form-data; boundary=" + boundary);
}

}  // namespace
}  // namespace corvane
