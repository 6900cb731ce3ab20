// The backlog tags: `backlog` (what the backlog key opens and how), `backloglayer` (recording and
// the page queries) and `writebacklog`, and the installation of the backlog service.
#include "display/Display.h"
#include "engine/Corvane.h"
#include "text/Backlog.h"
#include "text/MessageLayers.h"

namespace corvane {
namespace {

// Any value other than exactly "0" is on, an empty value included; backloglayer uses IsOnNotEmpty
// instead.
bool IsOn(const std::string& value) {
    return value != "0";
}

// Splits a comma list, dropping empty pieces and merging duplicates through the set: "a,,b," gives
// {"a", "b"}, and an empty text gives an empty set. The `<=` lets the last piece, which has no
// comma after it, be read.
std::set<std::string> SplitNames(const std::string& text) {
    std::set<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The references a tag needs for one call; the lambda registered in InstallBacklog builds one from
// the pointers it has just locked, so it lives only while the tag runs.
struct CBacklogCall {
    CCorvane& engine;
    const std::shared_ptr<CBackLog>& backlog;
    CMessageLayers& layers;
    CDisplay& display;
    const CScriptBlock& block;
};

void TagBacklog(const CBacklogCall& call) {
    const CScriptBlock& block = call.block;
    CCorvane::CPlayModeSettings& settings = call.engine.Settings();
    // `allow` is written on every call, not only when given.
    settings.backlogEnabled = IsOn(block.GetParam("allow"));
    if (block.HasParam("includefont")) {
        call.backlog->includeFonts = IsOn(block.GetParam("includefont"));
    }
    if (block.HasParam("messagelayer")) {
        settings.backlogLayer = block.GetParam("messagelayer");
        // For a layer name that FindLayer does not know, the code switches to it and straight
        // back, so the layer that was current stays current afterwards.
        if (!call.layers.FindLayer(settings.backlogLayer)) {
            const std::string current = call.layers.CurrentName();
            call.layers.Switch(settings.backlogLayer, CMessageLayers::LAYERED_KEEP);
            call.layers.Switch(current, CMessageLayers::LAYERED_KEEP);
        }
    }
    // The entry is keyed by the layer current at the time of the tag; a backlog tag without
    // `layer` removes that layer's entry, so the setting lasts only until the next backlog tag on
    // the same layer.
    if (block.HasParam("layer")) {
        call.layers.BacklogLayers()[call.layers.CurrentName()] = block.GetParam("layer");
    } else {
        call.layers.BacklogLayers().erase(call.layers.CurrentName());
    }
    // The new list replaces the old hide list instead of adding to it.
    if (block.HasParam("hide")) call.backlog->HideList() = SplitNames(block.GetParam("hide"));
    if (block.HasParam("clear") && IsOn(block.GetParam("clear"))) call.backlog->Clear();
}

// `write` and `includefont` of backloglayer are off for "0" and for an empty value.
bool IsOnNotEmpty(const std::string& value) {
    return !value.empty() && value != "0";
}

// `bind` on puts the backlog into the layer tree under its name, as the scrolling view; off
// takes it out.
void Bind(const CBacklogCall& call, bool on) {
    // The node is named by the backlog layer setting, which an `id` in the same backloglayer tag
    // has already changed.
    const std::string& name = call.engine.Settings().backlogLayer;
    if (!on) {
        call.display.Root()->SetChild(name, nullptr);
        call.backlog->Unbind();
        return;
    }
    // When Bind reports true no node is made, and the root keeps whatever child it had under that
    // name.
    if (call.backlog->Bind(call.layers.Current())) return;
    auto node = std::make_shared<CCorvaneLayer>(call.backlog);
    node->SetDirect(true);
    call.display.Root()->SetChild(name, node);
}

void TagBacklogLayer(const CBacklogCall& call) {
    const CScriptBlock& block = call.block;
    CBackLog& backlog = *call.backlog;
    CCorvaneVariables& variables = call.engine.Variables();
    // `id` is applied first so that a `bind` in the same tag uses the new name.
    if (block.HasParam("id")) call.engine.Settings().backlogLayer = block.GetParam("id");
    if (block.HasParam("write")) backlog.recording = IsOnNotEmpty(block.GetParam("write"));
    if (block.HasParam("includefont")) {
        backlog.includeFonts = IsOnNotEmpty(block.GetParam("includefont"));
    }
    if (block.HasParam("bind")) Bind(call, IsOnNotEmpty(block.GetParam("bind")));
    // The value of `clear` is not read; any `clear` empties the backlog, but only when it is not
    // open.
    if (block.HasParam("clear") && !backlog.IsOpen()) backlog.Clear();
    // Each query parameter names the script variable that receives the integer answer.
    const auto answer = [&](const char* key, std::int32_t value) {
        if (block.HasParam(key)) variables.SetInt(block.GetParam(key), value);
    };
    // The counts are read after `write`, `bind` and `clear` have been applied, so they describe
    // the backlog as this tag leaves it.
    answer("get_page_size", backlog.PageCount());
    answer("get_displayed_page_min", backlog.FirstDisplayed());
    answer("get_displayed_page_max", backlog.LastDisplayed());
    answer("get_scroll_max", backlog.ScrollMax());
    const std::int32_t page = LeadingInt(block.GetParam("page"));
    // The page must lie in 0 .. PageCount() - 1 before it indexes Pages(); without a `page`
    // parameter neither page query is answered.
    if (block.HasParam("page") && page >= 0 && page < backlog.PageCount()) {
        if (block.HasParam("get_page_annotation")) {
            variables.SetString(block.GetParam("get_page_annotation"),
                                backlog.Pages()[static_cast<std::size_t>(page)].annotation);
        }
        answer("get_page_offset", static_cast<std::int32_t>(backlog.PageOffset(page)));
    }
    // Each margin parameter is paired with the field it sets, so a single loop applies whichever
    // of the three are present.
    const std::pair<const char*, int*> margins[] = {{"set_margin_top", &backlog.marginTop},
                                                    {"set_margin_middle", &backlog.marginMiddle},
                                                    {"set_margin_bottom", &backlog.marginBottom}};
    for (const auto& [key, margin] : margins) {
        if (block.HasParam(key)) *margin = LeadingInt(block.GetParam(key));
    }
}

// A missing `mode` turns recording off, as does "0".
void TagWriteBacklog(const CBacklogCall& call) {
    call.backlog->recording = call.block.HasParam("mode") && IsOn(call.block.GetParam("mode"));
}

using CBacklogTag = void (*)(const CBacklogCall&);

// The tag names and their handlers; InstallBacklog registers one engine tag for each row.
constexpr struct {
    const char* name;
    CBacklogTag run;
} BACKLOG_TAGS[] = {
    {"backlog", TagBacklog},
    {"backloglayer", TagBacklogLayer},
    {"writebacklog", TagWriteBacklog},
};

// The parameters each tag reads (engine/TagParameters.h).
const CTagParameterRow BACKLOG_TAG_PARAMETERS[] = {
    {"backlog", "allow includefont messagelayer layer hide clear"},
    {"backloglayer",
     "id write includefont bind clear page get_page_size get_displayed_page_min "
     "get_displayed_page_max get_scroll_max get_page_annotation get_page_offset set_margin_top "
     "set_margin_middle set_margin_bottom"},
    {"writebacklog", "mode"},
};

}  // namespace

// Creates the backlog, publishes it in the engine's services and to the message layers, then
// registers the three tags. The tag lambdas hold only weak pointers, so registering them keeps
// none of the backlog, the layers or the display alive.
std::shared_ptr<CBackLog> InstallBacklog(CCorvane& engine, std::shared_ptr<CMessageLayers> layers,
                                         std::shared_ptr<CDisplay> display) {
    auto backlog = std::make_shared<CBackLog>(engine, layers, display);
    engine.Services().backlog = backlog;
    layers->SetBacklog(backlog);
    std::weak_ptr<CBackLog> weakBacklog = backlog;
    std::weak_ptr<CMessageLayers> weakLayers = layers;
    std::weak_ptr<CDisplay> weakDisplay = display;
    for (const auto& row : BACKLOG_TAGS) {
        const CBacklogTag run = row.run;
        engine.RegisterTag(row.name, [run, weakBacklog, weakLayers, weakDisplay](
                                         CCorvane& target, const CScriptBlock& block, bool) {
            // If any of the three objects has been destroyed the tag does nothing at all.
            const std::shared_ptr<CBackLog> owner = weakBacklog.lock();
            const std::shared_ptr<CMessageLayers> messages = weakLayers.lock();
            const std::shared_ptr<CDisplay> screen = weakDisplay.lock();
            if (owner && messages && screen) {
                // The engine passed to the tag when it runs is used, not the one the backlog was
                // installed on.
                run(CBacklogCall{target, owner, *messages, *screen, block});
            }
        });
    }
    engine.DescribeTags(BACKLOG_TAG_PARAMETERS);
    return backlog;
}

}  // namespace corvane
