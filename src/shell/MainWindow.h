// The game's window: owns the engine for the whole run and drives it from the frame loop; makes
// the input state on creation; lays the logical screen out in the client area after every size
// change; ends the program on any input in screen-saver mode. The engine is deleted before the
// window is destroyed.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "input/Input.h"
#include "input/InputSource.h"
#include "shell/GameApplication.h"
#include "shell/GameEngine.h"
#include "shell/Window.h"

namespace corvane {

class CMainWindow : public CGameApplication, public CGameWindow {
public:
    static constexpr int FPS = 60;

    // Everything given is borrowed except the pacer and the factory's engine.
    CMainWindow(IWindowSystem& windowSystem, IInputSource& inputSource,
                std::shared_ptr<IFramePacer> fps, GameEngineFactory engineFactory);
    ~CMainWindow() override;

    // Creates the window, the input state and the engine, and boots the engine. Returns true on
    // failure; HasWindow then tells whether the window itself could not be made.
    bool Create(int x, int y, int width, int height, const std::string& title,
                std::uint32_t style) override;
    void Update() override;
    void Draw() override;
    bool HandleMessage(const CWindowEvent& event) override;
    // Places the logical screen in the current client area.
    void Relayout();

    IGameEngine* Engine() const { return m_engine.get(); }
    bool IsScreenSaver() const { return m_screenSaver; }

protected:
    bool PollPlatformEvent(CWindowEvent& event) override;
    void DispatchMessage(const CWindowEvent& event) override { Dispatch(event); }

private:
    bool Resizes() const { return !m_engine || !m_engine->UsesSoftwareRenderer(); }
    void HandleScreenSaverInput(const CWindowEvent& event);

    IInputSource& m_inputSource;
    GameEngineFactory m_engineFactory;
    CInput* m_input = nullptr;
    std::unique_ptr<IGameEngine> m_engine;
    bool m_screenSaver = false;
    std::optional<CInput::CPosition> m_saverMousePosition;
};

}  // namespace corvane
