// The header of one HTTP answer as the client reads it: the status code and the fields by
// lower-case name. The checks are the client's own and stricter than the transport's: line ends
// must be CR LF, and a body must have a known length or be chunked. Failures are reported by
// the client's error codes (see HttpSocket.h).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace corvane {

struct CResponseHeader {
    int statusCode = 0;
    // Lower-case name to value; a folded line continues the value after one blank, and the
    // values of a repeated name are joined by ", ".
    std::map<std::string, std::string> fields;

    bool Has(const std::string& name) const { return fields.count(name) != 0; }
    // The value, or an empty string when the field is absent.
    const std::string& Get(const std::string& name) const;
};

// Parses a header block from the status line up to and including the empty line. Returns 0, or
// 238 when the status line does not end in CR LF, 258 for a field with an empty name, 272 for a
// field line without CR LF.
int ParseResponseHeader(std::string_view block, CResponseHeader& header);

// Whether the answer's body can be read: 0 when it has none (1xx, 204, 304), a content-length or
// a chunked transfer-encoding; 335 when it has neither field, 326 when the transfer-encoding is
// anything but chunked.
int CheckBodyFraming(const CResponseHeader& header);

}  // namespace corvane
