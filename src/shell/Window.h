// CWindow wraps one native window and remembers the placement it asked for; CGameWindow adds
// fitting into a small desktop, full screen and a fixed client aspect ratio. Events reach the
// window through Dispatch: the window's own HandleMessage first, then the message hooks of other
// objects (text input, text fields) in the order of their owners, until one consumes the event.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "shell/WindowSystem.h"

namespace corvane {

// The title a game window has until a script sets one: the name of the game folder `gameFolder`
// (an OS path), or the engine's name for a folder without one; never empty, so that the window
// can be found in a task bar or a window list.
std::string DefaultWindowTitle(const std::string& gameFolder);

class CWindow {
public:
    // Returns true to let the event go on to the next hook.
    using MessageHook = std::function<bool(const CWindowEvent&)>;
    static constexpr int CENTERED = INT_MAX;

    // The window system is borrowed and must outlive the window.
    explicit CWindow(IWindowSystem& windowSystem) : m_windowSystem(windowSystem) {}
    virtual ~CWindow() = default;
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // Makes the window with a client of width x height at outer position x, y (CENTERED: centre
    // on that axis); 0 for either size takes the desktop's size. Fails (true) when the outer size
    // exceeds the desktop or the platform refuses; no window exists then.
    virtual bool Create(int x, int y, int width, int height, const std::string& title,
                        std::uint32_t style);
    virtual void Reposition(int x, int y, int width, int height, std::uint32_t style);
    virtual void Destroy() { m_native.reset(); }

    virtual int GetX() const { return m_x; }
    virtual int GetY() const { return m_y; }
    int GetClientWidth() const { return m_clientWidth; }
    int GetClientHeight() const { return m_clientHeight; }
    float GetAspectRatio() const { return m_aspectRatio; }
    std::uint32_t GetStyle() const { return m_style; }
    int GetDesktopWidth() const { return m_desktopWidth; }
    int GetDesktopHeight() const { return m_desktopHeight; }
    int GetFrameWidth() const { return m_frameWidth; }
    int GetFrameHeight() const { return m_frameHeight; }
    bool HasWindow() const { return m_native != nullptr; }
    INativeWindow* GetNativeWindow() const { return m_native.get(); }

    // One hook per owner; adding again replaces it.
    void AddMessageHook(const void* owner, MessageHook hook) { m_hooks[owner] = std::move(hook); }
    void RemoveMessageHook(const void* owner) { m_hooks.erase(owner); }
    // Text input is on while at least one owner asks for it, placed by the latest request.
    void RequestTextInput(const void* owner, const CWindowRect& area);
    void ReleaseTextInput(const void* owner);

    // Returns true when default processing should go on; the base always does.
    virtual bool HandleMessage(const CWindowEvent&) { return true; }
    void Dispatch(const CWindowEvent& event);

protected:
    IWindowSystem& m_windowSystem;
    int m_x = 0, m_y = 0;
    int m_clientWidth = 0, m_clientHeight = 0;
    float m_aspectRatio = 1.0f;
    std::uint32_t m_style = 0;
    int m_desktopWidth = 0, m_desktopHeight = 0;
    int m_frameWidth = 0, m_frameHeight = 0;
    std::unique_ptr<INativeWindow> m_native;
    std::map<const void*, MessageHook> m_hooks;
    std::set<const void*> m_textInputOwners;
};

class CGameWindow : public CWindow {
public:
    using CWindow::CWindow;

    // When the window does not fit the desktop, tries once more at the largest client of the
    // same aspect ratio that does; WasFitted then tells.
    bool Create(int x, int y, int width, int height, const std::string& title,
                std::uint32_t style) override;
    int GetX() const override { return m_fullscreen ? 0 : m_x; }
    int GetY() const override { return m_fullscreen ? 0 : m_y; }
    // Keeps the aspect ratio while the user drags a border, when fixed aspect is set.
    bool HandleMessage(const CWindowEvent& event) override;

    // Switches between the windowed placement and full screen.
    virtual void ToggleFullscreen();
    bool IsFullscreen() const { return m_fullscreen; }
    bool IsFixedAspect() const { return m_fixedAspect; }
    // Whether Create had to shrink the requested client to fit the desktop.
    bool WasFitted() const { return m_fitted; }
    void SetFixedAspect(bool fixedAspect) { m_fixedAspect = fixedAspect; }

protected:
    bool m_fullscreen = false;
    bool m_fixedAspect = false;
    bool m_lastAdjustedWidth = false;
    bool m_fitted = false;
    // The client size the window has now, as the sizing rule last left it.
    int m_liveWidth = 0, m_liveHeight = 0;
};

}  // namespace corvane
