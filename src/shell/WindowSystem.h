// The platform's windows as the shell sees them: one native window per game window, a queue of
// window events already translated to Windows virtual-key codes, the desktop and message boxes.
// The desktop implementation sits on SDL2; the headless one keeps a window in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

// Window style bits; a popup has no frame at all.
enum WINDOW_STYLE : std::uint32_t {
    STYLE_POPUP = 1u << 0,
    STYLE_CAPTION = 1u << 1,
    STYLE_SYSMENU = 1u << 2,
    STYLE_MINIMIZEBOX = 1u << 3,
    STYLE_MAXIMIZEBOX = 1u << 4,
    STYLE_THICKFRAME = 1u << 5,  // a sizing border
    STYLE_CLIPCHILDREN = 1u << 6,
    STYLE_OPENGL = 1u << 7,  // the window can take an OpenGL context
    STYLE_OVERLAPPEDWINDOW =
        STYLE_CAPTION | STYLE_SYSMENU | STYLE_THICKFRAME | STYLE_MINIMIZEBOX | STYLE_MAXIMIZEBOX,
};

struct CWindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CWindowRect&) const = default;
};

// One event of the game window. Keys and buttons carry Windows virtual-key codes.
struct CWindowEvent {
    enum TYPE {
        NONE,
        DESTROY,         // the window is going away
        CLOSE,           // the close button
        QUIT,            // ends the frame loop with `code`
        SIZE_RESTORED,   // the client size changed to width x height
        SIZE_MAXIMIZED,  // the maximise button
        SIZE_OTHER,      // minimised and the like
        SIZING,          // the user dragged a border to the client size width x height
        KEY_DOWN,
        SYS_KEY_DOWN,  // a key pressed with Alt held
        KEY_UP,
        BUTTON_DOWN,
        BUTTON_UP,
        MOUSE_MOVE,    // x, y in client coordinates
        MOUSE_WHEEL,   // wheelDelta, 120 per notch away from the user
        TEXT_INPUT,    // text: committed UTF-8 text
        TEXT_EDITING,  // text: the composition; editStart, editLength: its selection
        FOCUS_GAINED,
        FOCUS_LOST,
        EXPOSED,  // the window system lost the window's picture (shown, uncovered, restored,
                  // moved to another screen): the last frame must be shown again
    };
    TYPE type = NONE;
    // The window it belongs to (INativeWindow::Id); 0 when it concerns the application as a
    // whole or the platform does not tell.
    std::uint32_t window = 0;
    int code = 0;  // key or button code; the exit code of QUIT
    int x = 0, y = 0;
    int width = 0, height = 0;
    int wheelDelta = 0;
    std::string text;
    int editStart = 0, editLength = 0;
};

class INativeWindow {
public:
    virtual ~INativeWindow() = default;
    // Places the window: outer position, client size, style.
    virtual void SetPlacement(int x, int y, int clientWidth, int clientHeight,
                              std::uint32_t style) = 0;
    // Full screen covering the desktop, or back to the last placement.
    virtual void SetFullscreen(bool fullscreen) = 0;
    virtual void GetClientSize(int& width, int& height) const = 0;
    // UTF-8.
    virtual void SetTitle(const std::string& title) = 0;
    // Windows are made hidden, so that the first thing on screen is a composed frame.
    virtual void Show() = 0;
    // The number that the events of this window carry; never 0.
    virtual std::uint32_t Id() const = 0;
    // Shows `pixels` (width x height of 0xAARRGGBB, row by row) as the window's whole picture;
    // for windows that draw without a renderer, such as dialogs.
    virtual void ShowPicture(const std::vector<std::uint32_t>& pixels, int width, int height) = 0;
    // Text input: while it is on, typed text and the input method's composition arrive as
    // TEXT_INPUT and TEXT_EDITING events, and the input method places its own windows by `area`
    // (client pixels). It is off otherwise, so that an input method never takes the game's keys.
    virtual void StartTextInput(const CWindowRect& /*area*/) {}
    virtual void StopTextInput() {}
};

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;
    virtual void GetDesktopSize(int& width, int& height) = 0;
    // Outer size minus client size of a window of that style.
    virtual void GetFrameSize(std::uint32_t style, int& width, int& height) = 0;
    // Creates a hidden window at an outer position with a client size; null on failure.
    virtual std::unique_ptr<INativeWindow> CreateNativeWindow(int x, int y, int clientWidth,
                                                              int clientHeight, std::uint32_t style,
                                                              const std::string& title) = 0;
    // Creates and shows a dialog window owned by `owner`, centred over it, with a client of
    // width x height; it takes text input while it has the focus when `textInput` is set. Null on
    // failure.
    virtual std::unique_ptr<INativeWindow> CreateDialogWindow(const INativeWindow& owner, int width,
                                                              int height, const std::string& title,
                                                              bool textInput) = 0;
    // Takes the next pending event; false when there is none.
    virtual bool PollEvent(CWindowEvent& event) = 0;
    // A modal box without owner (UTF-8 texts).
    virtual void ShowMessageBox(const std::string& caption, const std::string& text,
                                bool error) = 0;
};

}  // namespace corvane
