#include "net/MimeMultiPart.h"

#include "variables/HostInfo.h"

namespace corvane {

void CMimeMultiPart::Add(std::string header, std::string data) {
    m_parts.push_back({std::move(header), std::move(data)});
}

std::string CMimeMultiPart::Build(std::string& body) const {
    const std::string boundary = std::to_string(WallClockSeconds());
    body.clear();
    for (const CPart& part : m_parts) {
        body += "--" + boundary + "\r\n";
        body += part.header;
        body += "\r\n\r\n";
        body += part.data;
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return boundary;
}

std::string CMimeMultiPart::ContentType(const std::string& boundary) {
    return "multipart/form-data; boundary=" + boundary;
}

}  // namespace corvane
