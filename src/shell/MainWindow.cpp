#include "shell/MainWindow.h"

#include "shell/DynamicVariables.h"
#include "shell/Messages.h"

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

CMainWindow::~CMainWindow() {
    m_engine.reset();
    Destroy();
}

bool CMainWindow::Create(int x, int y, int width, int height, const std::string& title,
                         std::uint32_t style) {
    if (CGameWindow::Create(x, y, width, height, title, style)) return true;
    CDynamicVariables& settings = CDynamicVariables::Instance();
    m_fixedAspect = settings.GetBool("ini.FixedAspectRatio");
    m_screenSaver = settings.GetBool("ini.ScreenSaver");
    m_input = &CInput::Create(m_inputSource);
    m_engine = m_engineFactory(*this);
    if (!m_engine) return true;
    if (m_engine->UsesSoftwareRenderer()) {
        if (m_clientWidth != width || m_clientHeight != height) {
            ShowStartupMessage(m_windowSystem, "", message::DESKTOP_TOO_SMALL, false);
            return true;
        }
        Reposition(m_x, m_y, m_clientWidth, m_clientHeight,
                   m_style & ~(STYLE_THICKFRAME | STYLE_MAXIMIZEBOX));
    }
    Relayout();
    return m_engine->Boot();
}

void CMainWindow::Relayout() {
    if (!m_native || !m_engine) return;
    int clientWidth = 0, clientHeight = 0;
    m_native->GetClientSize(clientWidth, clientHeight);
    if (clientWidth <= 0 || clientHeight <= 0) return;  // minimised: nothing to place
    CDynamicVariables& settings = CDynamicVariables::Instance();
    int width = settings.GetInt("ini.Width"), height = settings.GetInt("ini.Height");
    if (width <= 0 || height <= 0) {
        width = clientWidth;
        height = clientHeight;
    }
    const CScreenLayout layout = ComputeScreenLayout(clientWidth, clientHeight, width, height,
                                                     settings.GetBool("ini.SideCut"));
    m_input->SetScale(1.0f / layout.scale);
    m_input->SetOffset(layout.offsetX, layout.offsetY);
    m_engine->Layout(layout, clientWidth, clientHeight);
}

void CMainWindow::Update() {
    const std::uint32_t now = m_fps->NowMs();
    m_engine->AdvanceTweens(now);
    if (!m_engine->IsDialogOpen()) m_input->Update(now);
    m_engine->Step(now);
    if (m_engine->IsEnded()) PostMessage(CWindowEvent::DESTROY);
    m_fps->SetNoWait(m_engine->IsSkipping());
}

void CMainWindow::Draw() {
    m_engine->Draw();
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
        if (*m_saverMousePosition == position) return;
    }
    PostMessage(CWindowEvent::DESTROY);
}

bool CMainWindow::HandleMessage(const CWindowEvent& event) {
    CGameWindow::HandleMessage(event);
    switch (event.type) {
        case CWindowEvent::DESTROY:
            if (m_engine && !m_engine->IsEnded()) m_engine->ExitSave();
            PostQuit(0);
            return false;
        case CWindowEvent::CLOSE:
            PostMessage(CWindowEvent::DESTROY);
            return false;
        case CWindowEvent::SIZE_RESTORED:
            if (Resizes()) Relayout();
            return false;
        case CWindowEvent::SIZE_MAXIMIZED:
            if (Resizes()) {
                ToggleFullscreen();
                Relayout();
            }
            return false;
        case CWindowEvent::SIZE_OTHER:
            return false;
        case CWindowEvent::KEY_DOWN:
        case CWindowEvent::BUTTON_DOWN:
        case CWindowEvent::MOUSE_MOVE:
            HandleScreenSaverInput(event);
            return false;
        case CWindowEvent::SYS_KEY_DOWN:
            HandleScreenSaverInput(event);
            if (event.code == VK_RETURN && Resizes()) {
                ToggleFullscreen();
                Relayout();
            } else if (event.code == VK_F4) {
                PostMessage(CWindowEvent::DESTROY);
            }
            return false;
        case CWindowEvent::MOUSE_WHEEL:
            HandleScreenSaverInput(event);
            // Several notches in one event are dropped, as a wheel state holds a single notch.
            if (m_input && (event.wheelDelta == WHEEL_NOTCH || event.wheelDelta == -WHEEL_NOTCH)) {
                m_input->OnWheel(event.wheelDelta > 0);
            }
            return false;
        default:
            return true;
    }
}

}  // namespace corvane
