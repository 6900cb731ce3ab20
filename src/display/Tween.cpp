/*
 * Easing curves, and tweens that drive integer properties with them. Each curve maps elapsed time
 * t of duration d to a value going from b toward b + c. A table indexed by ease number finds the
 * curves, and script names map to those numbers. TTween::Update fixes its timing on its first call
 * and pushes the eased value, truncated into range, to its setter. At a leg's end it repeats,
 * reverses for a yoyo, or ends and runs its completion. CTweenQueue runs tweens one after another.
 */
#include "display/Tween.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace corvane {

namespace {

// The curves' constants are single-precision values widened to double (pi is 3.14159274...):
// the eased values, and so the integers that layers receive, depend on these exact bits.
constexpr double PI = 3.1415927410125732;
constexpr double HALF_PI = 1.5707963705062866;
constexpr double TWO_PI = 6.2831854820251465;
constexpr double BACK_OVERSHOOT = 1.7015800476074219;
constexpr double BACK_INOUT_FACTOR = 1.524999976158142;
constexpr double ELASTIC_PERIOD = 0.30000001192092896;
constexpr double ELASTIC_INOUT_PERIOD = 0.45000001788139343;

// One curve: time t of duration d, start b, change c, the curve's parameters a and p.
using EaseFunction = double (*)(double t, double b, double c, double d, double a, double p);

// Constant rate: t = d/2 gives b + c/2.
double Linear(double t, double b, double c, double d, double, double) {
    return b + t * (c / d);
}

double QuadIn(double t, double b, double c, double d, double, double) {
    t /= d;
    return b + c * t * t;
}
double QuadOut(double t, double b, double c, double d, double, double) {
    t /= d;
    return b - c * t * (t - 2);
}
double QuadInOut(double t, double b, double c, double d, double, double) {
    // u runs from 0 to 2 over the duration. The second half is shifted by 1, so both halves meet
    // at b + c/2 when u is 1.
    double u = t / (d / 2);
    if (u < 1) return b + c / 2 * u * u;
    u -= 1;
    return b - c / 2 * (u * (u - 2) - 1);
}

double CubicIn(double t, double b, double c, double d, double, double) {
    t /= d;
    return b + c * t * t * t;
}
double CubicOut(double t, double b, double c, double d, double, double) {
    t = t / d - 1;
    return b + c * (t * t * t + 1);
}
double CubicInOut(double t, double b, double c, double d, double, double) {
    double u = t / (d / 2);
    if (u < 1) return b + c / 2 * u * u * u;
    // Shifting by 2 puts the second half on -1 to 0, so u of 2 lands exactly on b + c.
    u -= 2;
    return b + c / 2 * (u * u * u + 2);
}

double QuartIn(double t, double b, double c, double d, double, double) {
    t /= d;
    return b + c * t * t * t * t;
}
double QuartOut(double t, double b, double c, double d, double, double) {
    t = t / d - 1;
    return b - c * (t * t * t * t - 1);
}
double QuartInOut(double t, double b, double c, double d, double, double) {
    double u = t / (d / 2);
    if (u < 1) return b + c / 2 * u * u * u * u;
    u -= 2;
    return b - c / 2 * (u * u * u * u - 2);
}

double QuintIn(double t, double b, double c, double d, double, double) {
    t /= d;
    return b + c * t * t * t * t * t;
}
double QuintOut(double t, double b, double c, double d, double, double) {
    t = t / d - 1;
    return b + c * (t * t * t * t * t + 1);
}
double QuintInOut(double t, double b, double c, double d, double, double) {
    double u = t / (d / 2);
    if (u < 1) return b + c / 2 * u * u * u * u * u;
    u -= 2;
    return b + c / 2 * (u * u * u * u * u + 2);
}

double ExpoIn(double t, double b, double c, double d, double, double) {
    // Without this test, t of 0 would give b + c/1024, since 2 to the power -10 is 1/1024.
    if (t == 0) return b;
    return b + c * std::pow(2.0, 10 * (t / d - 1));
}
double ExpoOut(double t, double b, double c, double d, double, double) {
    // The formula would otherwise stop c/1024 short of b + c at t equal to d.
    if (t == d) return b + c;
    return b + c * (1 - std::pow(2.0, -10 * (t / d)));
}
double ExpoInOut(double t, double b, double c, double d, double, double) {
    if (t == 0) return b;
    if (t == d) return b + c;
    const double u = t / (d / 2);
    if (u < 1) return b + c / 2 * std::pow(2.0, 10 * (u - 1));
    return b + c / 2 * (2 - std::pow(2.0, -10 * (u - 1)));
}

double CircIn(double t, double b, double c, double d, double, double) {
    t /= d;
    return b - c * (std::sqrt(1 - t * t) - 1);
}
double CircOut(double t, double b, double c, double d, double, double) {
    t = t / d - 1;
    return b + c * std::sqrt(1 - t * t);
}
double CircInOut(double t, double b, double c, double d, double, double) {
    double u = t / (d / 2);
    if (u < 1) return b - c / 2 * (std::sqrt(1 - u * u) - 1);
    u -= 2;
    return b + c / 2 * (std::sqrt(1 - u * u) + 1);
}

double SineIn(double t, double b, double c, double d, double, double) {
    return b + c - c * std::cos(t / d * HALF_PI);
}
double SineOut(double t, double b, double c, double d, double, double) {
    return b + c * std::sin(t / d * HALF_PI);
}
double SineInOut(double t, double b, double c, double d, double, double) {
    return b - c / 2 * (std::cos(PI * (t / d)) - 1);
}

double BackOvershoot(double a) {
    // An `a` of 0 selects the default overshoot.
    return a == 0 ? BACK_OVERSHOOT : a;
}
double BackIn(double t, double b, double c, double d, double a, double) {
    const double s = BackOvershoot(a);
    t /= d;
    return b + c * t * t * ((s + 1) * t - s);
}
double BackOut(double t, double b, double c, double d, double a, double) {
    const double s = BackOvershoot(a);
    t = t / d - 1;
    return b + c * (t * t * ((s + 1) * t + s) + 1);
}
double BackInOut(double t, double b, double c, double d, double a, double) {
    const double s = BackOvershoot(a) * BACK_INOUT_FACTOR;
    double u = t / (d / 2);
    if (u < 1) return b + c / 2 * (u * u * ((s + 1) * u - s));
    u -= 2;
    return b + c / 2 * (u * u * ((s + 1) * u + s) + 2);
}

// The elastic curves' amplitude `a`, period `p` (d * `period` when 0) and phase `s`.
void ElasticShape(double c, double d, double period, double& a, double& p, double& s) {
    // `a` and `p` are the curve's own copies, changed in place. A zero period becomes `period`
    // times the duration, about 300 for d 1000 with ELASTIC_PERIOD.
    if (p == 0) p = d * period;
    // An amplitude of 0, or one below the integer part of |c|, is replaced by c with a
    // quarter-period phase. For example, c 100 with a 50 gives a 100 and s p/4.
    if (a == 0 || a < static_cast<double>(static_cast<long long>(std::fabs(c)))) {
        a = c;
        s = p / 4;
    } else {
        s = p / TWO_PI * std::asin(c / a);
    }
}
double ElasticIn(double t, double b, double c, double d, double a, double p) {
    if (t == 0) return b;
    t /= d;
    if (t == 1) return b + c;
    double s = 0;
    ElasticShape(c, d, ELASTIC_PERIOD, a, p, s);
    t -= 1;
    // t now runs from -1 to 0, so the factor 2 to the power 10t grows from 1/1024 to 1 toward the
    // end.
    return b - a * std::pow(2.0, 10 * t) * std::sin((t * d - s) * TWO_PI / p);
}
double ElasticOut(double t, double b, double c, double d, double a, double p) {
    if (t == 0) return b;
    t /= d;
    if (t == 1) return b + c;
    double s = 0;
    ElasticShape(c, d, ELASTIC_PERIOD, a, p, s);
    return b + c + a * std::pow(2.0, -10 * t) * std::sin((t * d - s) * TWO_PI / p);
}
double ElasticInOut(double t, double b, double c, double d, double a, double p) {
    if (t == 0) return b;
    const double u = t / (d / 2);
    // u of 2 is the end of the duration.
    if (u == 2) return b + c;
    double s = 0;
    ElasticShape(c, d, ELASTIC_INOUT_PERIOD, a, p, s);
    const double v = u - 1;
    const double wave = std::sin((v * d - s) * TWO_PI / p);
    // v is 0 at the middle. The first half damps the wave toward the start, and the second half
    // damps it toward the end.
    if (u < 1) return b - 0.5 * a * std::pow(2.0, 10 * v) * wave;
    return b + c + 0.5 * a * std::pow(2.0, -10 * v) * wave;
}

double BounceOut(double t, double b, double c, double d, double, double) {
    double x = t / d;
    // 7.5625 is 2.75 squared, so the first arc reaches exactly c at x = 1/2.75. Each later arc
    // dips to 0.75, 0.9375 and 0.984375 of c at its vertex and returns to c at its ends, with x of
    // 1 included.
    if (x < 1 / 2.75) return c * 7.5625 * x * x + b;
    if (x < 2 / 2.75) {
        x -= 1.5 / 2.75;
        return c * (7.5625 * x * x + 0.75) + b;
    }
    if (x < 2.5 / 2.75) {
        x -= 2.25 / 2.75;
        return c * (7.5625 * x * x + 0.9375) + b;
    }
    x -= 2.625 / 2.75;
    return c * (7.5625 * x * x + 0.984375) + b;
}
double BounceIn(double t, double b, double c, double d, double, double) {
    // BounceOut mirrored in both time and value.
    return c - BounceOut(d - t, 0, c, d, 0, 0) + b;
}
double BounceInOut(double t, double b, double c, double d, double, double) {
    // Each half plays the whole curve in half the time at half the height. The second half is
    // raised by c/2.
    if (t < d / 2) return b + BounceIn(2 * t, 0, c, d, 0, 0) * 0.5;
    return b + BounceOut(2 * t - d, 0, c, d, 0, 0) * 0.5 + c / 2;
}

struct CEaseRow {
    const char* name;
    EaseFunction function;
};

// Indexed by ease number.
constexpr CEaseRow EASES[EASE_COUNT] = {
    {"linear", Linear},
    {"easein_quad", QuadIn},
    {"easeout_quad", QuadOut},
    {"easeinout_quad", QuadInOut},
    {"easein_cubic", CubicIn},
    {"easeout_cubic", CubicOut},
    {"easeinout_cubic", CubicInOut},
    {"easein_quart", QuartIn},
    {"easeout_quart", QuartOut},
    {"easeinout_quart", QuartInOut},
    {"easein_quint", QuintIn},
    {"easeout_quint", QuintOut},
    {"easeinout_quint", QuintInOut},
    {"easein_expo", ExpoIn},
    {"easeout_expo", ExpoOut},
    {"easeinout_expo", ExpoInOut},
    {"easein_circ", CircIn},
    {"easeout_circ", CircOut},
    {"easeinout_circ", CircInOut},
    {"easein_sine", SineIn},
    {"easeout_sine", SineOut},
    {"easeinout_sine", SineInOut},
    {"easein_back", BackIn},
    {"easeout_back", BackOut},
    {"easeinout_back", BackInOut},
    {"easein_elastic", ElasticIn},
    {"easeout_elastic", ElasticOut},
    {"easeinout_elastic", ElasticInOut},
    {"easein_bounce", BounceIn},
    {"easeout_bounce", BounceOut},
    {"easeinout_bounce", BounceInOut},
};

// Truncation toward zero, kept inside T's range: overshooting curves near the range's ends must
// not turn into an out-of-range conversion.
template <typename T>
T ToValue(double value) {
    constexpr double low = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
    if (std::isnan(value)) return T{};
    if (value <= low) return std::numeric_limits<T>::lowest();
    if (value >= high) return std::numeric_limits<T>::max();
    // Example: 2.7 gives 2, -2.7 gives -2, NaN gives 0, and 3e9 gives the largest int.
    return static_cast<T>(value);
}

}  // namespace

int EaseFromName(const std::string& name) {
    // Row 0 is the default, never looked up by name.
    for (int ease = 1; ease < EASE_COUNT; ++ease) {
        // A name with no row, "linear" included, falls through to the default below.
        if (name == EASES[ease].name) return ease;
    }
    return EASE_LINEAR;
}

double EaseValue(int ease, double t, double b, double c, double d, double a, double p) {
    // An out-of-range number plays linear instead of reading past the table.
    if (ease < 0 || ease >= EASE_COUNT) ease = EASE_LINEAR;
    return EASES[ease].function(t, b, c, d, a, p);
}

template <typename T>
bool TTween<T>::Update(std::uint32_t nowMs) {
    if (m_ended) return true;
    if (!m_started) {
        // The delay counts from the first update, not from construction.
        m_started = true;
        // Negative times from scripts count as none.
        m_start = nowMs + static_cast<std::uint32_t>(std::max(m_delay, 0));
        m_end = m_start + static_cast<std::uint32_t>(std::max(m_duration, 0));
    }
    double value;
    // The end comes first so that a zero duration lands on the end value at once.
    if (nowMs >= m_end) {
        value = m_to;
    } else if (nowMs <= m_start) {
        value = m_from;
    } else {
        // Elapsed time and leg length are unsigned milliseconds, converted to double for the
        // curve.
        value = EaseValue(m_ease, nowMs - m_start, m_from, m_to - m_from, m_end - m_start, m_first,
                          m_second);
    }
    // The setter gets a value on every update, including the unchanged start value during the
    // delay.
    m_setter(ToValue<T>(value));
    // Any value other than the end value means the leg is still running.
    if (value != m_to) return false;

    // After a leg, m_loops repeats in the same direction are used first, with -1 meaning endless.
    // Then each of m_yoyos swaps from and to. Example: yoyos 2 and no loops plays A to B, B to A,
    // A to B, and ends at B.
    const std::uint32_t length = m_end - m_start;
    int* count = &m_loops;
    if (m_loops == 0) {
        if (m_yoyos == 0) {
            m_ended = true;
            if (m_completion) m_completion();
            return true;
        }
        std::swap(m_from, m_to);
        m_reversed = !m_reversed;
        count = &m_yoyos;
    }
    // The next leg starts at this update's time, not at the old end, so time past the end is not
    // carried over.
    m_start = nowMs;
    m_end = nowMs + length;
    if (*count != -1) --*count;
    return false;
}

template <typename T>
void TTween<T>::Finish() {
    if (m_ended) return;
    // An odd count of remaining yoyos means the reversals would end back at the current start.
    // Example: yoyos 1 from A to B ends at A.
    const bool backAtStart = m_yoyos > 0 && m_yoyos % 2 == 1;
    m_setter(ToValue<T>(backAtStart ? m_from : m_to));
    m_ended = true;
    if (m_completion) m_completion();
}

// Only int tweens are instantiated here, so the member definitions above serve TTween<int> alone.
template class TTween<int>;

bool CTweenQueue::Update(std::uint32_t nowMs) {
    // The next tween starts with the same time, so no frame passes between two of them.
    while (!m_tweens.empty()) {
        // An empty queue reports true at once. An unfinished front tween holds back the rest.
        if (!m_tweens.front()->Update(nowMs)) return false;
        m_tweens.pop_front();
    }
    return true;
}

void CTweenQueue::Stop() {
    while (!m_tweens.empty()) {
        // Each tween is taken off the queue before its Stop runs, so anything Stop triggers finds
        // the queue without it. The tween is destroyed at the end of the iteration.
        std::unique_ptr<ITween> front = std::move(m_tweens.front());
        m_tweens.pop_front();
        front->Stop();
    }
}

void CTweenQueue::Finish() {
    while (!m_tweens.empty()) {
        std::unique_ptr<ITween> front = std::move(m_tweens.front());
        m_tweens.pop_front();
        // Tweens finish in queue order, each setting its end value and firing its completion.
        front->Finish();
    }
}

}  // namespace corvane
