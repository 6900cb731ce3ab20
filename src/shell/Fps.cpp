#include "shell/Fps.h"

namespace corvane {
namespace {
constexpr std::uint32_t ONE_SECOND = 1024000;
}

CFps::CFps(IClock& clock, std::uint32_t fps)
    : m_clock(clock), m_fps(fps == 0 ? 1 : fps), m_period(ONE_SECOND / m_fps) {}

void CFps::Restart() {
    m_period = ONE_SECOND / m_fps;
    m_last = 0;
    m_carry = 0;
    m_skipDraw = false;
    m_noWait = false;
}

bool CFps::Wait() {
    const std::uint32_t now = m_clock.NowMs() << 10;
    if (m_noWait) {
        m_last = 0;
        m_skipDraw = false;
        return false;
    }
    if (m_last == 0) {
        m_last = now;
        m_skipDraw = false;
        return false;
    }
    // Unsigned, so that a clock that went backwards reads as a huge step and resynchronises.
    const std::uint32_t elapsed = now - m_last;
    if (elapsed >= ONE_SECOND) {
        Restart();
        m_last = now;
        return false;
    }
    const std::int32_t remaining =
        std::int32_t(m_period) + m_carry - static_cast<std::int32_t>(elapsed);
    if (remaining < 0) {
        // Late: keep updating, skip this draw, and move the next target on by one period.
        m_carry += std::int32_t(m_period);
        m_skipDraw = true;
    } else if (remaining < 1024) {
        m_last = now;
        m_carry = remaining;
        m_skipDraw = false;
    } else {
        m_clock.SleepMs(std::uint32_t(remaining) >> 10);
        const std::uint32_t t = m_clock.NowMs() << 10;
        m_last = t;
        m_carry = remaining - static_cast<std::int32_t>(t - now);
        m_skipDraw = false;
    }
    return false;
}

}  // namespace corvane
