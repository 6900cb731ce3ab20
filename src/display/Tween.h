// Tweens: one integer property of a display object moved from a start to an end value over a
// time along an easing curve, with an optional delay, loops or back-and-forth swings and a
// completion run when the motion ends. Tweens do nothing until their first Update, which fixes
// their start time; every tween of the engine lives in one CTweenTable, advanced once a frame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

class ITween {
public:
    virtual ~ITween() = default;
    // Moves to `nowMs`; true once the tween has ended.
    virtual bool Update(std::uint32_t nowMs) = 0;
    // Ends without a final value and without the completion.
    virtual void Stop() = 0;
    // Sets the final value, ends and runs the completion (nothing when already ended).
    virtual void Finish() = 0;
};

// Easing curves by number: 0 linear, 1-30 the quad, cubic, quart, quint, expo, circ, sine, back,
// elastic and bounce families, each in, out, in-out; any other number is linear.
enum EASE : int { EASE_LINEAR = 0, EASE_COUNT = 31 };

// The curve named `name` ("easein_quad" ... "easeinout_bounce"); linear for anything else.
int EaseFromName(const std::string& name);
// The eased value at `t` of `d` milliseconds from `b` by change `c`. `a` and `p` are the curve's
// two parameters (0: the curve's defaults).
double EaseValue(int ease, double t, double b, double c, double d, double a = 0, double p = 0);

template <typename T>
class TTween : public ITween {
public:
    using Setter = std::function<void(T)>;
    using Completion = std::function<void()>;

    TTween(Setter setter, T from, T to, int durationMs, int delayMs = 0, int ease = EASE_LINEAR)
        : m_setter(std::move(setter)),
          m_from(static_cast<double>(from)),
          m_to(static_cast<double>(to)),
          m_duration(durationMs),
          m_delay(delayMs),
          m_ease(ease) {}

    bool Update(std::uint32_t nowMs) override;
    void Stop() override { m_ended = true; }
    void Finish() override;

    void SetEaseParameters(double first, double second) {
        m_first = first;
        m_second = second;
    }
    // 0 none, -1 (or any negative count) endless.
    void SetLoopCount(int count) { m_loops = count < 0 ? -1 : count; }
    int GetLoopCount() const { return m_loops; }
    void SetYoyoCount(int count) { m_yoyos = count < 0 ? -1 : count; }
    int GetYoyoCount() const { return m_yoyos; }
    // Whether the tween now moves from the end value back to the start value.
    bool IsReversed() const { return m_reversed; }
    void SetCompletion(Completion completion) { m_completion = std::move(completion); }
    bool IsEnded() const { return m_ended; }

private:
    Setter m_setter;
    Completion m_completion;
    double m_from;
    double m_to;
    int m_duration;
    int m_delay;
    int m_ease;
    double m_first = 0;
    double m_second = 0;
    std::uint32_t m_start = 0;
    std::uint32_t m_end = 0;
    bool m_started = false;
    int m_loops = 0;
    int m_yoyos = 0;
    bool m_reversed = false;
    bool m_ended = false;
};

// Implemented for int in Tween.cpp.
extern template class TTween<int>;
using CIntTween = TTween<int>;

// Tweens run one after another, front first; the next starts in the frame the previous ends.
class CTweenQueue : public ITween {
public:
    void Append(std::unique_ptr<ITween> tween) { m_tweens.push_back(std::move(tween)); }
    bool Empty() const { return m_tweens.empty(); }
    bool Update(std::uint32_t nowMs) override;
    void Stop() override;
    void Finish() override;

private:
    std::deque<std::unique_ptr<ITween>> m_tweens;
};

}  // namespace corvane
