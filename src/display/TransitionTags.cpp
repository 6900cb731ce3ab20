// flip, trans, takess and savess: showing the back page, at once or through a transition, and
// screenshots for save screens.
#include "display/TransitionTags.h"

#include <algorithm>
#include <vector>

#include "display/Display.h"
#include "display/LayerTags.h"
#include "display/Screenshot.h"
#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "graphics/Png.h"
#include "storage/File.h"
#include "storage/OsFiles.h"
#include "storage/OsPath.h"

namespace corvane {
namespace {

// Messages as UTF-8 templates, each with the script file and line.
constexpr const char* RULE_MISSING_MESSAGE =
    "%s(%d): エクスターナルトランジション用のルール画像が読み込めません。";
constexpr const char* RULE_NOT_GREY_MESSAGE =
    "%s(%d): "
    "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。";
constexpr const char* BAD_PARAMETER_MESSAGE = "%s(%d): 不正なパラメータです。";

// Beyond this the rule edge is softer than any rule has levels, and the position's range stays
// far from overflow.
constexpr int VAGUE_LIMIT = 1 << 16;

void ReportAtLine(CCorvane& engine, const char* message, const CScriptBlock& block) {
    if (!engine.Log().IsEnabled(1)) return;
    const std::string text =
        ConvertTextLossy(message, ENCODING::UTF8, EncodingOfCharset(engine.Charset()), "?");
    engine.Log().Format(1, text, {engine.CurrentFile(), block.GetLine()});
}

CDisplay* DisplayOf(CCorvane& engine) {
    return dynamic_cast<CDisplay*>(engine.Services().display.get());
}

void TagFlip(CCorvane& engine, const CScriptBlock&, bool) {
    if (CDisplay* display = DisplayOf(engine)) display->Flip();
}

// Whether a click or a skip may cut the transition short: never with input "0", with "2" only
// when the engine skips now.
bool CanCutShort(CCorvane& engine, const CScriptBlock& block) {
    if (!block.HasParam("input")) return true;
    const std::string& input = block.GetParam("input");
    if (input == "0") return false;
    if (input == "2") return engine.IsSkipping();
    return true;
}

// Loads the rule image into the display's rule surface; true (after the message) on failure.
bool LoadRule(CCorvane& engine, CDisplay& display, const CScriptBlock& block) {
    CSurface rule;
    const std::string& name = block.GetParam("rule");
    if (display.Loaders().LoadByName(rule, name) || rule.GetWidth() <= 0 || rule.GetHeight() <= 0) {
        const CSurfaceManager::CFailure refused{CSurfaceManager::CFailure::TOO_LARGE,
                                                display.Loaders().GetRefusal()};
        if (refused.image.IsEmpty() || !ReportImageRefusal(engine, block, "rule", name, refused)) {
            ReportAtLine(engine, RULE_MISSING_MESSAGE, block);
        }
        return true;
    }
    if (rule.GetPixelBits() != ISurface::PIXEL_BITS_8) {
        ReportAtLine(engine, RULE_NOT_GREY_MESSAGE, block);
        return true;
    }
    display.Transition().SetRule(rule);
    return false;
}

void TagTrans(CCorvane& engine, const CScriptBlock& block, bool) {
    CDisplay* display = DisplayOf(engine);
    if (!display) return;
    const std::string& type = block.GetParam("type");
    if (type == "0") {
        display->Flip();
        // The committed page is drawn at least once before the script goes on.
        engine.SetStatus(CCorvane::Waiting);
        engine.Caret().hasWaitUntil = true;
        engine.Caret().waitUntil = engine.Now();
        return;
    }
    if (type != "1" && type != "2") return;
    if (type == "2" && LoadRule(engine, *display, block)) return;
    const int time = LeadingInt(block.GetParam("time"));
    const CCorvane::STATUS status =
        CanCutShort(engine, block) ? CCorvane::Transition : CCorvane::Waiting;
    // A handler may have moved the script on meanwhile; then the end resumes nothing.
    CCorvane* owner = &engine;
    auto resume = [owner, status] {
        if (owner->Status() == status) owner->Resume();
    };
    if (type == "1") {
        display->StartCrossfade(time, resume);
    } else {
        const int vague =
            std::clamp(LeadingInt(block.GetParam("vague")), -VAGUE_LIMIT, VAGUE_LIMIT);
        display->StartRule(time, vague, resume);
    }
    engine.SetStatus(status);
}

void TagTakess(CCorvane& engine, const CScriptBlock&, bool) {
    if (CDisplay* display = DisplayOf(engine)) display->Transition().CaptureScreen();
}

// A size parameter: the default when absent; true when it is below 1 or beyond `limit`.
bool ReadSize(const CScriptBlock& block, const char* name, int limit, int& size) {
    size = block.HasParam(name) ? LeadingInt(block.GetParam(name)) : limit;
    return size < 1 || size > limit;
}

// The OS path of a screenshot named by a script, inside the save folder; true when the name
// would leave it or there is no save folder.
bool ScreenshotPath(const std::string& name, int charset, std::string& osPath) {
    return PathInFolder(CDynamicVariables::Instance().GetString("SaveDataPath"), name, charset,
                        osPath);
}

void TagSavess(CCorvane& engine, const CScriptBlock& block, bool) {
    CDisplay* display = DisplayOf(engine);
    if (!display) return;
    int width = 0, height = 0;
    if (ReadSize(block, "width", display->ScreenWidth(), width) ||
        ReadSize(block, "height", display->ScreenHeight(), height)) {
        ReportAtLine(engine, BAD_PARAMETER_MESSAGE, block);
        return;
    }
    std::string file = block.GetParam("file");
    const CFileName name(file);
    if (name.PathWithoutExtension() == name.Path()) file += ".png";
    std::string osPath;
    if (ScreenshotPath(file, engine.Charset(), osPath)) {
        ReportAtLine(engine, BAD_PARAMETER_MESSAGE, block);
        return;
    }
    ISurface& capture = display->Transition().Capture();
    if (capture.GetWidth() == 0 || capture.GetHeight() == 0) return;
    CSurface picture;
    if (ScaleScreenshot(capture, display->LayoutOffsetX(), display->LayoutOffsetY(), width, height,
                        picture)) {
        return;
    }
    std::vector<std::uint8_t> png;
    png.reserve(102400);
    if (CPng().Encode(picture, png, -1)) return;
    // A file that cannot be written is skipped; the old one of that name stays as it was.
    std::unique_ptr<IOsWriteFile> out = CreateOsFile(osPath);
    if (out && !out->Write(png.data(), png.size())) out->Commit();
    // A later layer of the picture shows the new one, by this name or by its path in the save
    // folder (a save screen), even while a layer still shows the old one.
    display->Surfaces().Refresh(block.GetParam("file"));
    display->Surfaces().Refresh(osPath);
}

// The parameters each tag reads (engine/TagParameters.h).
const CTagParameterRow TRANSITION_TAG_PARAMETERS[] = {
    {"flip", ""},
    {"trans", "type time rule:image vague input"},
    {"takess", "width height"},
    {"savess", "file width height"},
};

const struct {
    const char* name;
    CCorvane::TagHandler handler;
} TRANSITION_TAGS[] = {
    {"flip", TagFlip},
    {"trans", TagTrans},
    {"takess", TagTakess},
    {"savess", TagSavess},
};

}  // namespace

void RegisterTransitionTags(CCorvane& engine) {
    for (const auto& tag : TRANSITION_TAGS) engine.RegisterTag(tag.name, tag.handler);
    engine.DescribeTags(TRANSITION_TAG_PARAMETERS);
}

}  // namespace corvane
