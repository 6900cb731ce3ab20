/*
 * Plays an animation layer by choosing, on each draw, the frame whose time has been reached since
 * the last restart. It also handles the anime tag, which builds and changes these layers: mode
 * init makes a new layer with one frame at time 0, add puts more image frames in, and end sets the
 * loop point. Frames sit in a map ordered by time, and the shown frame is looked up there on every
 * draw, so adding a frame needs no other bookkeeping.
 */
#include "display/AnimationLayer.h"

#include "display/Display.h"
#include "display/LayerTags.h"

namespace corvane {

void CAnimationLayer::Restart(std::shared_ptr<IDisplayObject> frame) {
    m_start = m_clock();
    m_frames.clear();
    m_frames[0] = std::move(frame);
    // Width and height are read from the frame at time 0, so replacing it marks the bounds dirty;
    // Add below does the same only for time 0.
    MarkDirty(DIRTY_BOUNDS);
}

void CAnimationLayer::Add(std::shared_ptr<IDisplayObject> frame, int time) {
    m_frames[time] = std::move(frame);
    if (time == 0) MarkDirty(DIRTY_BOUNDS);
}

int CAnimationLayer::GetWidth() const {
    const auto first = m_frames.find(0);
    return first != m_frames.end() && first->second ? first->second->GetWidth() : 0;
}

int CAnimationLayer::GetHeight() const {
    const auto first = m_frames.find(0);
    return first != m_frames.end() && first->second ? first->second->GetHeight() : 0;
}

std::shared_ptr<IDisplayObject> CAnimationLayer::Clone(bool copyValues) const {
    auto copy = std::make_shared<CAnimationLayer>(m_clock);
    // Without copyValues the copy has the same clock and no frames.
    if (!copyValues) return copy;
    copy->CopyValuesFrom(*this);
    // Copying the map copies the pointers, so both layers draw the same frame objects.
    copy->m_frames = m_frames;
    copy->m_start = m_start;
    return copy;
}

IDisplayObject* CAnimationLayer::ShownFrame(std::uint32_t now) {
    // The clock may wrap; the distance from the start never does.
    std::int64_t elapsed = std::uint32_t(now - m_start);
    // Only the earliest loop point can be reached: the animation starts over there. Worked out
    // with a modulo, so a long pause costs nothing and a loop point at 0 cannot loop forever.
    for (const auto& [time, frame] : m_frames) {
        // An entry that has a frame, or a time not reached yet, cannot end a loop.
        if (frame || time > elapsed) continue;
        if (time <= 0) return nullptr;
        // Whole loops that have passed move into the start time. For example, a loop point at 1000
        // with 2500 ms elapsed moves the start on by 2000 and leaves 500.
        const std::int64_t passed = elapsed - elapsed % time;
        m_start += std::uint32_t(passed);
        elapsed -= passed;
        break;
    }
    // Each entry reached moves shown on, and the first entry past elapsed returns the entry before
    // it. With frames at 0, 300 and 600 and 500 elapsed, the frame at 300 is shown. Without an
    // entry at time 0, a time before the first entry finds nothing.
    int shown = 0;
    for (const auto& [time, frame] : m_frames) {
        if (time > elapsed) {
            const auto found = m_frames.find(shown);
            return found == m_frames.end() ? nullptr : found->second.get();
        }
        shown = time;
    }
    // Past the last entry, which is a frame: that frame is never shown.
    return nullptr;
}

void CAnimationLayer::OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) {
    // Drawing can also move the start time on, because ShownFrame does.
    if (IDisplayObject* frame = ShownFrame(m_clock())) frame->Draw(world, alpha, list);
}

namespace {

constexpr const char* NOT_FOUND_MESSAGE =
    "%s(%d): [%s id=\"%s\"] 指定されたアニメーションが見つかりません。";

void TagAnime(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    // The tag does nothing unless the engine's display is a CDisplay.
    const auto display = std::dynamic_pointer_cast<CDisplay>(engine.Services().display);
    if (!display) return;
    const std::string& mode = block.GetParam("mode");
    const std::string& id = block.GetParam("id");
    std::shared_ptr<CLayer> frame;
    if (mode != "end") {
        // Every mode but end needs an image layer; when none is made, the tag ends here.
        frame = MakeImageLayer(engine, display, block);
        if (!frame) return;
        ApplyDisplayProperties(*frame, block.GetParams());
    }
    if (mode == "init") {
        IClock& clock = engine.Clock();
        // The clock is captured by reference, so the engine's clock has to outlive the layer.
        auto animation = std::make_shared<CAnimationLayer>([&clock] { return clock.NowMs(); });
        animation->Restart(frame);
        DeleteLayerTag(engine, block, restoring);
        display->Root()->SetChild(id, std::make_shared<CCorvaneLayer>(animation));
        // The log for id is replaced by this one block, while add and end below append to it.
        if (!restoring) engine.Services().layerTagLog->Replace(id, {block});
        return;
    }
    const std::shared_ptr<CCorvaneLayer> node = display->FindNode(id);
    CAnimationLayer* animation = nullptr;
    // The animation is changed on the node's back content, and only when that content is a
    // CAnimationLayer.
    if (node && node->GetKind() == CLayerSet::KIND_OBJECT &&
        dynamic_cast<const CAnimationLayer*>(&node->BackContent())) {
        animation = dynamic_cast<CAnimationLayer*>(&node->BackContentForWriting());
    }
    if (!animation) {
        ReportTagMessage(engine, 1, NOT_FOUND_MESSAGE, block, id);
        return;
    }
    // Any other mode is ignored once the layer is found. For end, frame is still null here, so
    // this sets the loop point at time.
    if (mode != "add" && mode != "end") return;
    animation->Add(frame, LeadingInt(block.GetParam("time")));
    if (!restoring) engine.Services().layerTagLog->Record(id, block);
}

const CTagParameterRow ANIMATION_TAG_PARAMETERS[] = {
    {"anime", "mode id file:image mask:image time *"},
};

}  // namespace

void RegisterAnimationTags(CCorvane& engine) {
    engine.RegisterTag("anime", TagAnime);
    engine.DescribeTags(ANIMATION_TAG_PARAMETERS);
}

}  // namespace corvane
