// A multipart/form-data body: parts in the order they are added, each a header line and its
// bytes. The boundary is the wall clock's seconds as decimal text, with a suffix ("-1", "-2" ...)
// when that text follows "--" anywhere in the parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

class CMimeMultiPart {
public:
    // `header` is one header line without its line end, for example
    // `Content-Disposition: form-data; name="key"`.
    void Add(std::string header, std::string data);
    bool IsEmpty() const { return m_parts.empty(); }

    // Writes the body into `body` and returns its boundary: for each part "--" boundary CR LF,
    // the header line, CR LF CR LF, the data, CR LF; then "--" boundary "--" CR LF.
    std::string Build(std::string& body) const;
    // The Content-Type value of a body built with `boundary`.
    static std::string ContentType(const std::string& boundary);
    // The header line of the form field `name`.
    static std::string FieldHeader(const std::string& name);
    // The bytes of the file at `osPath`, to send as a part; true when it cannot be read or holds
    // more than `maxBytes`.
    static bool ReadPartFile(const std::string& osPath, std::size_t maxBytes, std::string& bytes);

private:
    bool Occurs(const std::string& text) const;

    struct CPart {
        std::string header;
        std::string data;
    };
    std::vector<CPart> m_parts;
};

}  // namespace corvane
