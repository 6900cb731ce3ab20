// Frame pacing for the frame loop. CFps holds a real-time run to its frame rate: it sleeps when
// early, skips drawing (never updating) when late, keeps sub-millisecond remainders so that the
// long-run rate is exact, and resynchronises after a stall of a second or a backwards clock.
#pragma once

#include <cstdint>

namespace corvane {

// Milliseconds since an arbitrary start, wrapping at 2^32.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint32_t NowMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
};

// The processor time the calling thread has used, in milliseconds: it only moves forward, never
// with a frame clock, and only while the thread runs, so that a loaded machine does not make it
// run ahead. Implemented per platform under src/platform/.
class CThreadCpuClock : public IClock {
public:
    std::uint32_t NowMs() override;
    // Sleeps in real time (the thread's processor time stands still meanwhile).
    void SleepMs(std::uint32_t ms) override;
};

class IFramePacer {
public:
    virtual ~IFramePacer() = default;
    // Waits for the next frame's time. Returns true when no further frame should run.
    virtual bool Wait() = 0;
    // Whether the frame just started is late and should not be drawn.
    virtual bool SkipDraw() const = 0;
    // While set (a skip mode), frames run back to back.
    virtual void SetNoWait(bool noWait) = 0;
    // The frame's time for tweens, input and the engine.
    virtual std::uint32_t NowMs() = 0;
};

class CFps : public IFramePacer {
public:
    // The clock is borrowed and must outlive the limiter.
    CFps(IClock& clock, std::uint32_t fps);

    bool Wait() override;
    bool SkipDraw() const override { return m_skipDraw; }
    void SetNoWait(bool noWait) override { m_noWait = noWait; }
    std::uint32_t NowMs() override { return m_clock.NowMs(); }

private:
    void Restart();

    IClock& m_clock;
    std::uint32_t m_fps;
    // Times are in 1/1024 ms: the clock's milliseconds shifted left by 10 bits.
    std::uint32_t m_period;
    std::uint32_t m_last = 0;  // start of the current frame; 0 = not started
    std::int32_t m_carry = 0;
    bool m_skipDraw = false;
    bool m_noWait = false;
};

}  // namespace corvane
