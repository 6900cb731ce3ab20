// The tags that connect the script with the program around it: the modal dialog, the window's
// title, the desktop's opener, native plug-ins, the debug settings and output, reloading scripts
// and restarting the game; and three tags of other platforms, accepted and doing nothing.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "display/Display.h"
#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "engine/Corvane.h"
#include "engine/HostServices.h"
#include "shell/HostSystem.h"
#include "storage/File.h"
#include "storage/OsPath.h"

namespace corvane {
namespace {

const CTagParameterRow SYSTEM_TAG_PARAMETERS[] = {
    {"dialog", "title message varname textfield textfieldsize"},
    {"caption", "data"},
    {"openbrowser", "url"},
    {"callnative", "module method param result"},
    {"debug", "mode level"},
    {"debugprint", "level data"},
    {"debugreload", ""},
    {"reset", ""},
    {"direction", "*"},
    {"statusbar", "*"},
    {"vibrate", "*"},
};

// How long the crossfade of a restart lasts.
constexpr int RESET_CROSSFADE_MS = 1000;

std::string ToUtf8(const std::string& text, int charset) {
    if (charset == CHARSET_UTF8) return text;
    return ConvertTextLossy(text, EncodingOfCharset(charset), ENCODING::UTF8, "?");
}

// Whether one typed character (UTF-8) can be stored in the game's character set; control
// characters never can.
bool IsStorable(std::string_view character, int charset) {
    if (character.empty() || static_cast<unsigned char>(character[0]) < 0x20 ||
        character[0] == 0x7F) {
        return false;
    }
    std::string converted;
    return !ConvertText(character, ENCODING::UTF8, EncodingOfCharset(charset), converted);
}

// The first `count` characters of `text` (all of it for 0).
std::string FirstCharacters(const std::string& text, int count, int charset) {
    if (count <= 0) return text;
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < count && p < end; ++i) p = NextChar(p, end, charset);
    return std::string(text.data(), p);
}

// What the player's answer does: the result and the text (in the game's character set, cut to
// `textSize` characters unless that is 0) go to their variables, and the script goes on.
DialogCompletion DialogAnswer(CCorvane& engine, std::string resultName, std::string textName,
                              int textSize) {
    CCorvane* owner = &engine;
    return [owner, resultName, textName, textSize](int result, const std::string& text) {
        const int charset = owner->Charset();
        CCorvaneVariables& variables = owner->Variables();
        if (!resultName.empty()) variables.SetInt(resultName, result);
        if (!textName.empty()) {
            const std::string stored =
                charset == CHARSET_UTF8
                    ? text
                    : ConvertTextLossy(text, ENCODING::UTF8, EncodingOfCharset(charset), "");
            variables.SetString(textName, FirstCharacters(stored, textSize, charset));
        }
        if (owner->Status() == CCorvane::Dialog) owner->Resume();
    };
}

void TagDialog(CCorvane& engine, const CScriptBlock& block, bool) {
    const int charset = engine.Charset();
    CDialogRequest request;
    request.title = ToUtf8(block.GetParam("title"), charset);
    request.message = ToUtf8(block.GetParam("message"), charset);
    const std::string resultName = block.GetParam("varname");
    const bool textField = block.HasParam("textfield");
    const std::string textName = textField ? block.GetParam("textfield") : "";
    const int textSize = textField ? LeadingInt(block.GetParam("textfieldsize")) : 0;
    request.cancel = !resultName.empty();
    request.textField = textField;
    request.accepts = [charset](std::string_view character) {
        return IsStorable(character, charset);
    };
    // A dialog that replaces an open one keeps the status the first one paused.
    if (engine.Status() != CCorvane::Dialog) engine.SetStatus(CCorvane::Dialog);
    engine.Services().window->OpenDialog(request,
                                         DialogAnswer(engine, resultName, textName, textSize));
}

void TagCaption(CCorvane& engine, const CScriptBlock& block, bool) {
    engine.Services().window->SetCaption(ToUtf8(block.GetParam("data"), engine.Charset()));
}

void TagOpenBrowser(CCorvane& engine, const CScriptBlock& block, bool) {
    std::string target = ToUtf8(block.GetParam("url"), engine.Charset());
    if (target.empty()) return;
    // The opener would read a leading '-' as an option of its own: such a name is a file of the
    // game folder.
    if (target[0] == '-')
        target = CDynamicVariables::Instance().GetString("GameDataPath") + "/" + target;
    OpenWithSystem(target);
}

// The OS path of the plug-in `module`, or "" when there is none that may be loaded. A ".dll"
// name stands for the ".so" of the same name, and a name without an extension gets ".so". Only
// the game folder and the program's folder are searched, never the system's library path, and a
// link that leads out of them is refused.
std::string FindNativeModule(const std::string& module, int charset) {
    if (LeavesFolder(module, charset)) return "";
    std::string name = ToOsSeparators(module, charset);
    const std::string stem = CFileName(name, '/').PathWithoutExtension();
    const std::string_view extension = std::string_view(name).substr(stem.size());
    const auto sameLetter = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    };
    if (extension.empty()) {
        name += ".so";
    } else if (std::ranges::equal(extension, std::string_view(".dll"), sameLetter)) {
        name = stem + ".so";
    }
    const CDynamicVariables& settings = CDynamicVariables::Instance();
    const std::string program = settings.GetString("ApplicationPath");
    const std::string folders[] = {settings.GetString("GameDataPath"),
                                   program.substr(0, program.rfind('/'))};
    for (const std::string& folder : folders) {
        std::string osPath;
        if (folder.empty() || ResolveOsPath(name, folder, charset, osPath)) continue;
        const std::string real = AbsolutePath(osPath);
        const std::string base = AbsolutePath(folder);
        if (!real.empty() && !base.empty() && real.starts_with(base + "/")) return real;
    }
    return "";
}

void TagCallNative(CCorvane& engine, const CScriptBlock& block, bool) {
    std::string answer;
    const std::string path = FindNativeModule(block.GetParam("module"), engine.Charset());
    if (!path.empty()) {
        CallNativeFunction(path, block.GetParam("method"), block.GetParam("param"), answer);
    }
    const std::string& result = block.GetParam("result");
    if (!result.empty()) engine.Variables().SetString(result, answer);
}

void TagDebug(CCorvane& engine, const CScriptBlock& block, bool) {
    CEngineLog& log = engine.Log();
    const int mode = block.HasParam("mode") ? LeadingInt(block.GetParam("mode")) : log.Mode();
    const int level = block.HasParam("level") ? LeadingInt(block.GetParam("level")) : log.Level();
    log.Configure(mode, level, engine.Charset());
    IDebugServer& debugger = *engine.Services().debugServer;
    if (mode == 2 && !debugger.HasChannel()) debugger.OpenChannel();
}

void TagDebugPrint(CCorvane& engine, const CScriptBlock& block, bool) {
    engine.Log().Format(
        LeadingInt(block.GetParam("level")), "%s(%d): %s %s",
        {engine.CurrentFile(), block.GetLine(), block.GetName(), block.GetParam("data")});
}

void TagDebugReload(CCorvane& engine, const CScriptBlock&, bool) {
    engine.ReloadScripts();
}

void TagReset(CCorvane& engine, const CScriptBlock&, bool) {
    engine.Services().save->SaveGlobal(true);
    engine.Boot();
    auto* display = dynamic_cast<CDisplay*>(engine.Services().display.get());
    if (!display) return;
    CCorvane* owner = &engine;
    display->StartCrossfade(RESET_CROSSFADE_MS, [owner] {
        if (owner->Status() == CCorvane::Transition) owner->Resume();
    });
    engine.SetStatus(CCorvane::Transition);
}

void TagNothing(CCorvane&, const CScriptBlock&, bool) {}

}  // namespace

void RegisterSystemTags(CCorvane& engine) {
    engine.RegisterTag("dialog", TagDialog);
    engine.RegisterTag("caption", TagCaption);
    engine.RegisterTag("openbrowser", TagOpenBrowser);
    engine.RegisterTag("callnative", TagCallNative);
    engine.RegisterTag("debug", TagDebug);
    engine.RegisterTag("debugprint", TagDebugPrint);
    engine.RegisterTag("debugreload", TagDebugReload);
    engine.RegisterTag("reset", TagReset);
    for (const char* name : {"direction", "statusbar", "vibrate"})
        engine.RegisterTag(name, TagNothing);
    engine.DescribeTags(SYSTEM_TAG_PARAMETERS);
}

}  // namespace corvane
