/*
 * Creates and places the native window so that its frame fits on the desktop, and passes each
 * event to the window's own handler and then to hooks kept per owner. CGameWindow retries with a
 * size fitted to the desktop, holds the aspect ratio while the frame is dragged, and toggles full
 * screen. Text input stays on while any owner holds a request.
 */
#include "shell/Window.h"

#include "shell/Layout.h"

namespace corvane {

bool CWindow::Create(int x, int y, int width, int height, const std::string& title,
                     std::uint32_t style) {
    // Create may be called again, because the old window is destroyed first. It returns true on
    // failure.
    Destroy();
    m_style = style | STYLE_CLIPCHILDREN;
    m_windowSystem.GetDesktopSize(m_desktopWidth, m_desktopHeight);
    m_windowSystem.GetFrameSize(m_style, m_frameWidth, m_frameHeight);
    int outerWidth = m_desktopWidth, outerHeight = m_desktopHeight;
    if (width != 0 && height != 0) {
        outerWidth = width + m_frameWidth;
        outerHeight = height + m_frameHeight;
    } else {
        width = m_desktopWidth - m_frameWidth;
        height = m_desktopHeight - m_frameHeight;
    }
    if (width <= 0 || height <= 0 || outerWidth > m_desktopWidth || outerHeight > m_desktopHeight) {
        return true;
    }
    // With a 1920x1080 desktop, a 16x39 frame and a 1280x720 request, the outer size is 1296x759
    // and a centred window sits at 312,160.
    m_x = x == CENTERED ? (m_desktopWidth - outerWidth) / 2 : x;
    m_y = y == CENTERED ? (m_desktopHeight - outerHeight) / 2 : y;
    m_clientWidth = width;
    m_clientHeight = height;
    m_aspectRatio = float(width) / float(height);
    m_native = m_windowSystem.CreateNativeWindow(m_x, m_y, width, height, m_style, title);
    return m_native == nullptr;
}

void CWindow::Reposition(int x, int y, int width, int height, std::uint32_t style) {
    m_x = x;
    m_y = y;
    m_clientWidth = width;
    m_clientHeight = height;
    m_style = style | STYLE_CLIPCHILDREN;
    if (m_native) m_native->SetPlacement(x, y, width, height, m_style);
}

std::string DefaultWindowTitle(const std::string& gameFolder) {
    std::string folder = gameFolder;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    // With no slash, npos + 1 wraps to 0 and the whole name is kept. "games/foo/" gives "foo", and
    // "/" gives the default.
    const std::string name = folder.substr(folder.rfind('/') + 1);
    return name.empty() ? "Corvane" : name;
}

void CWindow::Dispatch(const CWindowEvent& event) {
    // A false from the window's own handler or from any hook stops delivery to every hook after
    // it.
    if (!HandleMessage(event)) return;
    // A hook may remove itself or another hook while it runs, so walk by key.
    for (auto it = m_hooks.begin(); it != m_hooks.end();) {
        const void* owner = it->first;
        MessageHook hook = it->second;
        if (!hook(event)) return;
        it = m_hooks.upper_bound(owner);
    }
}

void CWindow::RequestTextInput(const void* owner, const CWindowRect& area) {
    m_textInputOwners.insert(owner);
    if (m_native) m_native->StartTextInput(area);
}

void CWindow::ReleaseTextInput(const void* owner) {
    // Text input stops only when this owner held a request and was the last one. Releasing an
    // unknown owner does nothing.
    if (m_textInputOwners.erase(owner) == 0 || !m_textInputOwners.empty()) return;
    if (m_native) m_native->StopTextInput();
}

bool CGameWindow::Create(int x, int y, int width, int height, const std::string& title,
                         std::uint32_t style) {
    m_fitted = false;
    // The requested size is tried first. m_liveWidth and m_liveHeight start from the client size
    // and follow it while the frame is dragged.
    if (!CWindow::Create(x, y, width, height, title, style)) {
        m_liveWidth = m_clientWidth;
        m_liveHeight = m_clientHeight;
        return false;
    }
    if (width <= 0 || height <= 0 || m_desktopWidth <= m_frameWidth ||
        m_desktopHeight <= m_frameHeight) {
        return true;
    }
    // When the first try fails, a size fitted to the desktop is tried, and m_fitted records that
    // it was used.
    const CFitting fit =
        FitToDesktop(width, height, m_desktopWidth, m_desktopHeight, m_frameWidth, m_frameHeight);
    if (CWindow::Create(fit.x, fit.y, fit.width, fit.height, title, style)) return true;
    m_fitted = true;
    m_liveWidth = m_clientWidth;
    m_liveHeight = m_clientHeight;
    return false;
}

bool CGameWindow::HandleMessage(const CWindowEvent& event) {
    if (event.type != CWindowEvent::SIZING || !m_fixedAspect || !m_native) return true;
    const int fw = m_frameWidth, fh = m_frameHeight;
    const CWindowRect current{m_x, m_y, m_x + m_liveWidth + fw, m_y + m_liveHeight + fh};
    CWindowRect dragged{m_x, m_y, m_x + event.width + fw, m_y + event.height + fh};
    // The platform reports only the new size, as if the bottom-right part of the frame moved.
    const bool widthChanged = event.width != m_liveWidth;
    const bool heightChanged = event.height != m_liveHeight;
    // Our own correction comes back as a drag to the size we set; leave it alone.
    if (!widthChanged && !heightChanged) return true;
    // KeepAspectWhileSizing is given the moved edge, the previous outer rectangle and the last
    // adjusted width, and the new live size is read back from `dragged`.
    const SIZING_EDGE edge = widthChanged && heightChanged ? EDGE_BOTTOMRIGHT
                             : widthChanged                ? EDGE_RIGHT
                                                           : EDGE_BOTTOM;
    KeepAspectWhileSizing(dragged, edge, current, fw, fh, m_aspectRatio, m_lastAdjustedWidth);
    m_liveWidth = dragged.Width() - fw;
    m_liveHeight = dragged.Height() - fh;
    if (m_liveWidth != event.width || m_liveHeight != event.height) {
        m_native->SetPlacement(m_x, m_y, m_liveWidth, m_liveHeight, m_style);
    }
    return true;
}

void CGameWindow::ToggleFullscreen() {
    if (!m_native) return;
    m_fullscreen = !m_fullscreen;
    m_native->SetFullscreen(m_fullscreen);
    // Leaving full screen restores the position and client size set by Create or Reposition, not
    // the size last dragged to.
    if (!m_fullscreen) m_native->SetPlacement(m_x, m_y, m_clientWidth, m_clientHeight, m_style);
}

}  // namespace corvane
