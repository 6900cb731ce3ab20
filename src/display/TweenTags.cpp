// The tween tags: [lytween] moves one property of a layer (or message layer) over a time,
// [tweenset] ... [/tweenset] chains tweens into one queue, [lytweendel] ends a layer's tweens.
// The targets keep the keys of their tweens so that deleting a layer stops them and
// [lytweendel] finishes them.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/Display.h"
#include "display/LayerTags.h"

namespace corvane {
namespace {

void SetLeft(IDisplayObject& object, int value) {
    object.SetLeft(value, true);
}
void SetTop(IDisplayObject& object, int value) {
    object.SetTop(value, true);
}
void SetAlpha(IDisplayObject& object, int value) {
    object.SetAlpha(value);
}
void SetXScale(IDisplayObject& object, int value) {
    object.SetXScale(value);
}
void SetYScale(IDisplayObject& object, int value) {
    object.SetYScale(value);
}
void SetRotate(IDisplayObject& object, int value) {
    object.SetRotate(value);
}

const struct {
    const char* name;
    PropertySet set;
    bool percent;  // script values in percent, set as 16.16
} TWEEN_PROPERTIES[] = {
    {"left", SetLeft, false},    {"top", SetTop, false},      {"alpha", SetAlpha, false},
    {"xscale", SetXScale, true}, {"yscale", SetYScale, true}, {"rotate", SetRotate, false},
};

CDisplay* DisplayOf(CCorvane& engine) {
    return dynamic_cast<CDisplay*>(engine.Services().display.get());
}

// What a tween tag acts on: a node of the tree (the root for "!") or a message layer.
struct CTweenTarget {
    std::shared_ptr<CCorvaneLayer> node;
    bool isMessageLayer = false;
    std::string messageLayer;  // the name after "~"; "" is the engine's own layer
    explicit operator bool() const { return node || isMessageLayer; }
};

CTweenTarget FindTarget(CCorvane& engine, CDisplay& display, const std::string& id) {
    CTweenTarget target;
    target.node = display.FindNode(id);
    if (!target.node && FindMessageLayerById(engine, id) != nullptr) {
        target.isMessageLayer = true;
        target.messageLayer = id.substr(1);
    }
    return target;
}

// The target of the block's id; reports the not-found message when there is none.
CTweenTarget TargetOf(CCorvane& engine, CDisplay& display, const CScriptBlock& block) {
    const std::string& id = block.GetParam("id");
    CTweenTarget target = FindTarget(engine, display, id);
    if (!target) ReportLayerNotFound(engine, block, id);
    return target;
}

std::set<CTweenTable::Key>* MessageKeys(CDisplay& display, const CTweenTarget& target) {
    return target.node ? nullptr : &display.MessageLayerTweens(target.messageLayer);
}

void GiveKey(CDisplay& display, const CTweenTarget& target, CTweenTable::Key key) {
    if (target.node) {
        target.node->AddTweenKey(display.Tweens(), key);
    } else {
        AddTweenKey(*MessageKeys(display, target), display.Tweens(), key);
    }
}

// Message layers are looked up at every step: the registry may drop one at any time.
CIntTween::Setter SetterFor(CCorvane& engine, const CTweenTarget& target, PropertySet set) {
    if (target.node) return NodePropertySetter(target.node, set);
    CCorvane* owner = &engine;
    const std::string name = target.messageLayer;
    return [owner, name, set](int value) {
        if (IDisplayObject* layer = owner->Services().messages->FindMessageLayer(name)) {
            set(*layer, value);
        }
    };
}

// Holds the script while its tween runs: the tween's end resumes it, and so does a stop (the
// layer went away), so that a waiting script never hangs on a tween that will not end.
class CScriptHoldingTween : public ITween {
public:
    CScriptHoldingTween(CCorvane& engine, std::unique_ptr<CIntTween> tween)
        : m_engine(engine), m_tween(std::move(tween)) {
        m_tween->SetCompletion([this] { Release(); });
    }
    bool Update(std::uint32_t nowMs) override { return m_tween->Update(nowMs); }
    void Stop() override {
        m_tween->Stop();
        Release();
    }
    void Finish() override { m_tween->Finish(); }

private:
    void Release() {
        if (m_released) return;
        m_released = true;
        if (m_engine.Status() == CCorvane::Waiting) m_engine.Resume();
    }

    CCorvane& m_engine;
    std::unique_ptr<CIntTween> m_tween;
    bool m_released = false;
};

bool IsOn(const CScriptBlock& block, const char* name) {
    return block.HasParam(name) && block.GetParam(name) != "0";
}

// The first of `names` that the block has, as an int; 0 when none.
int FirstInt(const CScriptBlock& block, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (block.HasParam(name)) return LeadingInt(block.GetParam(name));
    }
    return 0;
}

// What the tween leaves behind for save data: the tag itself when it never ends or deletes its
// layer (so it runs again after a load), else the end state as a property of the id.
void RecordTween(CCorvane& engine, const CScriptBlock& block, const char* param, int loops,
                 int yoyos) {
    ILayerTagLog& log = *engine.Services().layerTagLog;
    const std::string& id = block.GetParam("id");
    if (loops == -1 || yoyos == -1 || IsOn(block, "delete")) {
        log.Record(id, block);
        return;
    }
    const bool endsAtFrom =
        !block.HasParam("loop") && !block.HasParam("repeat") && yoyos > 0 && yoyos % 2 == 1;
    const char* end = endsAtFrom ? "from" : "to";
    CScriptBlock state("lyprop", block.GetLine());
    state.SetParam("id", id);
    state.SetParam(param, block.HasParam(end) ? block.GetParam(end) : "0");
    RecordMergedLayerTag(log, id, state);
}

void TagLytween(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    CDisplay* display = DisplayOf(engine);
    if (!display) return;
    const std::string& id = block.GetParam("id");
    const CTweenTarget target = TargetOf(engine, *display, block);
    if (!target) return;
    const std::string& param = block.GetParam("param");
    const auto* property = std::find_if(std::begin(TWEEN_PROPERTIES), std::end(TWEEN_PROPERTIES),
                                        [&](const auto& row) { return param == row.name; });
    if (property == std::end(TWEEN_PROPERTIES)) return;

    int from = LeadingInt(block.GetParam("from"));
    int to = LeadingInt(block.GetParam("to"));
    if (property->percent) {
        from = PercentToScale(from);
        to = PercentToScale(to);
    }
    const int duration = FirstInt(block, {"time", "msec"});
    CIntTween::Setter setter = SetterFor(engine, target, property->set);
    CDisplay::CTweenSet* collecting = display->OpenTweenSet().get();
    if (!collecting) setter(from);
    auto tween = std::make_unique<CIntTween>(std::move(setter), from, to, duration,
                                             LeadingInt(block.GetParam("delay")),
                                             EaseFromName(block.GetParam("ease")));
    const bool counted = block.HasParam("loop") || block.HasParam("repeat");
    if (counted) {
        tween->SetLoopCount(FirstInt(block, {"loop", "repeat"}));
    } else {
        tween->SetYoyoCount(LeadingInt(block.GetParam("yoyo")));
    }
    const int loops = tween->GetLoopCount();
    const int yoyos = tween->GetYoyoCount();

    std::unique_ptr<ITween> registered;
    if (IsOn(block, "sync")) {
        registered = std::make_unique<CScriptHoldingTween>(engine, std::move(tween));
        // Inside [tweenset] the queue starts at [/tweenset], which the script must still reach:
        // the wait begins there.
        if (!collecting) engine.SetStatus(CCorvane::Waiting);
    } else {
        if (IsOn(block, "delete")) {
            CCorvane* owner = &engine;
            tween->SetCompletion([owner, block] { DeleteLayerTag(*owner, block, false); });
        } else if (block.HasParam("file") || block.HasParam("label") || block.HasParam("handler")) {
            // A label without a file is looked up in the file current when the tween ends.
            CCorvane* owner = &engine;
            tween->SetCompletion(
                [owner, block] { owner->DispatchEvent(ILayer::EVENT_CLICK, true, block); });
        }
        registered = std::move(tween);
    }

    if (collecting) {
        collecting->queue.Append(std::move(registered));
        collecting->ids.push_back(id);
        collecting->sync = collecting->sync || IsOn(block, "sync");
    } else {
        GiveKey(*display, target, display->Tweens().Register(std::move(registered)));
    }
    if (!restoring) RecordTween(engine, block, property->name, loops, yoyos);
}

void TagTweenset(CCorvane& engine, const CScriptBlock&, bool) {
    CDisplay* display = DisplayOf(engine);
    if (!display || display->OpenTweenSet()) return;
    display->OpenTweenSet() = std::make_unique<CDisplay::CTweenSet>();
}

void TagTweensetEnd(CCorvane& engine, const CScriptBlock&, bool) {
    CDisplay* display = DisplayOf(engine);
    if (!display || !display->OpenTweenSet()) return;
    const std::unique_ptr<CDisplay::CTweenSet> set = std::move(display->OpenTweenSet());
    const CTweenTable::Key key =
        display->Tweens().Register(std::make_unique<CTweenQueue>(std::move(set->queue)));
    for (const std::string& id : set->ids) {
        if (const CTweenTarget target = FindTarget(engine, *display, id)) {
            GiveKey(*display, target, key);
        }
    }
    if (set->sync) engine.SetStatus(CCorvane::Waiting);
}

void TagLytweendel(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    CDisplay* display = DisplayOf(engine);
    if (!display) return;
    const std::string& id = block.GetParam("id");
    const CTweenTarget target = TargetOf(engine, *display, block);
    if (!target) return;
    if (target.node) {
        target.node->FinishTweens(display->Tweens());
    } else {
        EndTweens(*MessageKeys(*display, target), display->Tweens(), true);
    }
    if (restoring) return;
    ILayerTagLog& log = *engine.Services().layerTagLog;
    std::vector<CScriptBlock> kept;
    for (CScriptBlock& entry : log.Entries(id)) {
        if (entry.GetName() != "lytween") kept.push_back(std::move(entry));
    }
    log.Replace(id, std::move(kept));
}

const struct {
    const char* name;
    CCorvane::TagHandler handler;
} TWEEN_TAGS[] = {
    {"lytween", TagLytween},
    {"tweenset", TagTweenset},
    {"/tweenset", TagTweensetEnd},
    {"lytweendel", TagLytweendel},
};

// The parameters each tag reads (engine/TagParameters.h); a completion's handler record passes
// every other parameter on.
const CTagParameterRow TWEEN_TAG_PARAMETERS[] = {
    {"lytween",
     "id param from to time msec delay ease loop repeat yoyo sync delete file:script label:label "
     "call handler:tag *"},
    {"tweenset", ""},
    {"/tweenset", ""},
    {"lytweendel", "id"},
};

}  // namespace

void RegisterTweenTags(CCorvane& engine) {
    for (const auto& tag : TWEEN_TAGS) engine.RegisterTag(tag.name, tag.handler);
    engine.DescribeTags(TWEEN_TAG_PARAMETERS);
}

}  // namespace corvane
