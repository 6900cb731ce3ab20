// The desktop platform on SDL2: windows, events translated to Windows virtual-key codes, the
// input source that follows those events, and the millisecond clock.
#pragma once

#include <SDL.h>

#include <array>

#include "input/InputSource.h"
#include "shell/Fps.h"
#include "shell/WindowSystem.h"

namespace corvane {

// The virtual-key code of a key, 0 for keys the engine has no code for.
int VirtualKeyOfScancode(SDL_Scancode scancode);
// The virtual-key code of a mouse button, 0 for unknown buttons.
int VirtualKeyOfButton(Uint8 button);

// The SDL window behind a native window made by CSdlWindowSystem (renderers draw into it).
SDL_Window* SdlWindowOf(const INativeWindow& window);

// Follows the game window's events. A key or button that goes down and up between two samples
// still reads as down at the next sample.
class CSdlInputSource : public IInputSource {
public:
    void OnEvent(const SDL_Event& event);
    // The game window; a new window starts in front, as the window manager shows it so.
    void AttachWindow(Uint32 windowId) {
        m_windowId = windowId;
        m_focused = true;
    }

    bool IsKeyDown(int code) const override;
    void EndSample() override { m_tapped.fill(false); }
    void GetCursor(int& x, int& y) const override {
        x = m_cursorX;
        y = m_cursorY;
    }
    void GetClientSize(int& width, int& height) const override;
    bool IsForeground() const override { return m_focused; }
    void MoveCursor(int clientX, int clientY) override;

private:
    void SetKey(int code, bool down);

    std::array<bool, 256> m_down{};
    std::array<bool, 256> m_tapped{};
    int m_cursorX = -1, m_cursorY = -1;
    bool m_focused = false;
    Uint32 m_windowId = 0;
};

class CSdlWindowSystem : public IWindowSystem {
public:
    // Events are shown to the input source before they are translated.
    explicit CSdlWindowSystem(CSdlInputSource& input) : m_input(input) {}

    void GetDesktopSize(int& width, int& height) override;
    void GetFrameSize(std::uint32_t style, int& width, int& height) override;
    std::unique_ptr<INativeWindow> CreateNativeWindow(int x, int y, int clientWidth,
                                                      int clientHeight, std::uint32_t style,
                                                      const std::string& title) override;
    std::unique_ptr<INativeWindow> CreateDialogWindow(const INativeWindow& owner, int width,
                                                      int height, const std::string& title,
                                                      bool textInput) override;
    bool PollEvent(CWindowEvent& event) override;
    void ShowMessageBox(const std::string& caption, const std::string& text, bool error) override;

    // Translates one SDL event; false when it means nothing to the game window.
    static bool Translate(const SDL_Event& in, CWindowEvent& out);

private:
    CSdlInputSource& m_input;
};

class CSdlClock : public IClock {
public:
    std::uint32_t NowMs() override { return SDL_GetTicks(); }
    void SleepMs(std::uint32_t ms) override { SDL_Delay(ms); }
};

}  // namespace corvane
