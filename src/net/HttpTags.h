// The HTTP state of the engine and the tags that use it: `httpget` and `httppost` start one
// request while the game keeps running (the engine waits in the status Http and polls it each
// frame), store the status code and body, or a negative code and an error text, in the variables
// the tag names and then run the tag's completion action; `unison` keeps a file of the save
// folder in step with a server (see SaveSync.h). One request runs at a time. A wait ended through
// "s.http.cancel" closes the request: its result is never stored and the next tag sends its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/Corvane.h"
#include "net/HttpSocket.h"
#include "net/HttpTransport.h"

namespace corvane {

class CCorvaneHttp : public IHttp {
public:
    // `engine` must outlive this object.
    CCorvaneHttp(CCorvane& engine, std::shared_ptr<IHttpTransport> transport);

    // IHttp: true once no request runs any more; a finished request stores its result and runs
    // its completion action, and the wait ends at the next poll.
    bool Poll() override;
    void Cancel() override;

    // The handler of `httpget` (post false) and `httppost`.
    void Start(const CScriptBlock& block, bool post);
    // The handler of `unison`.
    void Unison(const CScriptBlock& block);

    // Tests shorten the time limit of each of unison's requests.
    void SetUnisonTimeout(std::uint32_t ms) { m_unisonTimeoutMs = ms; }

private:
    // The tag's extra headers: header_keyN with header_valueN while both are present.
    static std::map<std::string, std::string> CollectHeaders(const CScriptBlock& block);
    // Builds the form of httppost into `body`; returns its content type. `failed` is set when a
    // field name holds a line break.
    std::string BuildForm(const CScriptBlock& block, std::string& body, bool& failed);
    // Stores the finished socket's result and runs the completion action.
    void Finish();
    void Deliver(int code, const std::string& text);
    // A failure result: -1, -2 or -3 by `stage`, and its text with the code and error number.
    void DeliverFailure(CHttpSocket::STAGE stage, int code, int socketError,
                        const std::string& detail);
    std::string ScriptText(const char* utf8) const;

    CCorvane& m_engine;
    std::shared_ptr<IHttpTransport> m_transport;
    std::unique_ptr<CHttpSocket> m_socket;
    // The tag that started the request, and the script it is in.
    CScriptBlock m_tag;
    std::string m_file;
    std::uint32_t m_unisonTimeoutMs;
};

// Makes the HTTP state over `transport` the engine's and registers `httpget`, `httppost` and
// `unison`.
std::shared_ptr<CCorvaneHttp> InstallHttp(CCorvane& engine,
                                          std::shared_ptr<IHttpTransport> transport);

}  // namespace corvane
