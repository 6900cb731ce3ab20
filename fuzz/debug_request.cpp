// Requests from debug-server peers, as the HTTP layer hands them over: the input is the method,
// the path, the Host header, the Origin header (absent when the input ends before it) and the
// body, separated by NUL bytes (the body may hold more). The body is also stored as a variable,
// so the dump escapes whatever bytes it holds. Lua is left out: running it is the request's job.
#include "debug/DebugActor.h"
#include "engine/Corvane.h"
#include "platform/headless/Headless.h"
#include "support/FuzzSupport.h"
#include "variables/CorvaneVariables.h"

using namespace corvane;

namespace {

std::string_view TakePart(std::string_view& input, bool& found) {
    const std::size_t end = input.find('\0');
    found = end != std::string_view::npos;
    const std::string_view part = input.substr(0, end);
    input.remove_prefix(found ? end + 1 : input.size());
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CScriptedInputSource source;
    static CInput input(source);
    static CVirtualClock clock;
    static CCorvane engine(input, clock);
    static CDebugActor actor(engine, 8080);

    std::string_view rest = fuzz::AsText(data, size);
    bool found = false;
    CHttpRequest request;
    request.method = TakePart(rest, found);
    request.path = TakePart(rest, found);
    request.host = TakePart(rest, found);
    request.origin = TakePart(rest, found);
    request.hasOrigin = found;
    request.body = rest;
    engine.Variables().Erase("");
    engine.Variables().SetString("t.body", request.body);
    engine.Variables().SetString(request.path, request.host);
    actor.Handle(request);
    actor.OnGet(request.path);
    actor.OnGet("/");
    return 0;
}
