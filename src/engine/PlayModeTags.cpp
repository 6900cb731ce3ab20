// The tags that configure the reader's play modes (automode, skip, hide, the right-click script,
// already-read tracking) and `exec`, which asks for a mode or a request as if the player had
// pressed its key. A flag parameter is off only for the exact text "0".
#include "engine/Corvane.h"

namespace corvane {
namespace {

bool IsOn(const std::string& value) {
    return value != "0";
}

// "a,b,c" as its parts, empty parts left out.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

void TagAutomode(CCorvane& engine, const CScriptBlock& block, bool) {
    CCorvane::CPlayModeSettings& settings = engine.Settings();
    engine.Services().messages->SetAutomodeIndicator(block.GetParam("layer"));
    if (block.HasParam("stopbyclick"))
        settings.automodeClickStops = IsOn(block.GetParam("stopbyclick"));
    if (block.HasParam("stopbystop"))
        settings.stopEndsAutomode = IsOn(block.GetParam("stopbystop"));
    if (block.HasParam("syncse"))
        settings.automodeSyncChannels = SplitNames(block.GetParam("syncse"));
    engine.SetAutomodeAllowed(IsOn(block.GetParam("allow")));
}

void TagSkip(CCorvane& engine, const CScriptBlock& block, bool) {
    engine.SetSkipAllowed(IsOn(block.GetParam("allow")));
    if (block.HasParam("unread")) engine.Settings().skipUnread = IsOn(block.GetParam("unread"));
}

void TagHide(CCorvane& engine, const CScriptBlock& block, bool) {
    CCorvane::CPlayModeSettings& settings = engine.Settings();
    settings.hideEnabled = IsOn(block.GetParam("allow"));
    if (block.HasParam("window")) {
        const std::vector<std::string> names = SplitNames(block.GetParam("window"));
        settings.hideLayers = std::set<std::string>(names.begin(), names.end());
    }
}

void TagRightClick(CCorvane& engine, const CScriptBlock& block, bool) {
    CCorvane::CPlayModeSettings& settings = engine.Settings();
    settings.rightClickEnabled = IsOn(block.GetParam("allow"));
    if (block.HasParam("file")) settings.rightClickScript = block.GetParam("file");
}

void TagAlreadyRead(CCorvane& engine, const CScriptBlock& block, bool) {
    engine.Settings().alreadyReadTracking = IsOn(block.GetParam("mode"));
}

// A request is served by the frame step at the next click wait or stop: the engine waits until
// the next frame, so that the script reaches one.
void Request(CCorvane& engine, void (CCorvane::*request)()) {
    (engine.*request)();
    engine.SetStatus(CCorvane::Waiting);
    CCorvane::CCaret& caret = engine.Caret();
    caret.hasWaitUntil = true;
    caret.waitUntil = engine.Now();
}

void TagExec(CCorvane& engine, const CScriptBlock& block, bool) {
    const std::string& command = block.GetParam("command");
    if (command == "rclick") {
        Request(engine, &CCorvane::RequestRightClick);
    } else if (command == "hide") {
        Request(engine, &CCorvane::RequestHide);
    } else if (command == "backlog") {
        Request(engine, &CCorvane::RequestBacklog);
    } else if (command == "automode") {
        engine.SetAutomode(true, true);
    } else if (command == "skip") {
        engine.SetCommandSkip(!engine.IsCommandSkip(), true);
    } else if (command == "fullscreen" && !engine.UsesSoftwareRenderer()) {
        engine.Services().window->ToggleFullscreen();
    }
}

// The parameters each tag reads (engine/TagParameters.h).
const CTagParameterRow PLAY_MODE_TAG_PARAMETERS[] = {
    {"automode", "allow layer stopbyclick stopbystop syncse"},
    {"skip", "allow unread"},
    {"hide", "allow window"},
    {"rclick", "allow file:script"},
    {"alreadyread", "mode"},
    {"exec", "command"},
};

}  // namespace

void RegisterPlayModeTags(CCorvane& engine) {
    engine.RegisterTag("automode", TagAutomode);
    engine.RegisterTag("skip", TagSkip);
    engine.RegisterTag("hide", TagHide);
    engine.RegisterTag("rclick", TagRightClick);
    engine.RegisterTag("alreadyread", TagAlreadyRead);
    engine.RegisterTag("exec", TagExec);
    engine.DescribeTags(PLAY_MODE_TAG_PARAMETERS);
}

}  // namespace corvane
