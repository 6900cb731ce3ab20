/*
 * Collects form parts and writes them into one multipart body. Add only stores a header and its
 * data. Build picks a boundary that occurs in no part and then frames the parts in order, while
 * ContentType and FieldHeader produce the matching header strings. ReadPartFile loads a whole file
 * for a part and refuses one above a size limit.
 */
#include "net/MimeMultiPart.h"

#include <memory>

#include "storage/OsFiles.h"
#include "variables/HostInfo.h"

namespace corvane {

void CMimeMultiPart::Add(std::string header, std::string data) {
    m_parts.push_back({std::move(header), std::move(data)});
}

std::string CMimeMultiPart::Build(std::string& body) const {
    const std::string seconds = std::to_string(WallClockSeconds());
    std::string boundary = seconds;
    // Data may hold any bytes (a save file, say): a boundary found in it would cut the part short,
    // so it gets a suffix until it occurs nowhere.
    for (int suffix = 1; Occurs("--" + boundary); ++suffix) {
        boundary = seconds + "-" + std::to_string(suffix);
    }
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

bool CMimeMultiPart::Occurs(const std::string& text) const {
    for (const CPart& part : m_parts) {
        if (part.header.find(text) != std::string::npos ||
            part.data.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string CMimeMultiPart::ContentType(const std::string& boundary) {
    return "multipart/form-data; boundary=" + boundary;
}

std::string CMimeMultiPart::FieldHeader(const std::string& name) {
    return "Content-Disposition: form-data; name=\"" + name + "\"";
}

bool CMimeMultiPart::ReadPartFile(const std::string& osPath, std::size_t maxBytes,
                                  std::string& bytes) {
    const std::unique_ptr<IOsReadFile> file = OpenOsFile(osPath);
    if (!file) return true;
    const std::int64_t size = file->Size();
    // A negative size is refused just like a size above maxBytes; a size of exactly maxBytes is
    // accepted.
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) return true;
    bytes.resize(static_cast<std::size_t>(size));
    // A short read also returns true.
    return file->ReadAt(0, bytes.data(), bytes.size()) != bytes.size();
}

}  // namespace corvane
