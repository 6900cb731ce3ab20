/*
 * Keeps one state per key code, which Update advances from the input source each frame, and
 * answers queries from those states. The cursor is read at most once per frame and mapped through
 * the scale and offset. The single instance lives in a function-local holder that Create replaces
 * and Destroy empties. Wheel codes are written only by OnWheel and cleared only by a query that
 * consumes them, so a notch survives until something reads it.
 */
#include "input/Input.h"

#include <cmath>

namespace corvane {
namespace {

std::unique_ptr<CInput>& Holder() {
    static std::unique_ptr<CInput> instance;
    return instance;
}

bool IsWheel(int code) {
    return code == CInput::VK_WHEEL_UP || code == CInput::VK_WHEEL_DOWN;
}

}  // namespace

CInput* CInput::Instance() {
    return Holder().get();
}

CInput& CInput::Create(IInputSource& source) {
    Holder() = std::make_unique<CInput>(source);
    return *Holder();
}

void CInput::Destroy() {
    Holder().reset();
}

void CInput::Update(std::uint32_t nowMs) {
    for (int code = 0; code < KEY_COUNT; ++code) {
        if (IsWheel(code)) continue;
        int& state = m_state[code];
        if (m_source.IsKeyDown(code)) {
            if (state == KEY_UP || state == KEY_RELEASED) {
                state = KEY_PRESSED;
                m_pressTime[code] = nowMs;
            } else {
                // REPEATING needs strictly more than the delay: a key pressed at 1000 ms is HELD
                // at 1500 and REPEATING at 1501.
                state = m_pressTime[code] + REPEAT_DELAY_MS < std::int64_t(nowMs) ? KEY_REPEATING
                                                                                  : KEY_HELD;
            }
        } else {
            // RELEASED lasts one frame, since the next Update without the key turns it to UP.
            state = state == KEY_PRESSED || state == KEY_HELD || state == KEY_REPEATING
                        ? KEY_RELEASED
                        : KEY_UP;
        }
    }
    // The source forgets its taps only after every key has been read, and the cached cursor is
    // dropped so the new frame samples it again.
    m_source.EndSample();
    m_pointCached = false;
}

void CInput::DropEdges() {
    for (int code = 0; code < KEY_COUNT; ++code) {
        if (IsWheel(code)) continue;
        int& state = m_state[code];
        if (state == KEY_PRESSED || state == KEY_REPEATING) state = KEY_HELD;
        if (state == KEY_RELEASED) state = KEY_UP;
    }
}

void CInput::Reset() {
    m_state.fill(KEY_UP);
    m_pressTime.fill(0);
}

int CInput::OnWheel(bool up) {
    const int code = up ? VK_WHEEL_UP : VK_WHEEL_DOWN;
    m_state[code] = KEY_PRESSED;
    return code;
}

int CInput::GetState(int code) const {
    return code >= 0 && code < KEY_COUNT ? m_state[code] : KEY_UP;
}

bool CInput::Query(int code, bool (*accept)(int state), bool consumesWheel) {
    if (code < 0 || code >= KEY_COUNT || !m_source.IsForeground()) return false;
    // A click elsewhere, on the title bar for instance, is not the game's.
    if ((code == VK_LBUTTON || code == VK_RBUTTON) && !IsInClient()) return false;
    if (!accept(m_state[code])) return false;
    // IsUpEdge passes false here; the other queries clear a wheel notch they accept, so one notch
    // answers one query.
    if (consumesWheel && IsWheel(code)) m_state[code] = KEY_UP;
    return true;
}

bool CInput::IsUpEdge(int code) {
    return Query(
        code, [](int s) { return s == KEY_RELEASED; }, false);
}

bool CInput::IsDownEdge(int code) {
    return Query(
        code, [](int s) { return s == KEY_PRESSED; }, true);
}

bool CInput::IsDown(int code) {
    return Query(
        code, [](int s) { return s == KEY_PRESSED || s == KEY_HELD || s == KEY_REPEATING; }, true);
}

bool CInput::IsPush(int code) {
    return Query(
        code, [](int s) { return s == KEY_PRESSED || s == KEY_REPEATING; }, true);
}

void CInput::ReadCursor() {
    if (m_pointCached) return;
    m_source.GetCursor(m_clientPoint.x, m_clientPoint.y);
    // Adding 0.5 before floor rounds to the nearest game pixel: client x 106, offset 5 and scale
    // 0.5 give 50.5 + 0.5, which floors to 51.
    m_gamePoint.x = int(std::floor((float(m_clientPoint.x) - m_offsetX) * m_scale + 0.5f));
    m_gamePoint.y = int(std::floor((float(m_clientPoint.y) - m_offsetY) * m_scale + 0.5f));
    m_pointCached = true;
}

CInput::CPosition CInput::GetPoint() {
    ReadCursor();
    return m_gamePoint;
}

CInput::CPosition CInput::GetClientPoint() {
    ReadCursor();
    return m_clientPoint;
}

bool CInput::IsInClient() {
    ReadCursor();
    int width = 0, height = 0;
    m_source.GetClientSize(width, height);
    return m_clientPoint.x >= 0 && m_clientPoint.y >= 0 && m_clientPoint.x < width &&
           m_clientPoint.y < height;
}

void CInput::SetCursor(int gameX, int gameY) {
    // The inverse mapping divides by the scale, so a zero or negative scale moves nothing; game 50
    // at scale 0.5 and offset 5 goes to client 105.
    if (m_scale <= 0.0f) return;
    m_source.MoveCursor(int(std::floor(float(gameX) / m_scale + m_offsetX)),
                        int(std::floor(float(gameY) / m_scale + m_offsetY)));
    m_pointCached = false;
}

}  // namespace corvane
