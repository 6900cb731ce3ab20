/*
 * Drives the engine from the application loop. Create makes the window, the input state, the
 * renderer and the engine in that order, then boots the engine. Relayout recomputes the screen
 * layout and pushes it to the input, the bars and the engine. Update advances the engine on the
 * pacer's clock, Draw composes or re-presents, and HandleMessage turns window events into those
 * calls. m_presentPending carries an expose or a restore from HandleMessage to the next Draw, and
 * both Create methods return true on failure.
 */
#include "shell/MainWindow.h"

#include "graphics/ImageLoaders.h"
#include "shell/DynamicVariables.h"
#include "shell/Messages.h"
#include "storage/File.h"

namespace corvane {
namespace {
constexpr int VK_RETURN = 13;
constexpr int VK_F4 = 115;
constexpr int WHEEL_NOTCH = 120;
}  // namespace

CMainWindow::CMainWindow(IWindowSystem& windowSystem, IInputSource& inputSource,
                         std::shared_ptr<IFramePacer> fps, GameEngineFactory engineFactory)
    : CGameApplication(std::move(fps)),
      CGameWindow(windowSystem),
      m_inputSource(inputSource),
      m_engineFactory(std::move(engineFactory)) {}

// The engine was made with this window and the screen's renderer, so it goes first, then the
// renderer, then the native window.
CMainWindow::~CMainWindow() {
    m_engine.reset();
    m_screen.reset();
    Destroy();
}

bool CMainWindow::Create(int x, int y, int width, int height, const std::string& title,
                         std::uint32_t style) {
    CDynamicVariables& settings = CDynamicVariables::Instance();
    // A GL window is asked for only when a GPU renderer exists and neither option nor setting
    // forces software.
    const bool tryGpu = m_renderers.gpu && !ForcesSoftwareRender(settings);
    // Here there is no window at all; the caller tells this failure apart through HasWindow.
    if (CGameWindow::Create(x, y, width, height, title, tryGpu ? style | STYLE_OPENGL : style)) {
        return true;
    }
    TraceStep("window");
    m_fixedAspect = settings.GetBool("ini.FixedAspectRatio");
    m_screenSaver = settings.GetBool("ini.ScreenSaver");
    m_input = &CInput::Create(m_inputSource);
    // With no renderer factory at all, m_screen stays null and the engine draws by itself.
    if ((m_renderers.gpu || m_renderers.software) &&
        CreateRenderer(x, y, width, height, title, style)) {
        return true;
    }
    // The factory may read Screen(), so it runs only after the renderer exists.
    m_engine = m_engineFactory(*this);
    if (!m_engine) return true;
    if (m_trace) {
        // Trace lines reach the engine's log from here on.
        m_trace->SetSink([this](int level, const std::string& line) {
            if (m_engine) m_engine->WriteLog(level, line);
        });
    }
    TraceStep("engine");
    if (SoftwareRendering()) {
        // A size of 0 takes the desktop's; only a window shrunk to fit cannot start.
        if (WasFitted()) {
            ShowStartupMessage(m_windowSystem, "", message::DESKTOP_TOO_SMALL, false);
            return true;
        }
        // The software renderer never resizes, so its window loses the thick frame and the
        // maximise box.
        Reposition(m_x, m_y, m_clientWidth, m_clientHeight,
                   m_style & ~(STYLE_THICKFRAME | STYLE_MAXIMIZEBOX));
    }
    Relayout();
    // Boot, like Create, returns true on failure.
    const bool failed = m_engine->Boot();
    TraceStep("boot");
    return failed;
}

bool CMainWindow::CreateRenderer(int x, int y, int width, int height, const std::string& title,
                                 std::uint32_t style) {
    std::string reason = m_renderers.gpu ? "-fsr or FORCE_SOFTWARE_RENDER" : "no GPU renderer here";
    std::shared_ptr<IGraphicsRenderer> renderer;
    int clientWidth = 0, clientHeight = 0;
    m_native->GetClientSize(clientWidth, clientHeight);
    // m_style is the style of the window actually made, so this holds only when Create asked for
    // GL.
    if (m_style & STYLE_OPENGL) {
        renderer = TryGpuRenderer(m_renderers, *m_native, ForcesGl(CDynamicVariables::Instance()),
                                  clientWidth, clientHeight, reason);
        // Made again without GL, still hidden, so that the GL library is let go.
        if (!renderer && CGameWindow::Create(x, y, width, height, title, style)) return true;
    }
    if (!renderer) {
        // Read again, because the window may just have been made anew.
        m_native->GetClientSize(clientWidth, clientHeight);
        renderer = MakeSoftwareRenderer(m_renderers, *m_native, clientWidth, clientHeight);
        if (!renderer) return true;
    }
    if (m_trace) {
        m_trace->Write(2, std::string("renderer: ") +
                              (renderer->IsSoftware() ? "software" : "OpenGL") + " (" + reason +
                              ")");
    }
    m_screen = std::make_unique<CScreenComposer>(std::move(renderer));
    TraceStep("renderer");
    return false;
}

bool CMainWindow::SoftwareRendering() const {
    if (m_screen) return m_screen->Renderer().IsSoftware();
    return m_engine && m_engine->UsesSoftwareRenderer();
}

void CMainWindow::PlaceBars(const CScreenLayout& layout) {
    if (!layout.bars || layout.barWidth <= 0 || layout.barHeight <= 0) {
        m_screen->SetBars(nullptr, 0, 0);
        return;
    }
    IGraphicsRenderer& renderer = m_screen->Renderer();
    std::shared_ptr<ISurface> bar = renderer.CreateSurface();
    // A true result from Create is failure, and then no bars are drawn.
    if (bar->Create(layout.barWidth, layout.barHeight, ISurface::PIXEL_BITS_32, 0)) {
        m_screen->SetBars(nullptr, 0, 0);
        return;
    }
    bar->Fill(0xFF000000u);
    // A side picture that does not load leaves the bars black.
    const std::string sidePicture = CDynamicVariables::Instance().GetString("ini.SidePicture");
    CSurface picture;
    // Only a picture that loads and has 4 bytes a pixel is tiled over the black.
    if (!sidePicture.empty() &&
        !CImageLoaders::CreateStandard(std::make_shared<CCorvanePackFileFactory>())
             ->LoadByName(picture, sidePicture) &&
        picture.GetBytesPerPixel() == 4) {
        bar->Lock();
        TileSidePicture(reinterpret_cast<const std::uint32_t*>(picture.GetLine(0)),
                        picture.GetWidth(), picture.GetHeight(),
                        reinterpret_cast<std::uint32_t*>(bar->GetLine(0)), layout.barWidth,
                        layout.barHeight);
        // The bars are opaque, whatever byte 3 of a 24-bit picture holds.
        for (int y = 0; y < layout.barHeight; ++y) {
            for (int x = 0; x < layout.barWidth; ++x) bar->GetLine(y)[4 * x + 3] = 0xFF;
        }
        bar->Unlock();
    }
    // The first bar sits at (0, 0) and the second at the layout's bar2 position.
    m_screen->SetBars(std::move(bar), layout.bar2X, layout.bar2Y);
}

void CMainWindow::ToggleFullscreen() {
    CGameWindow::ToggleFullscreen();
    Relayout();
}

void CMainWindow::Relayout() {
    if (!m_native || !m_engine) return;
    int clientWidth = 0, clientHeight = 0;
    m_native->GetClientSize(clientWidth, clientHeight);
    if (clientWidth <= 0 || clientHeight <= 0) return;  // minimised: nothing to place
    CDynamicVariables& settings = CDynamicVariables::Instance();
    // Non-positive ini sizes make the logical screen the client itself, which gives the identity
    // layout.
    int width = settings.GetInt("ini.Width"), height = settings.GetInt("ini.Height");
    if (width <= 0 || height <= 0) {
        width = clientWidth;
        height = clientHeight;
    }
    const CScreenLayout layout = ComputeScreenLayout(clientWidth, clientHeight, width, height,
                                                     settings.GetBool("ini.SideCut"));
    // Input gets the inverse scale (about 0.556 for a scale of 1.8) and the offset as it is.
    m_input->SetScale(1.0f / layout.scale);
    m_input->SetOffset(layout.offsetX, layout.offsetY);
    if (m_screen) {
        IGraphicsRenderer& renderer = m_screen->Renderer();
        // The GPU back buffer follows the client size; the software renderer never resizes.
        if (!renderer.IsSoftware() && (renderer.GetBackBufferWidth() != clientWidth ||
                                       renderer.GetBackBufferHeight() != clientHeight)) {
            renderer.Initialize(clientWidth, clientHeight);
        }
        PlaceBars(layout);
    }
    // The engine is told last, once the input and the bars match the new layout.
    m_engine->Layout(layout, clientWidth, clientHeight);
}

void CMainWindow::Update() {
    ++m_updates;
    const std::uint32_t now = m_fps->NowMs();
    m_engine->AdvanceTweens(now);
    // While a dialog is open, the input is not advanced; only its edges are dropped.
    if (m_engine->IsDialogOpen()) {
        m_input->DropEdges();
    } else {
        m_input->Update(now);
    }
    m_engine->Step(now);
    if (m_updates == 1) TraceStep("first step");
    if (m_engine->IsEnded()) PostMessage(CWindowEvent::DESTROY);
    // Skipping runs frames without waiting for the pacer.
    m_fps->SetNoWait(m_engine->IsSkipping());
}

void CMainWindow::Draw() {
    // Composing happens only when the composer or the engine has something new. An expose alone
    // re-presents the last frame, and when neither applies the window keeps its picture.
    if (m_screen && (m_screen->NeedsCompose() || m_engine->HasVisibleChanges())) {
        m_screen->DrawFrame(false, [this] { m_engine->Draw(); });
    } else if (m_screen && m_presentPending) {
        m_screen->PresentAgain();
    } else if (!m_screen) {
        m_engine->Draw();
    }
    // Cleared every frame, whichever branch ran.
    m_presentPending = false;
    if (!m_shown) {
        TraceStep("first frame");
        // Shown once its first picture is ready; shown windows can take the frame at once.
        m_native->Show();
        if (m_screen) m_screen->PresentAgain();
        m_shown = true;
        TraceStep("window shown");
    }
    // Frame numbers count from 0, so the draw after the first update is frame 0. Draws before any
    // update are not reported.
    if (m_frameDrawn && m_screen && m_updates > 0)
        m_frameDrawn(m_updates - 1, m_screen->Renderer());
}

bool CMainWindow::PollPlatformEvent(CWindowEvent& event) {
    return m_windowSystem.PollEvent(event);
}

void CMainWindow::HandleScreenSaverInput(const CWindowEvent& event) {
    if (!m_screenSaver) return;
    if (event.type == CWindowEvent::MOUSE_MOVE) {
        const CInput::CPosition position{event.x, event.y};
        // The first move only tells where the pointer rests.
        if (!m_saverMousePosition) {
            m_saverMousePosition = position;
            return;
        }
        // A move to the same point is not input; any other event, or a move elsewhere, ends the
        // run.
        if (*m_saverMousePosition == position) return;
    }
    PostMessage(CWindowEvent::DESTROY);
}

bool CMainWindow::HandleMessage(const CWindowEvent& event) {
    // Events of other windows (a dialog) go on to the hooks of their owners.
    if (event.window != 0 && m_native && event.window != m_native->Id()) return true;
    CGameWindow::HandleMessage(event);
    // Returning true passes the event on; returning false means it was handled here.
    switch (event.type) {
        case CWindowEvent::DESTROY:
            // Saves on the way out unless the engine ended by itself.
            if (m_engine && !m_engine->IsEnded()) m_engine->ExitSave();
            PostQuit(0);
            return false;
        case CWindowEvent::CLOSE:
            // Closing goes through DESTROY so that the exit save runs.
            PostMessage(CWindowEvent::DESTROY);
            return false;
        case CWindowEvent::EXPOSED:
            m_presentPending = true;
            return false;
        case CWindowEvent::SIZE_RESTORED:
            // The software renderer's window surface is made anew with the size.
            m_presentPending = true;
            // Only a window that resizes lays out again; the software one keeps its layout.
            if (Resizes()) Relayout();
            return false;
        case CWindowEvent::SIZE_MAXIMIZED:
            // Maximising switches to full screen instead, and only when the window resizes at all.
            if (Resizes()) ToggleFullscreen();
            return false;
        case CWindowEvent::SIZE_OTHER:
            return false;
        case CWindowEvent::KEY_DOWN:
            HandleScreenSaverInput(event);
            // Text input (the ime tag) edits with Backspace, Enter and the arrows.
            return true;
        case CWindowEvent::BUTTON_DOWN:
        case CWindowEvent::MOUSE_MOVE:
            HandleScreenSaverInput(event);
            return false;
        case CWindowEvent::SYS_KEY_DOWN:
            HandleScreenSaverInput(event);
            // Enter and F4 as system keys: the first switches full screen and the second ends the
            // run.
            if (event.code == VK_RETURN && Resizes()) {
                ToggleFullscreen();
            } else if (event.code == VK_F4) {
                PostMessage(CWindowEvent::DESTROY);
            }
            return false;
        case CWindowEvent::MOUSE_WHEEL:
            HandleScreenSaverInput(event);
            // Several notches in one event are dropped, as a wheel state holds a single notch.
            if (m_input && (event.wheelDelta == WHEEL_NOTCH || event.wheelDelta == -WHEEL_NOTCH)) {
                // Only exactly one notch (120 either way) gets here, and its sign gives up or
                // down.
                m_input->OnWheel(event.wheelDelta > 0);
            }
            return false;
        default:
            return true;
    }
}

}  // namespace corvane
