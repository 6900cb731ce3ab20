// The headless platform: a virtual clock that advances exactly one frame period per frame, a
// window that lives in memory, an input source that replays a script of timed events, and the
// pacer that runs frames back to back up to an optional limit.
//
// Input script: one event a line, `#` starts a comment, each line `FRAME EVENT ARGS`, frames
// counted from 0; the events of a frame take effect when that frame samples its input:
//   move X Y / click X Y / rclick X Y   pointer to game X, Y; a click holds the button for FRAME
//   down VK / up VK / key VK            a key held between down and up; key holds it for FRAME
//   wheel N                             N notches (+ up, - down), one per frame from FRAME on
//   dialog ok [TEXT] / dialog cancel    answers the open dialog: types TEXT (the rest of the
//                                       line, UTF-8) into its field, then presses Enter or Esc
//   text UTF8TEXT                       typed text committed to the game window (the rest of
//                                       the line after one space)
//   compose UTF8TEXT                    the input method's composition (empty: none)
// Key lines, text and compositions also reach the game window as window events just before the
// frame that samples them, as typing does in a real window.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "input/InputSource.h"
#include "shell/Fps.h"
#include "shell/WindowSystem.h"

namespace corvane {

class CVirtualClock : public IClock {
public:
    static constexpr std::uint32_t FPS = 60;
    // 1 + frame * 1000 / 60, so the clock never reads 0.
    std::uint32_t NowMs() override;
    void SleepMs(std::uint32_t) override {}
    void SetFrame(std::uint64_t frame) { m_frame = frame; }

private:
    std::uint64_t m_frame = 0;
};

// An answer to the open dialog from an input script.
struct CDialogAnswer {
    bool ok = false;
    std::string text;
};

class CScriptedInputSource : public IInputSource {
public:
    // Reads an input script. Returns true on failure with `error` naming the line.
    bool Parse(const std::string& text, std::string& error);
    // Applies the events of `frame`; returns the wheel notch for this frame: +1, -1 or 0.
    int ApplyFrame(std::uint64_t frame);
    // The dialog answers of `frame`, in file order.
    std::vector<CDialogAnswer> DialogAnswers(std::uint64_t frame) const;
    // The next window event due at or before `frame`, in file order; false when there is none.
    bool TakeWindowEvent(std::uint64_t frame, CWindowEvent& event);
    void SetClientSize(int width, int height) {
        m_clientWidth = width;
        m_clientHeight = height;
    }

    bool IsKeyDown(int code) const override;
    void EndSample() override { m_tapped.fill(false); }
    void GetCursor(int& x, int& y) const override {
        x = m_cursorX;
        y = m_cursorY;
    }
    void GetClientSize(int& width, int& height) const override {
        width = m_clientWidth;
        height = m_clientHeight;
    }
    bool IsForeground() const override { return true; }
    void MoveCursor(int x, int y) override {
        m_cursorX = x;
        m_cursorY = y;
    }

private:
    enum ACTION { ACTION_MOVE, ACTION_DOWN, ACTION_UP, ACTION_WHEEL };
    struct CEvent {
        std::uint64_t frame;
        ACTION action;
        int a, b;
    };

    // Reads the words after the frame of a dialog line; true when they are malformed.
    bool ParseDialogLine(std::uint64_t frame, const std::string& line, std::string& error);

    std::vector<CEvent> m_events;  // sorted by frame, file order within a frame
    std::vector<std::pair<std::uint64_t, CDialogAnswer>> m_dialogAnswers;
    std::size_t m_next = 0;
    std::vector<std::pair<std::uint64_t, CWindowEvent>> m_windowEvents;  // sorted likewise
    std::size_t m_nextWindowEvent = 0;
    std::deque<int> m_wheel;
    std::array<bool, 256> m_down{};
    std::array<bool, 256> m_tapped{};
    int m_cursorX = 0, m_cursorY = 0;
    int m_clientWidth = 0, m_clientHeight = 0;
};

// A window system with no display: windows keep their placement in memory, events come only from
// PostEvent, message boxes go nowhere (start-up writes them to stderr as well).
class CHeadlessWindowSystem : public IWindowSystem {
public:
    CHeadlessWindowSystem(int desktopWidth, int desktopHeight)
        : m_desktopWidth(desktopWidth), m_desktopHeight(desktopHeight) {}

    void GetDesktopSize(int& width, int& height) override {
        width = m_desktopWidth;
        height = m_desktopHeight;
    }
    void GetFrameSize(std::uint32_t, int& width, int& height) override { width = height = 0; }
    std::unique_ptr<INativeWindow> CreateNativeWindow(int x, int y, int clientWidth,
                                                      int clientHeight, std::uint32_t style,
                                                      const std::string& title) override;
    std::unique_ptr<INativeWindow> CreateDialogWindow(const INativeWindow& owner, int width,
                                                      int height, const std::string& title,
                                                      bool textInput) override;
    bool PollEvent(CWindowEvent& event) override;
    void ShowMessageBox(const std::string&, const std::string&, bool) override {}
    void PostEvent(const CWindowEvent& event) { m_events.push_back(event); }
    // Posts the answer as the events a player would cause in the last dialog window made.
    void AnswerDialog(const CDialogAnswer& answer);
    // Where events come from once none are posted: the scripted input, for the frame to come.
    using CEventSource = std::function<bool(CWindowEvent& event)>;
    void SetEventSource(CEventSource source) { m_source = std::move(source); }

private:
    int m_desktopWidth, m_desktopHeight;
    std::uint32_t m_lastId = 0;
    std::uint32_t m_dialogId = 0;
    std::deque<CWindowEvent> m_events;
    CEventSource m_source;
};

// Runs frames back to back on the virtual clock, feeding the scripted input; stops after
// `frameLimit` frames (0: no limit).
class CHeadlessPacer : public IFramePacer {
public:
    CHeadlessPacer(CVirtualClock& clock, CScriptedInputSource& input, std::uint64_t frameLimit)
        : m_clock(clock), m_input(input), m_frameLimit(frameLimit) {}
    // Where the input script's dialog answers go, frame by frame (none by default). The window
    // system is borrowed and must outlive the pacer.
    void SetDialogWindows(CHeadlessWindowSystem* windows) { m_windows = windows; }

    bool Wait() override;
    bool SkipDraw() const override { return false; }
    void SetNoWait(bool) override {}
    std::uint32_t NowMs() override { return m_clock.NowMs(); }
    // Frames started so far.
    std::uint64_t FrameCount() const { return m_started; }

private:
    CVirtualClock& m_clock;
    CScriptedInputSource& m_input;
    CHeadlessWindowSystem* m_windows = nullptr;
    std::uint64_t m_frameLimit;
    std::uint64_t m_started = 0;
};

}  // namespace corvane
