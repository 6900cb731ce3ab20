// The message tags: text, line and page breaks, ruby groups, line-breaking settings, character
// animations, the click-wait glyph and the choice of the current message layer. Tags that build
// the page record themselves in the message tag log unless they are being replayed.
#include <array>
#include <set>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "engine/Corvane.h"
#include "text/Backlog.h"
#include "text/CharsetMessages.h"
#include "text/MessageLayers.h"

namespace corvane {
namespace {

// Each value indexes MESSAGES_UTF8, so the two must stay in the same order.
enum MESSAGE : int {
    MESSAGE_TOO_WIDE,
    MESSAGE_OVERFLOW,
    MESSAGE_RUBY_NESTED,
    MESSAGE_RUBY_UNPAIRED,
    MESSAGE_LAYER_CHANGED,
    MESSAGE_CHGMSG_UNPAIRED,
    MESSAGE_COUNT
};

// Each entry is a format string that takes the file and the line first. TOO_WIDE and OVERFLOW then
// take the text. The ruby and chgmsg entries take the tag name, and the last two also take a layer
// name.
const std::array<const char*, MESSAGE_COUNT> MESSAGES_UTF8 = {
    "%s(%d): このシナリオブロックは単体で一行に収まらないため無視されます。(%s)",
    "%s(%d): メッセージレイヤーがあふれました。(%s)",
    "%s(%d): [%s] rubyタグは二重にできません。",
    "%s(%d): [%s] 対になるrubyタグが見つかりません。",
    "%s(%d): [%s] メッセージレイヤーが %s に変更されました。",
    "%s(%d): [%s] 対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは %s です。",
};

// The message in the script character set.
const std::string& Message(int charset, MESSAGE message) {
    // The table is built once, on the first call, and every later call reuses it.
    static CCharsetMessages<MESSAGE_COUNT> messages(MESSAGES_UTF8);
    return messages.Get(charset, message);
}

using CLayers = CMessageLayers;
using CTweenInfo = CTextLayer::CTweenInfo;

// What every message tag handler gets.
struct CTagCall {
    CCorvane& engine;
    CLayers& layers;
    const CScriptBlock& block;
    // True while a saved page is being replayed.
    bool restoring;

    void Log(int level, MESSAGE message, std::initializer_list<CLogArg> args) const {
        engine.Log().Format(level, Message(engine.Charset(), message), args);
    }
    // The file and line of the tag with one more argument.
    void LogText(int level, MESSAGE message, const std::string& text) const {
        Log(level, message, {engine.CurrentFile(), block.GetLine(), text});
    }
    void Record() const { Record(block); }
    void Record(const CScriptBlock& recorded) const {
        // During replay the restored log already holds these blocks, so appending them again would
        // duplicate the page.
        if (!restoring) layers.TagLog().Record(recorded);
    }
};

// The characters of `text` one by one, cut by the script's character set.
std::vector<std::string> SplitChars(const std::string& text, int charset) {
    std::vector<std::string> chars;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // NextChar decides how many bytes the next character takes in this charset, so a multibyte
        // character is never split.
        const char* next = NextChar(p, end, charset);
        chars.emplace_back(p, next);
        p = next;
    }
    return chars;
}

// A block that cannot be placed even on an empty page would overflow every page after it, so
// it is dropped like a unit that is too wide instead of being carried to the next page.
bool CanNeverFit(int result, const CTextLayer& layer) {
    return result == CTextLayer::PRINT_TOO_WIDE ||
           (layer.GetCharCount() == 0 && layer.GetCurrentLine() == 0);
}

// Logs the overflow and sets the OVERFLOWED variable to 1. It then queues three blocks on the
// caret, in this order: `@`, `rp` and the continuation, so the unprinted part follows a new page.
void Overflowed(const CTagCall& call, const std::string& text, CScriptBlock continuation) {
    call.LogText(2, MESSAGE_OVERFLOW, text);
    call.engine.Variables().SetInt(sysvar::OVERFLOWED, 1);
    std::deque<CScriptBlock>& pending = call.engine.Caret().pending;
    pending.emplace_back("@", call.block.GetLine());
    pending.emplace_back("rp", call.block.GetLine());
    pending.push_back(std::move(continuation));
}

void Print(const CTagCall& call) {
    const std::string& text = call.block.GetParam("data");
    CLayers::CRubyCapture& ruby = call.layers.Ruby();
    // Inside a ruby group, text only builds up the base. It is printed as one block when `/ruby`
    // arrives.
    if (ruby.active) {
        ruby.base += text;
        call.Record();
        return;
    }
    CTextLayer& layer = call.layers.Current();
    std::size_t stop = 0;
    // A negative result means printing stopped early, and `stop` is the byte offset it reached.
    const int result = layer.Print(text, stop);
    if (result >= 0) {
        call.Record();
        return;
    }
    // The offset is clamped, so substr never starts past the end of the text.
    stop = std::min(stop, text.size());
    const std::string rest = text.substr(stop);
    if (CanNeverFit(result, layer)) {
        call.LogText(2, MESSAGE_TOO_WIDE, rest);
    } else {
        // Only the part that did not fit is carried to the next page. For example, with "abcdef"
        // and stop 4, "ef" is queued and "abcd" is recorded here.
        Overflowed(call, rest, CScriptBlock("print", "data", rest, call.block.GetLine()));
    }
    // What is already on the page is recorded, so that a load shows the same page.
    if (stop > 0)
        call.Record(CScriptBlock("print", "data", text.substr(0, stop), call.block.GetLine()));
}

void NewLine(const CTagCall& call) {
    call.layers.Current().NewLine();
    call.Record();
}

void NewPage(const CTagCall& call) {
    CLayers& layers = call.layers;
    // During replay the backlog and the tag log are left alone, and only the screen page is
    // cleared.
    if (!call.restoring) {
        const std::string& name = layers.CurrentName();
        const std::shared_ptr<CBackLog> backlog = layers.Backlog();
        // An explicit `backlog` parameter decides. Any value other than "0" keeps the page, and
        // without the parameter the page is kept only when a backlog exists and is recording.
        const bool keep = call.block.HasParam("backlog") ? call.block.GetParam("backlog") != "0"
                                                         : backlog && backlog->recording;
        if (keep && backlog) {
            CMessageTagLog& log = layers.TagLog();
            const auto fonts = log.PageFonts().find(name);
            const auto page = log.Pages().find(name);
            backlog->AddPage(
                layers.Current(),
                fonts == log.PageFonts().end() ? CBackLog::CFontStack{} : fonts->second,
                page == log.Pages().end() ? CBackLog::CTags{} : page->second,
                call.engine.Variables().GetString(sysvar::BACKLOG_ANNOTATION));
        }
        // This must come after AddPage, because EndPage empties the page record that AddPage
        // reads.
        layers.TagLog().EndPage(name, call.engine.FontStacks().Stack(name));
    }
    // While skipping, the page clears at once instead of playing the layer's out animations.
    if (call.engine.IsSkipping()) {
        layers.Current().ClearPageNow();
    } else {
        layers.Current().ClearPage(layers.TweenLists()[CLayers::LIST_OUT]);
    }
}

void Ruby(const CTagCall& call) {
    CLayers::CRubyCapture& ruby = call.layers.Ruby();
    if (ruby.active) {
        call.Log(1, MESSAGE_RUBY_NESTED,
                 {call.engine.CurrentFile(), call.block.GetLine(), call.block.GetName()});
    } else {
        // The record size is taken before this `ruby` block is recorded at the end of the
        // function. Truncating to `mark` therefore removes the whole group.
        ruby = {true,
                "",
                call.block.GetParam("text"),
                call.layers.CurrentName(),
                call.layers.TagLog().PageSize(call.layers.CurrentName()),
                false};
    }
    call.Record();
}

void EndRuby(const CTagCall& call) {
    CLayers& layers = call.layers;
    CLayers::CRubyCapture& ruby = layers.Ruby();
    if (!ruby.active) {
        call.Log(1, MESSAGE_RUBY_UNPAIRED,
                 {call.engine.CurrentFile(), call.block.GetLine(), call.block.GetName()});
        return;
    }
    CTextLayer& layer = layers.Current();
    // The whole base is printed with its ruby as one unit, so the group either fits entirely or
    // not at all.
    const int result = layer.PrintBlock(ruby.base, ruby.ruby);
    if (result >= 0) {
        // A group carried over from a full page opens on this page too.
        if (ruby.carried) {
            call.Record(CScriptBlock("ruby", "text", ruby.ruby, call.block.GetLine()));
            call.Record(CScriptBlock("print", "data", ruby.base, call.block.GetLine()));
        }
        call.Record();
        ruby = {};
        return;
    }
    if (CanNeverFit(result, layer)) {
        call.LogText(2, MESSAGE_TOO_WIDE, ruby.base);
        // The dropped group leaves no open `ruby` behind on the page record.
        if (!call.restoring && !ruby.carried && ruby.layer == layers.CurrentName()) {
            layers.TagLog().TruncatePage(ruby.layer, ruby.mark);
        }
        ruby = {};
        return;
    }
    // The `/ruby` block itself is the continuation, so after the queued `rp` it runs again with
    // the same capture still active.
    Overflowed(call, ruby.base, call.block);
    ruby.carried = true;
}

// `pair`: opening and closing characters alternate.
void Indent(const CTagCall& call) {
    const std::vector<std::string> chars =
        SplitChars(call.block.GetParam("pair"), call.engine.Charset());
    std::map<std::string, std::string> pairs;
    // Characters pair up two at a time. For example, with chars a, b, c, only a→b is kept and the
    // trailing c is ignored. A repeated opening character takes its last closing one.
    for (std::size_t i = 0; i + 1 < chars.size(); i += 2) pairs[chars[i]] = chars[i + 1];
    const bool nest = call.block.HasParam("nest") && call.block.GetParam("nest") != "0";
    call.layers.Current().SetIndentPairs(pairs, nest);
    call.Record();
    // The tag also becomes pending, so it is committed to the layer at the next EndPage.
    if (!call.restoring)
        call.layers.TagLog().SetPendingIndent(call.layers.CurrentName(), call.block);
}

void Prohibit(const CTagCall& call) {
    const auto set = [&call](const char* key) {
        const std::vector<std::string> chars =
            SplitChars(call.block.GetParam(key), call.engine.Charset());
        // Duplicate characters collapse in the set, and an empty parameter gives an empty set.
        return std::set<std::string>(chars.begin(), chars.end());
    };
    call.layers.Current().SetProhibit(set("head"), set("foot"));
    call.Record();
    if (!call.restoring) {
        call.layers.TagLog().SetPendingProhibit(call.layers.CurrentName(), call.block);
    }
}

// --- scetween ---------------------------------------------------------------------------------

// Animation list names: the layer's four, then the backlog's four.
const std::array<const char*, 8> LIST_NAMES = {"in",
                                               "out",
                                               "show",
                                               "hide",
                                               "backlog_down_in",
                                               "backlog_down_out",
                                               "backlog_up_in",
                                               "backlog_up_out"};

// The list `type` names, or null; `out` tells whether its tweens move away from the text.
CTextLayer::CTweenList* FindList(CLayers& layers, const std::string& type, bool& out) {
    for (std::size_t i = 0; i < LIST_NAMES.size(); ++i) {
        if (type != LIST_NAMES[i]) continue;
        // The lists alternate: in-going (in, show, backlog_down_in, backlog_up_in), out-going.
        out = i % 2 == 1;
        // Indexes 0 to 3 follow the TWEEN_LIST order of the current layer. For example,
        // "backlog_up_in" is index 6, which gives backlog list 2 with `out` false.
        return i < 4 ? &layers.TweenLists()[i] : &layers.BacklogTweenLists()[i - 4];
    }
    return nullptr;
}

const std::array<const char*, 6> PARAM_NAMES = {"left",   "top",    "alpha",
                                                "xscale", "yscale", "rotate"};

void ParseParam(const std::string& name, CTweenInfo& info) {
    // An "entire" prefix is stripped before matching. For example, "entirealpha" gives param 2
    // with `entire` set. A name matching no entry leaves `info` as it was.
    const bool entire = name.rfind("entire", 0) == 0;
    const std::string plain = entire ? name.substr(6) : name;
    for (std::size_t i = 0; i < PARAM_NAMES.size(); ++i) {
        if (plain == PARAM_NAMES[i]) {
            info.param = static_cast<std::int32_t>(i);
            info.entire = entire;
        }
    }
}

int ParseEase(const std::string& name) {
    if (name == "none") return EASE_LINEAR;
    const int ease = EaseFromName(name);
    // Only "none" gives linear. Any other name that EaseFromName answers with linear gets the
    // tween's default ease instead.
    return ease == EASE_LINEAR ? CTweenInfo::EASE_DEFAULT : ease;
}

void SceneTween(const CTagCall& call) {
    const CScriptBlock& block = call.block;
    bool out = false;
    CTextLayer::CTweenList* list = FindList(call.layers, block.GetParam("type"), out);
    const std::string& mode = block.GetParam("mode");
    if (mode == "init") {
        // An unknown type clears nothing. With `add`, the info below is still built but then
        // dropped.
        if (list != nullptr) list->clear();
        return;
    }
    // Modes other than `init` and `add` do nothing.
    if (mode != "add") return;
    CTweenInfo info;
    ParseParam(block.GetParam("param"), info);
    if (block.HasParam("ease")) info.ease = ParseEase(block.GetParam("ease"));
    info.diff = LeadingInt(block.GetParam("diff"));
    if (info.param == CTweenInfo::PARAM_XSCALE || info.param == CTweenInfo::PARAM_YSCALE) {
        // Scale differences are given in percent and are converted with PercentToFixed, while
        // other parameters keep their integer value.
        info.diff = PercentToFixed(info.diff);
    }
    info.delay = LeadingInt(block.GetParam("delay"));
    // `time` wins when both are present, and `msec` is read otherwise.
    info.time = LeadingInt(block.GetParam(block.HasParam("time") ? "time" : "msec"));
    info.randomdelay = block.HasParam("randomdelay") && block.GetParam("randomdelay") != "0";
    info.out = out;
    if (list != nullptr) list->push_back(info);
}

void SceneIn(const CTagCall& call) {
    // Any running in-animations are stopped before the show or hide animations start.
    call.layers.StopInTweens();
    call.layers.PlayShowTweens();
    call.Record();
}

void SceneOut(const CTagCall& call) {
    call.layers.StopInTweens();
    call.layers.PlayHideTweens();
    call.Record();
}

// --- glyph and chgmsg -------------------------------------------------------------------------

void Glyph(const CTagCall& call) {
    const CScriptBlock& block = call.block;
    CGlyphInfo& info = call.layers.GlyphInfo();
    // Without `layer` the flag is cleared, but the stored layer name and offsets stay as they
    // were.
    info.hasLayer = block.HasParam("layer");
    if (info.hasLayer) {
        info.layer = block.GetParam("layer");
        // The glyph layer is hidden on both pages until the glyph is shown.
        call.layers.HideTreeLayer(info.layer);
    }
    if (block.HasParam("left")) info.offsetX = LeadingInt(block.GetParam("left"));
    if (block.HasParam("top")) info.offsetY = LeadingInt(block.GetParam("top"));
    // Without `rplayer`, the page-end glyph copies the click glyph's settings as they now stand,
    // including offsets kept from earlier tags.
    if (!block.HasParam("rplayer")) {
        info.hasPageLayer = info.hasLayer;
        info.pageLayer = info.layer;
        info.pageOffsetX = info.offsetX;
        info.pageOffsetY = info.offsetY;
    } else {
        info.hasPageLayer = true;
        info.pageLayer = block.GetParam("rplayer");
        if (block.HasParam("rpleft")) info.pageOffsetX = LeadingInt(block.GetParam("rpleft"));
        if (block.HasParam("rptop")) info.pageOffsetY = LeadingInt(block.GetParam("rptop"));
        call.layers.HideTreeLayer(info.pageLayer);
    }
    if (block.HasParam("homing")) info.homing = block.GetParam("homing") != "0";
}

void Changed(const CTagCall& call) {
    const std::string& name = call.layers.CurrentName();
    // Records the new current layer in a system variable, logs the change, and hides any
    // click-wait glyph that is on screen.
    call.engine.Variables().SetString(sysvar::CURRENT_MESSAGE_LAYER, name);
    call.Log(3, MESSAGE_LAYER_CHANGED,
             {call.engine.CurrentFile(), call.block.GetLine(), call.block.GetName(), name});
    call.layers.HideGlyph();
}

void ChangeLayer(const CTagCall& call) {
    const CScriptBlock& block = call.block;
    CLayers& layers = call.layers;
    // Any `stack` value other than "0" pushes the layer being left, for a later `/chgmsg` to
    // return to.
    if (block.GetParam("stack") != "0") layers.Stack().push_back(layers.CurrentName());
    const std::string name = block.HasParam("id") ? block.GetParam("id")
                                                  : std::to_string(call.engine.Random()() % 65536);
    CLayers::LAYERED request = CLayers::LAYERED_KEEP;
    if (block.HasParam("layered")) {
        // "0" turns layering off and any other value turns it on. Without the parameter, the layer
        // keeps its current flag.
        request = block.GetParam("layered") == "0" ? CLayers::LAYERED_OFF : CLayers::LAYERED_ON;
    }
    layers.Switch(name, request);
    Changed(call);
}

void PopLayer(const CTagCall& call) {
    CLayers& layers = call.layers;
    // With an empty stack the current layer stays, and only a level-3 message is logged.
    if (layers.Stack().empty()) {
        call.Log(3, MESSAGE_CHGMSG_UNPAIRED,
                 {call.engine.CurrentFile(), call.block.GetLine(), call.block.GetName(),
                  layers.CurrentName()});
        return;
    }
    const std::string name = layers.Stack().back();
    layers.Stack().pop_back();
    // Returning never changes the layered flag of the layer.
    layers.Switch(name, CLayers::LAYERED_KEEP);
    Changed(call);
}

using CMessageTag = void (*)(const CTagCall&);

// Each tag name maps to its handler, and RegisterMessageTags registers them in this order.
constexpr struct {
    const char* name;
    CMessageTag run;
} MESSAGE_TAGS[] = {
    {"print", Print},      {"rt", NewLine},      {"rp", NewPage},        {"ruby", Ruby},
    {"/ruby", EndRuby},    {"indent", Indent},   {"prohibit", Prohibit}, {"scetween", SceneTween},
    {"scein", SceneIn},    {"sceout", SceneOut}, {"glyph", Glyph},       {"chgmsg", ChangeLayer},
    {"/chgmsg", PopLayer},
};

// The parameters each tag reads (engine/TagParameters.h).
const CTagParameterRow MESSAGE_TAG_PARAMETERS[] = {
    {"print", "data"},
    {"rt", ""},
    {"rp", "backlog"},
    {"ruby", "text"},
    {"/ruby", ""},
    {"indent", "pair nest"},
    {"prohibit", "head foot"},
    {"scetween", "type mode param ease diff delay time msec randomdelay"},
    {"scein", ""},
    {"sceout", ""},
    {"glyph", "layer left top rplayer rpleft rptop homing"},
    {"chgmsg", "id stack layered"},
    {"/chgmsg", ""},
};

}  // namespace

void RegisterMessageTags(CCorvane& engine, std::shared_ptr<CMessageLayers> layers) {
    for (const auto& row : MESSAGE_TAGS) {
        const CMessageTag run = row.run;
        engine.RegisterTag(
            row.name, [run, layers](CCorvane& target, const CScriptBlock& block, bool restoring) {
                run(CTagCall{target, *layers, block, restoring});
            });
    }
    // Registers the parameter table of all thirteen tags at once.
    engine.DescribeTags(MESSAGE_TAG_PARAMETERS);
}

}  // namespace corvane
