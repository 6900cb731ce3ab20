/*
 * Times start-up steps on a steady clock and passes log lines to a sink, queuing them in order
 * until one is set.
 */
#include "shell/StartupTrace.h"

namespace corvane {
namespace {

long long Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

}  // namespace

void CStartupTrace::Step(const std::string& name) {
    const Clock::time_point now = Clock::now();
    // Milliseconds are truncated, so a step shorter than 1 ms shows as 0.
    Write(STEP_LEVEL, "start-up: " + name + " " + std::to_string(Milliseconds(now - m_last)) +
                          " ms (" + std::to_string(Milliseconds(now - m_start)) + " ms in all)");
    m_last = now;
}

void CStartupTrace::Write(int level, const std::string& line) {
    if (m_sink) {
        m_sink(level, line);
    } else {
        m_waiting.emplace_back(level, line);
    }
}

void CStartupTrace::SetSink(Sink sink) {
    m_sink = std::move(sink);
    // Queued lines go out in their original order before any later line.
    for (const auto& [level, line] : m_waiting) m_sink(level, line);
    m_waiting.clear();
}

}  // namespace corvane
