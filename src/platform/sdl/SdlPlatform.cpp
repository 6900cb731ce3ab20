/*
 * Implements the desktop platform over SDL2. CSdlWindowSystem makes the game window and modal
 * dialogs. Its PollEvent passes every SDL event first to the CSdlInputSource and then to
 * Translate, which maps it to a CWindowEvent. The input source keeps key, button, cursor and focus
 * state only for the window attached by the latest CreateNativeWindow, and ignores events that
 * name other windows. CreateDesktopPlatform sets hints and starts SDL video. It refuses drivers
 * that show nothing unless one was asked for, then assembles windows, input, clock, pacer, audio
 * with a silent fallback, and the two renderer factories.
 */
#include "platform/sdl/SdlPlatform.h"

#include <cstdio>

#include "platform/headless/NullAudioDevice.h"
#include "platform/sdl/SdlAudioDevice.h"
#include "platform/sdl/SdlRenderers.h"
#include "shell/DebugLog.h"
#include "shell/Platform.h"

namespace corvane {
namespace {

// Windows virtual-key codes of the generic Shift, Control and Alt keys; SIDED_KEYS pairs each with
// its left and right codes.
constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12;
// The wheel delta of one notch, so each SDL wheel step counts as one notch in wheelDelta.
constexpr int WHEEL_NOTCH = 120;

// Shift, Control and Alt are down when either of their left and right keys is.
const struct {
    int generic, left, right;
} SIDED_KEYS[] = {{VK_SHIFT, 0xA0, 0xA1}, {VK_CONTROL, 0xA2, 0xA3}, {VK_MENU, 0xA4, 0xA5}};

class CSdlNativeWindow : public INativeWindow {
public:
    explicit CSdlNativeWindow(SDL_Window* window) : m_window(window) {}
    // The native window owns its SDL window and destroys it with itself.
    ~CSdlNativeWindow() override { SDL_DestroyWindow(m_window); }

    void SetPlacement(int x, int y, int width, int height, std::uint32_t style) override {
        // Style bits map as they do at creation: a popup has no border, and a thick frame makes
        // the window resizable.
        SDL_SetWindowBordered(m_window, (style & STYLE_POPUP) ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowResizable(m_window, (style & STYLE_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowSize(m_window, width, height);
        SDL_SetWindowPosition(m_window, x, y);
    }
    void SetFullscreen(bool fullscreen) override {
        // Desktop full screen keeps the desktop's display mode and stretches the window to the
        // screen instead of changing resolution.
        SDL_SetWindowFullscreen(m_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        // Leaving full screen entered by maximising must not leave the window maximised.
        if (!fullscreen) SDL_RestoreWindow(m_window);
    }
    void GetClientSize(int& width, int& height) const override {
        SDL_GetWindowSize(m_window, &width, &height);
    }
    void SetTitle(const std::string& title) override {
        SDL_SetWindowTitle(m_window, title.c_str());
    }
    void Show() override { SDL_ShowWindow(m_window); }
    std::uint32_t Id() const override { return SDL_GetWindowID(m_window); }
    // Wraps the caller's pixels as an ARGB surface with a pitch of width times 4, blits them
    // converted into the window surface, then shows it; a missing surface or a pixel count other
    // than width times height draws nothing.
    void ShowPicture(const std::vector<std::uint32_t>& pixels, int width, int height) override {
        SDL_Surface* target = SDL_GetWindowSurface(m_window);
        if (!target || pixels.size() != std::size_t(width) * height) return;
        SDL_Surface* source =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels.data()), width,
                                               height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!source) return;
        SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_FreeSurface(source);
        SDL_UpdateWindowSurface(m_window);
    }
    void StartTextInput(const CWindowRect& area) override {
        // The rectangle tells the input method where to place its candidate window, in window
        // coordinates.
        SDL_Rect rect{area.left, area.top, area.Width(), area.Height()};
        SDL_SetTextInputRect(&rect);
        SDL_StartTextInput();
    }
    void StopTextInput() override { SDL_StopTextInput(); }
    SDL_Window* Window() const { return m_window; }

private:
    SDL_Window* m_window;
};

// A dialog that takes text switches SDL's text input on while it is open and leaves it as it
// found it.
class CSdlDialogWindow : public CSdlNativeWindow {
public:
    CSdlDialogWindow(SDL_Window* window, bool textInput)
        : CSdlNativeWindow(window), m_wasActive(SDL_IsTextInputActive() == SDL_TRUE) {
        if (textInput) SDL_StartTextInput();
    }
    ~CSdlDialogWindow() override {
        if (!m_wasActive) SDL_StopTextInput();
    }

private:
    bool m_wasActive;
};

// The window an SDL event belongs to; 0 for events of the whole application.
Uint32 WindowOfEvent(const SDL_Event& event) {
    // Only event types whose structure carries a window ID are listed; quit and other events give
    // 0, which OnEvent accepts whatever window is attached.
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return event.key.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return event.button.windowID;
        case SDL_MOUSEMOTION:
            return event.motion.windowID;
        case SDL_MOUSEWHEEL:
            return event.wheel.windowID;
        case SDL_TEXTINPUT:
            return event.text.windowID;
        case SDL_TEXTEDITING:
            return event.edit.windowID;
        case SDL_WINDOWEVENT:
            return event.window.windowID;
        default:
            return 0;
    }
}

int SdlPosition(int position) {
    // INT_MAX asks SDL to centre the window on that axis; any other value passes through as a
    // screen coordinate.
    return position == INT_MAX ? int(SDL_WINDOWPOS_CENTERED) : position;
}

}  // namespace

SDL_Window* SdlWindowOf(const INativeWindow& window) {
    return static_cast<const CSdlNativeWindow&>(window).Window();
}

void CSdlInputSource::SetKey(int code, bool down) {
    // Codes outside 1..255 are dropped, which also covers the 0 given to keys and buttons with no
    // code.
    if (code <= 0 || code >= 256) return;
    m_down[code] = down;
    // m_tapped stays set until EndSample, so a key pressed and released between two samples still
    // reads as down at the next one.
    if (down) m_tapped[code] = true;
}

void CSdlInputSource::OnEvent(const SDL_Event& event) {
    // Keys typed into a dialog are not the game's.
    const Uint32 window = WindowOfEvent(event);
    // Events tagged with another window's ID, such as a dialog's, change no state; events with no
    // window are handled.
    if (window != 0 && window != m_windowId) return;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Auto-repeat is ignored: the key is already down, and a repeat would set m_tapped
            // again after EndSample cleared it.
            if (!event.key.repeat) {
                SetKey(VirtualKeyOfScancode(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Button events carry the cursor position, so the cursor follows clicks even without a
            // motion event.
            m_cursorX = event.button.x;
            m_cursorY = event.button.y;
            SetKey(VirtualKeyOfButton(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEMOTION:
            m_cursorX = event.motion.x;
            m_cursorY = event.motion.y;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) m_focused = true;
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Keys released while another window has the focus never report their release.
                m_focused = false;
                // Only m_down is cleared; presses still recorded in m_tapped read as down until
                // the next EndSample.
                m_down.fill(false);
            }
            // Leaving the window sets the cursor to (-1, -1), the same value it has before any
            // motion.
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) m_cursorX = m_cursorY = -1;
            break;
        default:
            break;
    }
}

bool CSdlInputSource::IsKeyDown(int code) const {
    // A generic modifier reads as down when either sided code does, e.g. VK_SHIFT (0x10) when 0xA0
    // or 0xA1 is down.
    for (const auto& sided : SIDED_KEYS) {
        if (code == sided.generic) return IsKeyDown(sided.left) || IsKeyDown(sided.right);
    }
    return code > 0 && code < 256 && (m_down[code] || m_tapped[code]);
}

void CSdlInputSource::GetClientSize(int& width, int& height) const {
    // Both stay 0 when no window was attached or the attached one no longer exists.
    width = height = 0;
    if (SDL_Window* window = SDL_GetWindowFromID(m_windowId)) {
        SDL_GetWindowSize(window, &width, &height);
    }
}

void CSdlInputSource::MoveCursor(int clientX, int clientY) {
    if (SDL_Window* window = SDL_GetWindowFromID(m_windowId)) {
        SDL_WarpMouseInWindow(window, clientX, clientY);
        // The cached cursor is set at once, so GetCursor returns the warped position straight
        // away.
        m_cursorX = clientX;
        m_cursorY = clientY;
    }
}

void CSdlWindowSystem::GetDesktopSize(int& width, int& height) {
    SDL_DisplayMode mode;
    // Reads display 0 only; on failure both sizes are 0.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        width = height = 0;
        return;
    }
    width = mode.w;
    height = mode.h;
}

// SDL learns a window's frame only from the window manager once the window exists; the fitting
// rules then work on client sizes, which is what the player sees of the game anyway.
void CSdlWindowSystem::GetFrameSize(std::uint32_t, int& width, int& height) {
    width = height = 0;
}

std::unique_ptr<INativeWindow> CSdlWindowSystem::CreateNativeWindow(int x, int y, int width,
                                                                    int height, std::uint32_t style,
                                                                    const std::string& title) {
    // Every window starts hidden and stays so until Show is called.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (style & STYLE_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    if (style & STYLE_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (style & STYLE_OPENGL) {
        // GL attributes take effect when a window is created, so they are set before
        // SDL_CreateWindow.
        SetGlWindowAttributes();
        flags |= SDL_WINDOW_OPENGL;
    }
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), SdlPosition(x), SdlPosition(y), width, height, flags);
    if (!window) return nullptr;
    // Each new native window becomes the input source's window and starts focused.
    m_input.AttachWindow(SDL_GetWindowID(window));
    return std::make_unique<CSdlNativeWindow>(window);
}

std::unique_ptr<INativeWindow> CSdlWindowSystem::CreateDialogWindow(const INativeWindow& owner,
                                                                    int width, int height,
                                                                    const std::string& title,
                                                                    bool textInput) {
    SDL_Window* parent = SdlWindowOf(owner);
    int x = 0, y = 0, ownerWidth = 0, ownerHeight = 0;
    SDL_GetWindowPosition(parent, &x, &y);
    SDL_GetWindowSize(parent, &ownerWidth, &ownerHeight);
    // Centres the dialog over its owner: an owner at (100, 50) sized 800x600 and a 400x200 dialog
    // give (300, 250).
    SDL_Window* window = SDL_CreateWindow(title.c_str(), x + (ownerWidth - width) / 2,
                                          y + (ownerHeight - height) / 2, width, height,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
    if (!window) return nullptr;
    // The dialog is made modal for the owner, shown and raised. It is never attached to the input
    // source, so its events leave the game's input state alone.
    SDL_SetWindowModalFor(window, parent);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    return std::make_unique<CSdlDialogWindow>(window, textInput);
}

bool CSdlWindowSystem::Translate(const SDL_Event& in, CWindowEvent& out) {
    // Starts from a default event so fields a case does not set keep their defaults; window is 0
    // for quit and other application events.
    out = CWindowEvent();
    out.window = WindowOfEvent(in);
    switch (in.type) {
        case SDL_QUIT:
            out.type = CWindowEvent::CLOSE;
            return true;
        case SDL_KEYDOWN:
            out.code = VirtualKeyOfScancode(in.key.keysym.scancode);
            // Keys pressed with Alt held, and the Alt keys themselves (0xA4 and 0xA5, the sided
            // codes of VK_MENU), become SYS_KEY_DOWN; key-ups are always KEY_UP.
            out.type = (in.key.keysym.mod & KMOD_ALT) || out.code == 0xA4 || out.code == 0xA5
                           ? CWindowEvent::SYS_KEY_DOWN
                           : CWindowEvent::KEY_DOWN;
            return true;
        case SDL_KEYUP:
            out.type = CWindowEvent::KEY_UP;
            out.code = VirtualKeyOfScancode(in.key.keysym.scancode);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.type = in.type == SDL_MOUSEBUTTONDOWN ? CWindowEvent::BUTTON_DOWN
                                                      : CWindowEvent::BUTTON_UP;
            out.code = VirtualKeyOfButton(in.button.button);
            out.x = in.button.x;
            out.y = in.button.y;
            return true;
        case SDL_MOUSEMOTION:
            out.type = CWindowEvent::MOUSE_MOVE;
            out.x = in.motion.x;
            out.y = in.motion.y;
            return true;
        case SDL_MOUSEWHEEL:
            out.type = CWindowEvent::MOUSE_WHEEL;
            // Only vertical steps count: y = -2 gives -240, and a flipped direction negates it to
            // 240. A purely horizontal scroll gives 0 and is dropped.
            out.wheelDelta = in.wheel.y * WHEEL_NOTCH;
            if (in.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) out.wheelDelta = -out.wheelDelta;
            return out.wheelDelta != 0;
        case SDL_TEXTINPUT:
            out.type = CWindowEvent::TEXT_INPUT;
            out.text = in.text.text;
            return true;
        case SDL_TEXTEDITING:
            out.type = CWindowEvent::TEXT_EDITING;
            out.text = in.edit.text;
            out.editStart = in.edit.start;
            out.editLength = in.edit.length;
            return true;
        // The extended event's text may be null and is freed by PollEvent right after Translate
        // returns.
        case SDL_TEXTEDITING_EXT:
            out.type = CWindowEvent::TEXT_EDITING;
            out.text = in.editExt.text ? in.editExt.text : "";
            out.editStart = in.editExt.start;
            out.editLength = in.editExt.length;
            return true;
        case SDL_WINDOWEVENT:
            break;
        default:
            return false;
    }
    // data1 and data2 are read for every window event; only the size events give them a size.
    out.width = in.window.data1;
    out.height = in.window.data2;
    switch (in.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            out.type = CWindowEvent::CLOSE;
            break;
        // SDL sends SIZE_CHANGED for every size change and RESIZED only for changes from outside,
        // after it; they map to SIZE_RESTORED and SIZING.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.type = CWindowEvent::SIZE_RESTORED;
            break;
        case SDL_WINDOWEVENT_RESIZED:
            out.type = CWindowEvent::SIZING;
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            out.type = CWindowEvent::SIZE_MAXIMIZED;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            out.type = CWindowEvent::SIZE_OTHER;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            out.type = CWindowEvent::FOCUS_GAINED;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.type = CWindowEvent::FOCUS_LOST;
            break;
        // The window's pixels were lost or it moved to another screen.
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            out.type = CWindowEvent::EXPOSED;
            break;
        default:
            return false;
    }
    return true;
}

bool CSdlWindowSystem::PollEvent(CWindowEvent& event) {
    SDL_Event in;
    // Events that translate to nothing are skipped, so each call returns at most one event; every
    // event, translated or not, reaches the input source first.
    while (SDL_PollEvent(&in)) {
        m_input.OnEvent(in);
        const bool translated = Translate(in, event);
        // A long composition comes in memory the receiver owns.
        if (in.type == SDL_TEXTEDITING_EXT) SDL_free(in.editExt.text);
        if (translated) return true;
    }
    return false;
}

void CSdlWindowSystem::ShowMessageBox(const std::string& caption, const std::string& text,
                                      bool error) {
    SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION,
                             caption.c_str(), text.c_str(), nullptr);
}

namespace {

// SDL's video lives as long as the platform that started it.
class CSdlWindowSystemOwner : public CSdlWindowSystem {
public:
    using CSdlWindowSystem::CSdlWindowSystem;
    // Only this owning subclass quits video, matching the SDL_InitSubSystem in
    // CreateDesktopPlatform.
    ~CSdlWindowSystemOwner() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

}  // namespace

std::unique_ptr<CPlatform> CreateDesktopPlatform(std::string& error) {
    static const std::string NO_DISPLAY = "no display: set DISPLAY, or use -headless";
    // The software renderer's frames go to the window through X11 (or the platform's own
    // framebuffer), never through a GL texture: that would load GL and make the window again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Compositions longer than one event's buffer arrive whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // SDL's reason is appended in brackets after the fixed message.
        error = NO_DISPLAY + " (" + SDL_GetError() + ")";
        return nullptr;
    }
    // SDL starts with text input on; an input method would then take the keys the game's roles
    // use. It is on only while the ime tag asks for text.
    SDL_StopTextInput();
    // Without a display SDL falls back to drivers that show nothing; the game would play to
    // nobody. Tests ask for them on purpose through SDL_VIDEODRIVER.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string current = driver ? driver : "";
    // An unset or empty hint means no driver was asked for.
    if ((current == "offscreen" || current == "dummy") && (!asked || !*asked)) {
        // Video is quit here because no owner exists yet to quit it.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = NO_DISPLAY;
        return nullptr;
    }
    auto platform = std::make_unique<CPlatform>();
    auto input = std::make_unique<CSdlInputSource>();
    platform->windows = std::make_unique<CSdlWindowSystemOwner>(*input);
    platform->input = std::move(input);
    platform->clock = std::make_unique<CSdlClock>();
    platform->pacer = std::make_shared<CFps>(*platform->clock, 60);
    std::string audioError;
    // A missing audio device is not fatal: the reason is printed to stderr and written to the
    // debug log, and a CNullAudioDevice is used instead.
    platform->audio = CSdlAudioDevice::Open(audioError);
    if (!platform->audio) {
        const std::string line = "no audio device (" + audioError + "): the game runs silent";
        std::fprintf(stderr, "corvane: %s\n", line.c_str());
        CDebugLog::Instance().Write(2, line);
        platform->audio = std::make_shared<CNullAudioDevice>();
    }
    // Both factories take a window made by this platform, since SdlWindowOf casts it to the SDL
    // native window.
    platform->renderers.gpu = [](INativeWindow& window) {
        return CreateGlRenderer(SdlWindowOf(window));
    };
    platform->renderers.software = [](INativeWindow& window) {
        return CreateSdlSoftwareRenderer(SdlWindowOf(window));
    };
    return platform;
}

}  // namespace corvane
