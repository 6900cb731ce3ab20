// What start-up did on the way to the first picture, for the debug log: each step with its
// milliseconds at level 3 ("start-up: window 4 ms (31 ms in all)"), and other start-up lines
// such as the renderer choice at their own level. The engine's log exists only once the window
// has made the engine, so lines wait until a sink takes them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class CStartupTrace {
public:
    using Sink = std::function<void(int level, const std::string& line)>;
    static constexpr int STEP_LEVEL = 3;

    CStartupTrace() : m_start(Clock::now()), m_last(m_start) {}

    // Ends the step that ran since the previous one (or since the trace began).
    void Step(const std::string& name);
    void Write(int level, const std::string& line);
    // Hands the waiting lines to `sink`, which takes every later one too.
    void SetSink(Sink sink);

private:
    using Clock = std::chrono::steady_clock;

    Clock::time_point m_start, m_last;
    Sink m_sink;
    std::vector<std::pair<int, std::string>> m_waiting;
};

}  // namespace corvane
