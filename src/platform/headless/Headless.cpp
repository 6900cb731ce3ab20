/*
 * Runs the engine with no screen, sound or user: a virtual clock set per frame, input read from a
 * text script, windows that only remember their size, a software renderer and a null audio device.
 * CreateHeadlessPlatform parses the script and wires these parts into a platform that owns them.
 * Each CHeadlessPacer::Wait starts the next frame: it sets the clock, applies the script events
 * due by then, answers that frame's dialogs and passes one wheel notch to CInput. PollEvent hands
 * out posted events first, then scripted window events.
 */
#include "platform/headless/Headless.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>

#include "graphics/SoftwareRenderer.h"
#include "input/Input.h"
#include "platform/headless/NullAudioDevice.h"
#include "shell/Platform.h"

namespace corvane {
namespace {

class CMemoryWindow : public INativeWindow {
public:
    CMemoryWindow(std::uint32_t id, int width, int height)
        : m_id(id), m_width(width), m_height(height) {}
    // Only the size is kept, so GetClientSize reports the last placement; position and flags are
    // dropped.
    void SetPlacement(int, int, int width, int height, std::uint32_t) override {
        m_width = width;
        m_height = height;
    }
    void SetFullscreen(bool) override {}
    void GetClientSize(int& width, int& height) const override {
        width = m_width;
        height = m_height;
    }
    void SetTitle(const std::string&) override {}
    void Show() override {}
    std::uint32_t Id() const override { return m_id; }
    void ShowPicture(const std::vector<std::uint32_t>&, int, int) override {}

private:
    std::uint32_t m_id;
    int m_width, m_height;
};

// A full-HD desktop: games up to that size run at their own size, larger ones are fitted as on
// such a monitor, and a size of 0 (the desktop's) stays a sane amount of memory.
constexpr int HEADLESS_DESKTOP_WIDTH = 1920;
constexpr int HEADLESS_DESKTOP_HEIGHT = 1080;

// Returns true on failure, like the parsers here. The whole word must be a number that fits T, so
// "12x", "" and an out-of-range value all fail, and a minus sign fails for the unsigned frame.
template <typename T>
bool ParseNumber(const std::string& word, T& value) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, value);
    return ec != std::errc() || p != end;
}

// The rest of an input line after its first `words` words and one blank, without trailing
// blanks (which would otherwise hide before a comment): the text of `text`, `compose` and
// `dialog ok` lines.
std::string LineText(const std::string& line, int words) {
    std::size_t at = 0;
    // Each pass skips blanks, then one word. For "5 text  hi  " with two words, at stops on the
    // blank at index 6 and the text comes out as " hi", keeping every blank after the first. Fewer
    // words than asked gives npos and an empty text.
    for (int word = 0; word < words; ++word) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
    }
    if (at == std::string::npos) return "";
    std::string text = line.substr(at + 1);
    // A text of blanks only makes find_last_not_of return npos, whose +1 wraps to 0, so everything
    // is erased.
    text.erase(text.find_last_not_of(" \t\r") + 1);
    return text;
}

CWindowEvent WindowEvent(CWindowEvent::TYPE type, int code, std::string text = "") {
    CWindowEvent event;
    event.type = type;
    event.code = code;
    event.text = std::move(text);
    return event;
}

}  // namespace

std::uint32_t CVirtualClock::NowMs() {
    // Time comes only from the frame number that SetFrame stores: frame 0 reads as 1 ms, and each
    // frame as 1 + frame·1000/FPS, truncated.
    return static_cast<std::uint32_t>(1 + m_frame * 1000 / FPS);
}

bool CScriptedInputSource::Parse(const std::string& text, std::string& error) {
    struct CAction {
        const char* name;
        int arguments;
    };
    static const CAction ACTIONS[] = {{"move", 2}, {"click", 2}, {"rclick", 2}, {"down", 1},
                                      {"up", 1},   {"key", 1},   {"wheel", 1}};
    m_events.clear();
    m_next = 0;
    m_windowEvents.clear();
    m_nextWindowEvent = 0;
    std::istringstream lines(text);
    std::string line;
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        // Everything from the first "#" is dropped, including a "#" inside text.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return true;
        };
        std::uint64_t frame = 0;
        if (ParseNumber(w[0], frame)) return fail("bad frame number \"" + w[0] + "\"");
        if (w.size() > 1 && w[1] == "dialog") {
            std::string why;
            if (ParseDialogLine(frame, line, why)) return fail(why);
            continue;
        }
        // text sends the rest of the line as typed text, compose as text being composed; both are
        // window events only, with code 0.
        if (w.size() > 1 && (w[1] == "text" || w[1] == "compose")) {
            const auto type =
                w[1] == "text" ? CWindowEvent::TEXT_INPUT : CWindowEvent::TEXT_EDITING;
            m_windowEvents.emplace_back(frame, WindowEvent(type, 0, LineText(line, 2)));
            continue;
        }
        const CAction* action = nullptr;
        for (const CAction& a : ACTIONS) {
            if (w.size() > 1 && w[1] == a.name) action = &a;
        }
        if (!action) return fail("unknown event \"" + (w.size() > 1 ? w[1] : "") + "\"");
        if (int(w.size()) != 2 + action->arguments) return fail("wrong number of arguments");
        int args[2] = {0, 0};
        for (int i = 0; i < action->arguments; ++i) {
            if (ParseNumber(w[2 + i], args[i])) return fail("bad number \"" + w[2 + i] + "\"");
        }
        const std::string name = action->name;
        const bool isKey = name == "down" || name == "up" || name == "key";
        // ApplyFrame uses the code as an index into m_down and m_tapped without a check, so this
        // range keeps those writes within the 0 to 255 that IsKeyDown reads.
        if (isKey && (args[0] < 0 || args[0] > 255)) return fail("key code out of 0-255");
        // "5 click 10 20" gives a move and a down at frame 5 and an up at frame 6. Mouse buttons
        // make no window events; keys do.
        if (name == "move" || name == "click" || name == "rclick") {
            m_events.push_back({frame, ACTION_MOVE, args[0], args[1]});
        }
        if (name == "click" || name == "rclick") {
            const int button = name == "click" ? CInput::VK_LBUTTON : CInput::VK_RBUTTON;
            m_events.push_back({frame, ACTION_DOWN, button, 0});
            m_events.push_back({frame + 1, ACTION_UP, button, 0});
        } else if (name == "down" || name == "key") {
            m_events.push_back({frame, ACTION_DOWN, args[0], 0});
            m_windowEvents.emplace_back(frame, WindowEvent(CWindowEvent::KEY_DOWN, args[0]));
            if (name == "key") {
                m_events.push_back({frame + 1, ACTION_UP, args[0], 0});
                m_windowEvents.emplace_back(frame + 1, WindowEvent(CWindowEvent::KEY_UP, args[0]));
            }
        } else if (name == "up") {
            m_events.push_back({frame, ACTION_UP, args[0], 0});
            m_windowEvents.emplace_back(frame, WindowEvent(CWindowEvent::KEY_UP, args[0]));
        } else if (name == "wheel") {
            m_events.push_back({frame, ACTION_WHEEL, args[0], 0});
        }
    }
    // Lines may come in any frame order. The stable sort keeps script order within a frame, so a
    // click's move stays before its down, and an up at frame + 1 falls among that frame's events.
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const CEvent& l, const CEvent& r) { return l.frame < r.frame; });
    std::stable_sort(m_windowEvents.begin(), m_windowEvents.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });
    return false;
}

bool CScriptedInputSource::ParseDialogLine(std::uint64_t frame, const std::string& line,
                                           std::string& error) {
    // FRAME dialog ANSWER [TEXT]: the text is the rest of the line after one blank.
    std::istringstream words(line);
    std::string skipped, answer;
    // The frame and "dialog" are read and dropped; a missing answer leaves it empty and fails the
    // check below.
    words >> skipped >> skipped >> answer;
    if (answer != "ok" && answer != "cancel") {
        error = "a dialog is answered with ok or cancel";
        return true;
    }
    std::string text = LineText(line, 3);
    if (answer == "cancel" && !text.empty()) {
        error = "a cancelled dialog takes no text";
        return true;
    }
    m_dialogAnswers.push_back({frame, {answer == "ok", std::move(text)}});
    return false;
}

// Every answer whose frame equals `frame`, in script order; an answer for a frame that the pacer
// never starts is never given.
std::vector<CDialogAnswer> CScriptedInputSource::DialogAnswers(std::uint64_t frame) const {
    std::vector<CDialogAnswer> answers;
    for (const auto& [at, answer] : m_dialogAnswers) {
        if (at == frame) answers.push_back(answer);
    }
    return answers;
}

// One event per call, the oldest left, as long as its frame is not after `frame`. Since the list
// is sorted, events of earlier frames not yet taken come out first.
bool CScriptedInputSource::TakeWindowEvent(std::uint64_t frame, CWindowEvent& event) {
    if (m_nextWindowEvent >= m_windowEvents.size() ||
        m_windowEvents[m_nextWindowEvent].first > frame) {
        return false;
    }
    event = m_windowEvents[m_nextWindowEvent++].second;
    return true;
}

int CScriptedInputSource::ApplyFrame(std::uint64_t frame) {
    // Applies every event up to and including `frame`, in sorted order, so events of a frame that
    // was skipped are still applied here.
    for (; m_next < m_events.size() && m_events[m_next].frame <= frame; ++m_next) {
        const CEvent& e = m_events[m_next];
        switch (e.action) {
            case ACTION_MOVE:
                m_cursorX = e.a;
                m_cursorY = e.b;
                break;
            case ACTION_DOWN:
                m_down[e.a] = true;
                // This release does not clear m_tapped, so IsKeyDown reports a key pressed and
                // released within one call as down.
                m_tapped[e.a] = true;
                break;
            case ACTION_UP:
                m_down[e.a] = false;
                break;
            case ACTION_WHEEL:
                // A wheel of n queues |n| single notches, at most 1000, with n's sign. One comes
                // out per call, so "4 wheel -3" gives -1 in three successive calls; 0 queues none.
                for (long long n = 0; n < std::min(std::llabs(e.a), 1000LL); ++n) {
                    m_wheel.push_back(e.a > 0 ? 1 : -1);
                }
                break;
        }
    }
    if (m_wheel.empty()) return 0;
    const int notch = m_wheel.front();
    m_wheel.pop_front();
    return notch;
}

bool CScriptedInputSource::IsKeyDown(int code) const {
    return code >= 0 && code < 256 && (m_down[code] || m_tapped[code]);
}

std::unique_ptr<INativeWindow> CHeadlessWindowSystem::CreateNativeWindow(int, int, int width,
                                                                         int height, std::uint32_t,
                                                                         const std::string&) {
    return std::make_unique<CMemoryWindow>(++m_lastId, width, height);
}

std::unique_ptr<INativeWindow> CHeadlessWindowSystem::CreateDialogWindow(const INativeWindow&,
                                                                         int width, int height,
                                                                         const std::string&, bool) {
    // Only the latest dialog's id is kept, and AnswerDialog does nothing while it is 0.
    m_dialogId = ++m_lastId;
    return std::make_unique<CMemoryWindow>(m_dialogId, width, height);
}

void CHeadlessWindowSystem::AnswerDialog(const CDialogAnswer& answer) {
    if (m_dialogId == 0) return;
    CWindowEvent event;
    event.window = m_dialogId;
    // The text is posted before Enter (ok) or Esc (cancel), both to the dialog window. The key
    // event is sent with its text cleared; a cancelled answer never has text, as the parser
    // refuses it.
    if (!answer.text.empty()) {
        event.type = CWindowEvent::TEXT_INPUT;
        event.text = answer.text;
        PostEvent(event);
    }
    event.type = CWindowEvent::KEY_DOWN;
    event.text.clear();
    event.code = answer.ok ? 13 : 27;  // Enter, Esc
    PostEvent(event);
}

bool CHeadlessWindowSystem::PollEvent(CWindowEvent& event) {
    // Posted events come before scripted ones; with none posted, the source from SetEventSource is
    // asked, and with no source there is no event.
    if (m_events.empty()) return m_source && m_source(event);
    event = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

bool CHeadlessPacer::Wait() {
    // A limit of 0 means none; once m_started reaches the limit, true tells the caller to stop.
    if (m_frameLimit != 0 && m_started >= m_frameLimit) return true;
    const std::uint64_t frame = m_started++;
    m_clock.SetFrame(frame);
    // Wheel notches go straight to the input state: in a real window they arrive as window
    // events before the frame, here they belong to the frame that samples them.
    const int notch = m_input.ApplyFrame(frame);
    if (m_windows) {
        for (const CDialogAnswer& answer : m_input.DialogAnswers(frame))
            m_windows->AnswerDialog(answer);
    }
    if (notch != 0) {
        if (CInput* input = CInput::Instance()) input->OnWheel(notch > 0);
    }
    return false;
}

}  // namespace corvane

namespace corvane {

std::unique_ptr<CPlatform> CreateHeadlessPlatform(const std::string& inputScript,
                                                  std::uint64_t frameLimit, std::string& error) {
    auto input = std::make_unique<CScriptedInputSource>();
    if (input->Parse(inputScript, error)) return nullptr;
    auto clock = std::make_unique<CVirtualClock>();
    auto platform = std::make_unique<CPlatform>();
    auto windows =
        std::make_unique<CHeadlessWindowSystem>(HEADLESS_DESKTOP_WIDTH, HEADLESS_DESKTOP_HEIGHT);
    auto pacer = std::make_shared<CHeadlessPacer>(*clock, *input, frameLimit);
    pacer->SetDialogWindows(windows.get());
    platform->pacer = pacer;
    // The lambdas and the pacer keep raw pointers and references. Moving the unique_ptrs into the
    // platform below does not move the objects they own, so these stay valid while the platform
    // holds them.
    CScriptedInputSource* scripted = input.get();
    platform->windowCreated = [scripted](int width, int height) {
        scripted->SetClientSize(width, height);
    };
    // Frames are composed in memory and shown nowhere; -shot captures them.
    platform->renderers.software = [](INativeWindow&) {
        return std::make_shared<CSoftwareRenderer>();
    };
    platform->audio = std::make_shared<CNullAudioDevice>();
    // The frame loop asks for window events before each frame starts: those of the frame to
    // come, which happen at that frame's time.
    CHeadlessPacer* framePacer = pacer.get();
    CVirtualClock* virtualClock = clock.get();
    windows->SetEventSource([scripted, framePacer, virtualClock](CWindowEvent& event) {
        const std::uint64_t frame = framePacer->FrameCount();
        if (!scripted->TakeWindowEvent(frame, event)) return false;
        virtualClock->SetFrame(frame);
        return true;
    });
    platform->windows = std::move(windows);
    platform->input = std::move(input);
    platform->clock = std::move(clock);
    return platform;
}

}  // namespace corvane
