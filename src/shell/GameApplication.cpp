/*
 * Runs events posted from inside the program before platform events, and runs a frame only when
 * neither is waiting. The first time the pacer stops, it posts one CLOSE. The next stop ends the
 * loop with 0.
 */
#include "shell/GameApplication.h"

namespace corvane {

void CGameApplication::PostMessage(CWindowEvent::TYPE type) {
    CWindowEvent event;
    event.type = type;
    m_posted.push_back(event);
}

void CGameApplication::PostQuit(int code) {
    CWindowEvent event;
    event.type = CWindowEvent::QUIT;
    event.code = code;
    m_posted.push_back(event);
}

int CGameApplication::Run() {
    bool closing = false;
    for (;;) {
        CWindowEvent event;
        if (!m_posted.empty()) {
            // Posted events are taken first, so anything posted during a frame is handled before
            // the next frame.
            event = std::move(m_posted.front());
            m_posted.pop_front();
        } else if (!PollPlatformEvent(event)) {
            if (!m_fps->Wait()) {
                Update();
                if (!m_fps->SkipDraw()) Draw();
            } else if (!closing) {
                // The frame budget is spent: close as the player would.
                closing = true;
                PostMessage(CWindowEvent::CLOSE);
            } else {
                // A second stop, after the posted CLOSE has been dispatched, ends the run
                // normally.
                return 0;
            }
            continue;
        }
        // QUIT is never dispatched: its code ends the loop at once, even when other posted events
        // remain queued.
        if (event.type == CWindowEvent::QUIT) return event.code;
        DispatchMessage(event);
    }
}

}  // namespace corvane
