// Animation layers: a sequence of frames, each an image layer shown from its own time on, measured
// from the moment the animation was (re)started, with an optional loop point that starts it over.
// The shown frame is worked out from the clock in every draw pass; a frame that does not change
// adds the same draw item as before, so an idle animation never makes the screen compose again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "display/DisplayObject.h"

namespace corvane {

class CAnimationLayer : public CDisplayObject {
public:
    // Milliseconds of the engine's clock.
    using Clock = std::function<std::uint32_t()>;
    // Time after the start to a frame; an empty frame marks the loop point.
    using Frames = std::map<int, std::shared_ptr<IDisplayObject>>;

    explicit CAnimationLayer(Clock clock) : m_clock(std::move(clock)) {}

    // Starts the clock now with `frame` as the only frame, at time 0.
    virtual void Restart(std::shared_ptr<IDisplayObject> frame);
    // Sets the frame (or with null the loop point) at `time`, replacing whatever was there.
    virtual void Add(std::shared_ptr<IDisplayObject> frame, int time);
    virtual const Frames& GetFrames() const { return m_frames; }

    // The size of the frame at time 0; 0 without one.
    int GetWidth() const override;
    int GetHeight() const override;
    std::shared_ptr<IDisplayObject> Clone(bool copyValues) const override;

    // The frame shown at `now`, or null when nothing is: after the last frame of an animation
    // without a loop point, where a loop point is at or before time 0, or where the time falls on
    // no frame. Each loop that has passed moves the start time on.
    IDisplayObject* ShownFrame(std::uint32_t now);

protected:
    void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override;

private:
    Clock m_clock;
    Frames m_frames;
    std::uint32_t m_start = 0;
};

}  // namespace corvane
