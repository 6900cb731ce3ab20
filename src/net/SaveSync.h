// Keeps one file of the save folder in step with a copy on a server. The server is asked for the
// time of its copy (mode=info); a newer server copy is downloaded over the local file
// (mode=down), a newer local file is uploaded (mode=up, a multipart POST), equal times move
// nothing. File times follow LocalStandardSeconds. Each request waits for its answer, holding the
// caller, at most the time limit. A download replaces the local file only once the whole file
// has arrived with status 200; any failure leaves it byte for byte as it was.
//
// The server answers mode=info with "OK,<seconds>" or "NG,<message>", mode=down with the file's
// bytes, mode=up with "OK" or "NG,<message>". Query values are percent-encoded; the name sent
// is the file's base name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/HttpTransport.h"

namespace corvane {

struct CUnisonRequest {
    // Relative to the save folder, in the script character set.
    std::string file;
    // The endpoint's URL without a query.
    std::string server;
    std::string appname;
    std::string id;
    std::string pass;
};

class CSaveSync {
public:
    static constexpr std::uint32_t DEFAULT_TIMEOUT_MS = 30000;
    enum OUTCOME { OUTCOME_FAILED, OUTCOME_UNCHANGED, OUTCOME_DOWNLOADED, OUTCOME_UPLOADED };

    // `saveFolder` is the save folder's OS path; `charset` the script character set, which
    // file names and messages are in.
    CSaveSync(std::shared_ptr<IHttpTransport> transport, std::string saveFolder, int charset,
              std::uint32_t timeoutMs = DEFAULT_TIMEOUT_MS);

    // Runs the sync; on OUTCOME_FAILED `message` says why (the server's own words after NG).
    OUTCOME Run(const CUnisonRequest& request, std::string& message);

private:
    OUTCOME Download(const CUnisonRequest& request, const std::string& query,
                     const std::string& osPath, std::string& message);
    OUTCOME Upload(const CUnisonRequest& request, const std::string& baseName,
                   const std::string& osPath, std::int64_t localTime, std::string& message);
    OUTCOME Fail(const char* utf8, std::string& message) const;

    std::shared_ptr<IHttpTransport> m_transport;
    std::string m_saveFolder;
    int m_charset;
    std::uint32_t m_timeoutMs;
};

}  // namespace corvane
