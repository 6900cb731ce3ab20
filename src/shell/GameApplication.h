// The frame loop: window events first, and when none are waiting one frame (wait for the frame's
// time, update, draw unless late). Events posted from inside a frame are handled before the next
// frame. The loop ends with the code of the first QUIT event.
#pragma once

#include <deque>
#include <memory>

#include "shell/Fps.h"
#include "shell/WindowSystem.h"

namespace corvane {

class CGameApplication {
public:
    explicit CGameApplication(std::shared_ptr<IFramePacer> fps) : m_fps(std::move(fps)) {}
    virtual ~CGameApplication() = default;

    // Runs until a QUIT event, or until the pacer stops and the window has closed; returns the
    // exit code (0 for a normal end).
    virtual int Run();
    virtual void Update() = 0;
    virtual void Draw() = 0;

    void PostMessage(CWindowEvent::TYPE type);
    void PostQuit(int code);
    IFramePacer& Fps() { return *m_fps; }

protected:
    // The next event from the platform; false when none is waiting.
    virtual bool PollPlatformEvent(CWindowEvent& event) = 0;
    virtual void DispatchMessage(const CWindowEvent& event) = 0;

    std::shared_ptr<IFramePacer> m_fps;
    std::deque<CWindowEvent> m_posted;
};

}  // namespace corvane
