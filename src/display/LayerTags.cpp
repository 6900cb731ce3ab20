/*
 * Implements the layer and event tags on the engine's display service, plus the in-memory layer
 * tag log. [lyc] builds an image layer from a file, or else a solid colour, with an optional 8-bit
 * mask. It builds the layer before deleting whatever held its id, then replaces the id's log
 * entries with its own block. [lyprop], [lyevent] and the set-on tags change an existing layer and
 * merge or append their block into the log. [lydel] and [animedel] stop tweens, detach the subtree
 * and drop its log entries. Every tag skips logging when the restoring flag is set, so a replay of
 * the log does not record itself again.
 */
#include "display/LayerTags.h"

#include <cstdio>

#include "display/Display.h"
#include "display/TransitionTags.h"
#include "encoding/Charset.h"
#include "encoding/Encoding.h"

namespace corvane {
namespace {

// Messages as UTF-8 templates; converted to the script character set when written.
constexpr const char* FILE_MESSAGE =
    "%s(%d): [%s file=\"%s\"] 指定されたファイルは見つからないか、非対応形式です。";
constexpr const char* MASK_MESSAGE =
    "%s(%d): [%s mask=\"%s\"] 指定されたファイルは見つからないか、非対応形式です。";
constexpr const char* NOT_FOUND_MESSAGE =
    "%s(%d): [%s id=\"%s\"] 指定されたレイヤーが見つかりません。";
// Used only by ReportImageRefusal: the parameter name and value, the image's width and height,
// then the side limit and the byte limit in MB.
constexpr const char* TOO_LARGE_MESSAGE =
    "%s(%d): [%s %s=\"%s\"] 画像が大きすぎます（%d×%d）。"
    "画像は一辺%dピクセル、%dMBまでです。";
// Same leading fields as TOO_LARGE_MESSAGE, then the image size and the budget in MB.
constexpr const char* OVER_BUDGET_MESSAGE =
    "%s(%d): [%s %s=\"%s\"] 画像（%d×%d）を読み込むと、使用中の画像が上限の%dMBを超えます。";
constexpr const char* TOO_DEEP_MESSAGE =
    "%s(%d): [%s id=\"%s\"] レイヤーの階層が深すぎます (上限 %d 階層)。";

// The template is converted to the script character set only after the level check, so a disabled
// level costs no conversion; characters that cannot be converted become "?".
void Report(CCorvane& engine, int level, const char* message, const CScriptBlock& block,
            const std::string& value) {
    if (!engine.Log().IsEnabled(level)) return;
    const std::string text =
        ConvertTextLossy(message, ENCODING::UTF8, EncodingOfCharset(engine.Charset()), "?");
    // The argument list always ends with the depth bound; TOO_DEEP_MESSAGE is the only template
    // here with a slot for it after the value.
    engine.Log().Format(level, text,
                        {engine.CurrentFile(), block.GetLine(), block.GetName(), value,
                         static_cast<std::int64_t>(CLayerSet::MAX_PATH_DEPTH)});
}

// `text` cut at a character boundary to at most `max` bytes, and marked "..." when cut: an id
// past the depth bound may be long enough to push the message itself out of its log line.
std::string Abbreviated(const std::string& text, std::size_t max, int charset) {
    if (text.size() <= max) return text;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* cut = begin;
    // Advances by whole characters while the next one still ends within `max` bytes, so a
    // multi-byte character that would straddle the bound is dropped entirely. For example, with
    // max 256 and an id made of three-byte characters, the 85th character ends at byte 255 and the
    // 86th would end at 258, so 255 bytes are kept and "..." is added.
    for (const char* next; (next = NextChar(cut, end, charset)) - begin <= std::ptrdiff_t(max);) {
        cut = next;
    }
    return std::string(begin, cut) + "...";
}

CDisplay* DisplayOf(CCorvane& engine) {
    // Null when there is no display service or it is not a CDisplay; the tags then return without
    // doing anything.
    return dynamic_cast<CDisplay*>(engine.Services().display.get());
}

// Engine events leave the layers through here; layers hold it weakly.
class CEngineEventSink : public ILayerEventSink {
public:
    // Keeps a reference to the engine it dispatches to, not ownership of it.
    explicit CEngineEventSink(CCorvane& engine) : m_engine(engine) {}
    void Fire(int kind, bool penetration, const CScriptBlock& block) override {
        // Passes the layer event kind, the penetration flag and the handler block on unchanged.
        m_engine.DispatchEvent(kind, penetration, block);
    }

private:
    CCorvane& m_engine;
};

// Hexadecimal colour: optional spaces and sign, an optional "0x", then hex digits; beyond 32 bits
// the value is 0xFFFFFFFF.
std::uint32_t HexColor(const std::string& text) {
    // Only spaces are skipped; a leading tab ends the parse with the value 0.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // A minus sign negates modulo 2^32: "-1" gives 0xFFFFFFFF and "-0x10" gives 0xFFFFFFF0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
    }
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        // Parsing stops at the first non-hex character, so "FF00zz" yields 0xFF00, and an empty or
        // digitless text yields 0.
        if (digit < 0) break;
        value = value * 16 + std::uint64_t(digit);
        // The clamp is checked after each digit and returns before any sign is applied, so
        // "1FFFFFFFF" and "-1FFFFFFFF" both give 0xFFFFFFFF.
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return negative ? std::uint32_t(0u - std::uint32_t(value)) : std::uint32_t(value);
}

// A solid-colour image; null when the surface manager does not make it (it says why).
std::shared_ptr<ISurface> SolidImage(CSurfaceManager& surfaces, const CScriptBlock& block) {
    const std::string& color = block.GetParam("color");
    // Exactly six characters (RRGGBB) give a 24-bit image; any other length, including "AARRGGBB"
    // or "0xRRGGBB", gives a 32-bit one.
    const auto bits = color.size() == 6 ? ISurface::PIXEL_BITS_24 : ISurface::PIXEL_BITS_32;
    std::shared_ptr<ISurface> image = surfaces.CreateImage(
        LeadingInt(block.GetParam("width")), LeadingInt(block.GetParam("height")), bits);
    // A refusal by CreateImage stays in the manager as the last failure, where LayerImage reads
    // it.
    if (!image) return nullptr;
    image->Lock();
    // For "FF0000", Fill gets 0x00FF0000; filling and ContentWritten happen while the image is
    // locked.
    image->Fill(HexColor(color));
    image->ContentWritten();
    image->Unlock();
    return image;
}

// Gives an image back to the surface manager when the last layer page showing it goes.
std::shared_ptr<ISurface> Managed(const std::shared_ptr<CDisplay>& display,
                                  std::shared_ptr<ISurface> surface) {
    // The deleter holds the display weakly, so layers never keep the display alive; if the display
    // is already gone, Release is not called.
    std::weak_ptr<CDisplay> owner = display;
    ISurface* raw = surface.get();
    // The returned pointer has its own reference count: its deleter owns the captured `surface`,
    // keeping it alive until every holder of the wrapper is gone, and only then hands it to
    // Release.
    return std::shared_ptr<ISurface>(raw, [owner, surface](ISurface*) {
        if (auto live = owner.lock()) live->Surfaces().Release(surface);
    });
}

// The image of [lyc]: the file, else a solid colour when the tag gives one; null after the
// message.
std::shared_ptr<ISurface> LayerImage(CCorvane& engine, const std::shared_ptr<CDisplay>& display,
                                     const CScriptBlock& block) {
    CSurfaceManager& surfaces = display->Surfaces();
    const std::string& file = block.GetParam("file");
    // Files come through Acquire and are wrapped so they go back to the manager; solid images from
    // CreateImage are returned unwrapped.
    if (std::shared_ptr<ISurface> loaded = surfaces.Acquire(file)) {
        return Managed(display, std::move(loaded));
    }
    // A file refused for its size is worth a message even when a colour stands in for it.
    bool reported = ReportImageRefusal(engine, block, "file", file, surfaces.GetLastFailure());
    // A colour stands in only when width, height and color are all given; otherwise the file
    // failure stands.
    if (block.HasParam("width") && block.HasParam("height") && block.HasParam("color")) {
        if (std::shared_ptr<ISurface> solid = SolidImage(surfaces, block)) return solid;
        // The || keeps `reported` true when the file refusal was already logged.
        reported = ReportImageRefusal(engine, block, "color", block.GetParam("color"),
                                      surfaces.GetLastFailure()) ||
                   reported;
    }
    // The generic file message appears only when neither refusal was about size or budget, and it
    // names `file` even when the colour also failed.
    if (!reported) Report(engine, 1, FILE_MESSAGE, block, file);
    return nullptr;
}

void DeleteLayer(CCorvane& engine, CDisplay& display, const std::string& id, bool restoring) {
    // Nodes are collected before detaching, while Find can still reach them. Keys are full ids:
    // the layer's own id and, for a group, each descendant's id under the "id." prefix.
    std::map<std::string, LayerNode> doomed;
    if (LayerNode node = display.Root()->Find(id)) {
        doomed[id] = node;
        if (node->GetKind() == CLayerSet::KIND_GROUP) node->Enumerate(id + ".", doomed);
    }
    // Tweens end with the layer: an endless one would keep it alive, and one that deletes at its
    // end would delete the next layer of the same id.
    for (const auto& entry : doomed) {
        if (auto* node = dynamic_cast<CCorvaneLayer*>(entry.second.get())) {
            node->StopTweens(display.Tweens());
        }
    }
    // Setting null detaches the id from the root; when there is no such layer, nothing was
    // collected and only this call runs.
    display.Root()->SetChild(id, nullptr);
    // Log entries are dropped for the layer and every descendant, so a replay will not rebuild
    // them; during a replay the log is left as it is.
    if (!restoring) {
        for (const auto& entry : doomed) engine.Services().layerTagLog->Remove(entry.first);
    }
}

void ReportSurfaces(CCorvane& engine, CDisplay& display) {
    // Nothing is logged unless the log mode is nonzero and level 3 is enabled.
    if (engine.Log().Mode() == 0 || !engine.Log().IsEnabled(3)) return;
    const struct {
        const char* label;
        const CSurfaceManager::CTable& table;
    } tables[] = {{"Active", display.Surfaces().GetActiveTable()},
                  {"Cache ", display.Surfaces().GetCacheTable()}};
    for (const auto& table : tables) {
        double bytes = 0;
        std::string names;
        for (const auto& [name, surface] : table.table) {
            bytes += surface->GetByteSize();
            names += name + ", ";
        }
        char size[64];
        // Sizes are printed in MB: 3145728 bytes gives "(3.000000MB): ", followed by the names,
        // each followed by ", ".
        std::snprintf(size, sizeof size, "(%fMB): ", bytes / 1024 / 1024);
        engine.Log().Write(3, table.label + std::string(size) + names);
    }
}

std::shared_ptr<CDisplay> SharedDisplayOf(CCorvane& engine) {
    return std::dynamic_pointer_cast<CDisplay>(engine.Services().display);
}

void TagLyc(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    const std::shared_ptr<CDisplay> display = SharedDisplayOf(engine);
    if (!display) return;
    const std::string& id = block.GetParam("id");
    // An id that is too deep is rejected before any image is loaded; the id in the message is cut
    // to 256 bytes.
    if (CLayerSet::PathDepth(id) > CLayerSet::MAX_PATH_DEPTH) {
        Report(engine, 1, TOO_DEEP_MESSAGE, block, Abbreviated(id, 256, engine.Charset()));
        return;
    }
    // The new layer is built before the old one is deleted, so a failed [lyc] leaves the existing
    // layer at that id untouched.
    const std::shared_ptr<CLayer> layer = MakeImageLayer(engine, display, block);
    if (!layer) return;
    // DeleteLayer also removes descendants and stops their tweens, so a group at this id is
    // replaced by a single image layer.
    DeleteLayer(engine, *display, id, restoring);
    display->Root()->SetChild(id, std::make_shared<CCorvaneLayer>(layer));
    // The log uses Replace, not Record: the id's list restarts with this [lyc], because the
    // earlier blocks described the layer just removed.
    if (!restoring) engine.Services().layerTagLog->Replace(id, {block});
}

// Merges `block` into the id's lyprop entry, or appends it.
void RecordMerged(ILayerTagLog& log, const std::string& id, const CScriptBlock& block) {
    // Entries returns a copy. Only the first entry with the same tag name is merged, parameter by
    // parameter with the new values winning, and the whole list is written back. For example,
    // [lyc, lyprop x=10 y=5] plus lyprop x=20 becomes [lyc, lyprop x=20 y=5].
    std::vector<CScriptBlock> entries = log.Entries(id);
    for (CScriptBlock& entry : entries) {
        if (entry.GetName() != block.GetName()) continue;
        for (const auto& [key, value] : block.GetParams()) entry.GetParams()[key] = value;
        log.Replace(id, std::move(entries));
        return;
    }
    // When the id has no entry for this tag yet, the block is appended after the existing ones.
    log.Record(id, block);
}

void TagLyprop(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    CDisplay* display = DisplayOf(engine);
    if (!display) return;
    const std::string& id = block.GetParam("id");
    const std::shared_ptr<CCorvaneLayer> node = display->FindNode(id);
    if (!node) {
        // An id that names no layer node may still address a message layer through the "~name"
        // form.
        IDisplayObject* message = FindMessageLayerById(engine, id);
        if (!message) {
            // A missing layer is logged at level 2, and nothing is recorded.
            Report(engine, 2, NOT_FOUND_MESSAGE, block, id);
            return;
        }
        ApplyDisplayProperties(*message, block.GetParams());
        // Message-layer properties are logged under the "~" id exactly as it was given.
        if (!restoring) RecordMerged(*engine.Services().layerTagLog, id, block);
        return;
    }
    // Generic properties go through ApplyProperties; threshold and draggable are then set on both
    // pages.
    node->ApplyProperties(block.GetParams());
    if (block.HasParam("clickablethreshold")) {
        const int threshold = LeadingInt(block.GetParam("clickablethreshold"));
        node->SetOnBothLayers([&](ILayer& layer) { layer.SetClickableThreshold(threshold); });
    }
    if (block.HasParam("draggable")) {
        // Any value other than exactly "0" enables dragging, including an empty one.
        const bool draggable = block.GetParam("draggable") != "0";
        node->SetOnBothLayers([&](ILayer& layer) { layer.SetDraggable(draggable); });
    }
    if (block.HasParam("alpha")) node->SetShownAlpha(LeadingInt(block.GetParam("alpha")));
    if (!restoring) RecordMerged(*engine.Services().layerTagLog, id, block);
}

void TagLydel(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    CDisplay* display = DisplayOf(engine);
    if (!display) return;
    DeleteLayer(engine, *display, block.GetParam("id"), restoring);
    ReportSurfaces(engine, *display);
}

void TagLydrag(CCorvane& engine, const CScriptBlock& block, bool) {
    CDisplay* display = DisplayOf(engine);
    if (!display) return;
    // [lydrag] is never logged; the restoring flag is ignored.
    const std::shared_ptr<CCorvaneLayer> node = display->FindNode(block.GetParam("id"));
    if (!node) {
        Report(engine, 2, NOT_FOUND_MESSAGE, block, block.GetParam("id"));
        return;
    }
    // The drag runs on the page that the prepare pass sees.
    if (ILayer* layer = node->ForeLayer()) layer->DragStart();
}

// --- Event handlers -----------------------------------------------------------------------------

// The set-on tags' handler block names its file, so that a label alone jumps within the script
// that set it. [lyevent] and [lytween] keep their block as written: a label without a file is
// looked up in the file that is current when the event fires.
CScriptBlock HandlerBlock(CCorvane& engine, const CScriptBlock& block) {
    CScriptBlock copy = block;
    // A block that already names a file, or that has no label, is returned unchanged.
    if (!copy.HasParam("file") && copy.HasParam("label")) {
        copy.GetParams()["file"] = engine.CurrentFile();
    }
    return copy;
}

bool Penetrates(int kind, const CScriptBlock& block) {
    // Only click and rollover handlers can stop an event from passing through; every other kind
    // always penetrates. For click or rollover, "penetration=1" penetrates, while a missing or "0"
    // value does not.
    if (kind != ILayer::EVENT_CLICK && kind != ILayer::EVENT_ROLLOVER) return true;
    return block.HasParam("penetration") && block.GetParam("penetration") != "0";
}

// Sets `record` as the handler of `kind` on the layer at the block's id (or with `set` false,
// empties it); true when there is no such layer.
bool SetLayerHandler(CCorvane& engine, const CScriptBlock& block, const CScriptBlock& record,
                     int kind, bool set) {
    CDisplay* display = DisplayOf(engine);
    if (!display) return true;
    const std::shared_ptr<CCorvaneLayer> node = display->FindNode(block.GetParam("id"));
    // With no such layer, nothing changes and the caller does not log.
    if (!node) return true;
    LayerHandler handler;
    if (set) {
        // Penetration is decided now from the tag's block and fixed in the handler, which
        // dispatches through the display's event sink.
        handler = std::make_shared<CLayerHandler>(display->EventSink(), kind,
                                                  Penetrates(kind, block), record);
    }
    // Both pages share one handler object; when `set` is false, both get an empty handler.
    node->SetOnBothLayers([&](ILayer& layer) { layer.SetEventHandler(kind, handler); });
    return false;
}

enum EVENT_TARGET { TARGET_LAYER, TARGET_GLOBAL, TARGET_KEY, TARGET_SOUND };

// Each row becomes two tags, "seton" plus name and "delon" plus name: 19 rows make 38 tags.
const struct {
    const char* name;  // after "seton" / "delon"
    EVENT_TARGET target;
    int kind;  // ILayer::EVENT_TYPE or CCorvane::GLOBAL_EVENT
} EVENT_TAGS[] = {
    {"click", TARGET_LAYER, ILayer::EVENT_CLICK},
    {"rollover", TARGET_LAYER, ILayer::EVENT_ROLLOVER},
    {"rollout", TARGET_LAYER, ILayer::EVENT_ROLLOUT},
    {"dragin", TARGET_LAYER, ILayer::EVENT_DRAGIN},
    {"drag", TARGET_LAYER, ILayer::EVENT_DRAG},
    {"dragout", TARGET_LAYER, ILayer::EVENT_DRAGOUT},
    {"push", TARGET_KEY, 0},
    {"soundfinish", TARGET_SOUND, 0},
    {"automodein", TARGET_GLOBAL, CCorvane::EVENT_AUTOMODE_IN},
    {"automodeout", TARGET_GLOBAL, CCorvane::EVENT_AUTOMODE_OUT},
    {"commandskipin", TARGET_GLOBAL, CCorvane::EVENT_COMMAND_SKIP_IN},
    {"commandskipout", TARGET_GLOBAL, CCorvane::EVENT_COMMAND_SKIP_OUT},
    {"controlskipin", TARGET_GLOBAL, CCorvane::EVENT_CONTROL_SKIP_IN},
    {"controlskipout", TARGET_GLOBAL, CCorvane::EVENT_CONTROL_SKIP_OUT},
    {"hidein", TARGET_GLOBAL, CCorvane::EVENT_HIDE_IN},
    {"hideout", TARGET_GLOBAL, CCorvane::EVENT_HIDE_OUT},
    {"backlogin", TARGET_GLOBAL, CCorvane::EVENT_BACKLOG_IN},
    {"backlogout", TARGET_GLOBAL, CCorvane::EVENT_BACKLOG_OUT},
    {"dirchg", TARGET_GLOBAL, CCorvane::EVENT_DIRECTION_CHANGE},
};

// One handler serves both families of a row; `set` tells seton from delon.
void RunEventTag(CCorvane& engine, const CScriptBlock& block, bool restoring, EVENT_TARGET target,
                 int kind, bool set) {
    switch (target) {
        case TARGET_LAYER:
            // For a found layer, both seton and delon blocks are appended to the log, so a replay
            // applies setting and deleting in their original order.
            if (!SetLayerHandler(engine, block, HandlerBlock(engine, block), kind, set) &&
                !restoring) {
                engine.Services().layerTagLog->Record(block.GetParam("id"), block);
            }
            break;
        case TARGET_KEY: {
            // Key handlers are keyed by the leading integer of "key"; a repeated seton replaces
            // the earlier one. The key, global and sound targets never touch the layer tag log.
            const int key = LeadingInt(block.GetParam("key"));
            if (set) {
                engine.KeyHandlers()[key] = HandlerBlock(engine, block);
            } else {
                engine.KeyHandlers().erase(key);
            }
            break;
        }
        case TARGET_GLOBAL:
            // delon stores an empty block in place of the handler rather than removing an entry.
            engine.GlobalHandler(CCorvane::GLOBAL_EVENT(kind)) =
                set ? HandlerBlock(engine, block) : CScriptBlock{};
            break;
        case TARGET_SOUND: {
            const CScriptBlock record = HandlerBlock(engine, block);
            // Finish handlers are set per sound id; delon passes null.
            engine.Services().sound->SetFinishHandler(block.GetParam("id"),
                                                      set ? &record : nullptr);
            break;
        }
    }
}

// The type names that [lyevent] accepts: the layer rows of EVENT_TAGS.
const struct {
    const char* name;
    int kind;
} EVENT_TYPES[] = {{"click", ILayer::EVENT_CLICK},     {"rollover", ILayer::EVENT_ROLLOVER},
                   {"rollout", ILayer::EVENT_ROLLOUT}, {"dragin", ILayer::EVENT_DRAGIN},
                   {"drag", ILayer::EVENT_DRAG},       {"dragout", ILayer::EVENT_DRAGOUT}};

// Keeps the id's lyevent entries so that a replay restores the same handlers and switches.
void RecordLyevent(ILayerTagLog& log, const std::string& id, const CScriptBlock& block) {
    // Traced for type=click on an id logged as [lyc, lyevent init]: mode=disable keeps both
    // entries and appends itself. A second disable merges into that entry. enable drops the
    // disable entry and appends nothing. reset drops every click lyevent entry, the init included.
    // A new init replaces the old init.
    const std::string& type = block.GetParam("type");
    const std::string& mode = block.GetParam("mode");
    std::vector<CScriptBlock> entries = log.Entries(id);
    std::vector<CScriptBlock> kept;
    bool merged = false;
    for (CScriptBlock& entry : entries) {
        // Entries match on tag name and type only, so other types and other tags are always kept.
        const bool same = entry.GetName() == block.GetName() && entry.GetParam("type") == type;
        if (same && (mode == "init" || mode == "reset")) continue;
        if (same && mode == "enable" && entry.GetParam("mode") == "disable") continue;
        if (same && mode == "disable" && entry.GetParam("mode") == "disable") {
            for (const auto& [key, value] : block.GetParams()) entry.GetParams()[key] = value;
            merged = true;
        }
        kept.push_back(std::move(entry));
    }
    if ((mode == "init" || mode == "disable") && !merged) kept.push_back(block);
    log.Replace(id, std::move(kept));
}

void TagLyevent(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    CDisplay* display = DisplayOf(engine);
    if (!display) return;
    int kind = -1;
    // An unknown or missing type leaves kind at -1, and the tag then does nothing, with no
    // message.
    for (const auto& type : EVENT_TYPES) {
        if (block.GetParam("type") == type.name) kind = type.kind;
    }
    const std::string& mode = block.GetParam("mode");
    const std::string& id = block.GetParam("id");
    const std::shared_ptr<CCorvaneLayer> node = display->FindNode(id);
    if (kind < 0 || !node) return;
    if (mode == "init" || mode == "reset") {
        // init sets the handler and reset empties it; the enable switch is left alone.
        SetLayerHandler(engine, block, block, kind, mode == "init");
    } else if (mode == "enable" || mode == "disable") {
        // enable and disable switch the event kind on the node without touching its handler.
        node->SetEventEnabled(kind, mode == "enable");
    } else {
        // Any other mode is ignored and not logged.
        return;
    }
    if (!restoring) RecordLyevent(*engine.Services().layerTagLog, id, block);
}

// The parameters each tag reads (engine/TagParameters.h); the layer properties are open-ended.
const CTagParameterRow LAYER_TAG_PARAMETERS[] = {
    {"lyc", "id file:image mask:image *"},
    {"lyprop", "id *"},
    {"lydel", "id"},
    {"animedel", "id"},
    {"lydrag", "id"},
    {"lyevent", "id type mode file:script label:label call handler:tag *"},
};

// The handler records of the set-on and delete-on tags pass every other parameter on.
constexpr const char* EVENT_TAG_PARAMETERS = "file:script label:label call handler:tag *";

// [animedel] runs the same handler as [lydel].
const struct {
    const char* name;
    CCorvane::TagHandler handler;
} LAYER_TAGS[] = {
    {"lyc", TagLyc},        {"lyprop", TagLyprop}, {"lydel", TagLydel},
    {"animedel", TagLydel}, {"lydrag", TagLydrag}, {"lyevent", TagLyevent},
};

}  // namespace

std::vector<CScriptBlock> CLayerTagMap::Entries(const std::string& layer) const {
    auto it = m_lists.find(layer);
    // Returns a copy, which is empty for an unknown layer.
    return it == m_lists.end() ? std::vector<CScriptBlock>{} : it->second;
}

void CLayerTagMap::Replace(const std::string& layer, std::vector<CScriptBlock> blocks) {
    // An empty list erases the key, so Replace never leaves an empty list behind.
    if (blocks.empty()) {
        m_lists.erase(layer);
    } else {
        m_lists[layer] = std::move(blocks);
    }
}

std::uint32_t HexColorWord(const std::string& text) {
    return HexColor(text);
}

void ReportTagMessage(CCorvane& engine, int level, const char* message, const CScriptBlock& block,
                      const std::string& value) {
    Report(engine, level, message, block, value);
}

std::shared_ptr<CLayer> MakeImageLayer(CCorvane& engine, const std::shared_ptr<CDisplay>& display,
                                       const CScriptBlock& block) {
    std::shared_ptr<ISurface> image = LayerImage(engine, display, block);
    // A failed image has already been reported.
    if (!image) return nullptr;
    std::shared_ptr<ISurface> mask;
    if (block.HasParam("mask")) {
        const std::string& name = block.GetParam("mask");
        CSurfaceManager& surfaces = display->Surfaces();
        if (std::shared_ptr<ISurface> loaded = surfaces.Acquire(name)) {
            mask = Managed(display, std::move(loaded));
        }
        // Only 8-bit masks are accepted. A mask that loaded in another format gets MASK_MESSAGE.
        // One that failed gets the size or budget message when that was the cause, and
        // MASK_MESSAGE otherwise.
        if (!mask || mask->GetPixelBits() != ISurface::PIXEL_BITS_8) {
            if (mask ||
                !ReportImageRefusal(engine, block, "mask", name, surfaces.GetLastFailure())) {
                Report(engine, 1, MASK_MESSAGE, block, name);
            }
            // Returning drops the only references to the image and any mask, so their wrappers
            // hand them back to the surface manager.
            return nullptr;
        }
    }
    // BeforeAttach is called before any layer holds the image.
    image->BeforeAttach();
    auto layer = std::make_shared<CLayer>(display->SharedRenderer(), display->Input());
    layer->SetImage(image);
    if (mask) layer->SetMask(mask);
    // The anchor uses integer halves: a 101×75 image anchors at (50, 37).
    layer->SetAnchorX(image->GetWidth() / 2);
    layer->SetAnchorY(image->GetHeight() / 2);
    return layer;
}

void ReportLayerNotFound(CCorvane& engine, const CScriptBlock& block, const std::string& id) {
    Report(engine, 2, NOT_FOUND_MESSAGE, block, id);
}

bool ReportImageRefusal(CCorvane& engine, const CScriptBlock& block, const std::string& param,
                        const std::string& value, const CSurfaceManager::CFailure& failure) {
    using CFailure = CSurfaceManager::CFailure;
    // Any other failure returns false, so the caller logs its own message.
    if (failure.kind != CFailure::TOO_LARGE && failure.kind != CFailure::OVER_BUDGET) return false;
    // Returns true even when nothing is logged, so callers do not fall back to the generic
    // message.
    if (!engine.Log().IsEnabled(1)) return true;
    CDisplay* display = DisplayOf(engine);
    const bool tooLarge = failure.kind == CFailure::TOO_LARGE;
    const std::string text =
        ConvertTextLossy(tooLarge ? TOO_LARGE_MESSAGE : OVER_BUDGET_MESSAGE, ENCODING::UTF8,
                         EncodingOfCharset(engine.Charset()), "?");
    const std::int64_t width = failure.image.width;
    const std::int64_t height = failure.image.height;
    if (tooLarge) {
        engine.Log().Format(1, text,
                            {engine.CurrentFile(), block.GetLine(), block.GetName(), param, value,
                             width, height, MAX_IMAGE_SIDE, MAX_IMAGE_BYTES >> 20});
    } else {
        // The budget is in bytes and shown in MB, so 268435456 shows as 256; without a display it
        // shows 0.
        const std::int64_t budget = display ? display->Surfaces().GetBudget() : 0;
        engine.Log().Format(1, text,
                            {engine.CurrentFile(), block.GetLine(), block.GetName(), param, value,
                             width, height, budget >> 20});
    }
    return true;
}

void RecordMergedLayerTag(ILayerTagLog& log, const std::string& id, const CScriptBlock& block) {
    RecordMerged(log, id, block);
}

IDisplayObject* FindMessageLayerById(CCorvane& engine, const std::string& id) {
    // "~" gives the name "" and "~sys" gives "sys"; an empty or other id returns null without
    // asking the message service.
    if (id.empty() || id[0] != '~') return nullptr;
    return engine.Services().messages->FindMessageLayer(id.substr(1));
}

void DeleteLayerTag(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    TagLydel(engine, block, restoring);
}

void RegisterLayerTags(CCorvane& engine) {
    // The plain layer tags come first, then the tween, animation, pixel-edit and slider tags, then
    // the 38 set-on and delete-on tags.
    for (const auto& tag : LAYER_TAGS) engine.RegisterTag(tag.name, tag.handler);
    engine.DescribeTags(LAYER_TAG_PARAMETERS);
    RegisterTweenTags(engine);
    RegisterAnimationTags(engine);
    RegisterPixelEditTags(engine);
    RegisterSliderTags(engine);
    for (const auto& row : EVENT_TAGS) {
        for (const bool set : {true, false}) {
            const EVENT_TARGET target = row.target;
            // Copied on each iteration so that each lambda captures its own row and flag by value.
            const int kind = row.kind;
            engine.DescribeTag(std::string(set ? "seton" : "delon") + row.name,
                               EVENT_TAG_PARAMETERS);
            engine.RegisterTag(std::string(set ? "seton" : "delon") + row.name,
                               [target, kind, set](CCorvane& e, const CScriptBlock& b, bool r) {
                                   RunEventTag(e, b, r, target, kind, set);
                               });
        }
    }
}

std::shared_ptr<CDisplay> InstallDisplay(CCorvane& engine,
                                         std::shared_ptr<IGraphicsRenderer> renderer) {
    // The display gets the engine's input. The event sink is set before the display becomes the
    // service and before the tags are registered.
    auto display = std::make_shared<CDisplay>(std::move(renderer), &engine.Input());
    display->SetEventSink(std::make_shared<CEngineEventSink>(engine));
    engine.Services().display = display;
    RegisterLayerTags(engine);
    RegisterTransitionTags(engine);
    return display;
}

}  // namespace corvane
