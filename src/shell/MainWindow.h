// The game's window: owns the engine for the whole run and drives it from the frame loop; makes
// the input state and the renderer on creation (the window takes a GL context only when the GPU
// renderer will be tried, and is made again without one when GL is turned down); lays the
// logical screen out in the client area after every size change, with the letterbox bars drawn
// over each frame; ends the program on any input in screen-saver mode. The window stays hidden
// until its first frame is composed. A frame in which nothing visible changed is neither composed
// nor presented: the window keeps its picture until the window system asks for it again. The
// engine is deleted before the renderer, and both before the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "graphics/ScreenComposer.h"
#include "input/Input.h"
#include "input/InputSource.h"
#include "shell/GameApplication.h"
#include "shell/GameEngine.h"
#include "shell/RendererChoice.h"
#include "shell/StartupTrace.h"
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
    // Switches full screen and places the logical screen in the new client area.
    void ToggleFullscreen() override;
    // The renderers Create chooses from; without them the window draws nothing itself.
    void SetRenderers(CRendererFactories renderers) { m_renderers = std::move(renderers); }
    // Called after each drawn frame with its number (frames count from 0, one per update).
    using FrameDrawn = std::function<void(std::uint64_t frame, IGraphicsRenderer& renderer)>;
    void SetFrameDrawn(FrameDrawn frameDrawn) { m_frameDrawn = std::move(frameDrawn); }
    // Where start-up reports its steps and the renderer choice; null (the default) for none. The
    // trace is borrowed and must outlive the window.
    void SetStartupTrace(CStartupTrace* trace) { m_trace = trace; }
    // The frames of the window's renderer; null before Create or without renderers.
    CScreenComposer* Screen() const { return m_screen.get(); }

    IGameEngine* Engine() const { return m_engine.get(); }
    bool IsScreenSaver() const { return m_screenSaver; }

protected:
    bool PollPlatformEvent(CWindowEvent& event) override;
    void DispatchMessage(const CWindowEvent& event) override { Dispatch(event); }

private:
    // Makes the renderer for the window created with `style`; true on failure.
    bool CreateRenderer(int x, int y, int width, int height, const std::string& title,
                        std::uint32_t style);
    void TraceStep(const char* step) {
        if (m_trace) m_trace->Step(step);
    }
    bool SoftwareRendering() const;
    bool Resizes() const { return !SoftwareRendering(); }
    void PlaceBars(const CScreenLayout& layout);
    void HandleScreenSaverInput(const CWindowEvent& event);

    IInputSource& m_inputSource;
    GameEngineFactory m_engineFactory;
    CInput* m_input = nullptr;
    CRendererFactories m_renderers;
    FrameDrawn m_frameDrawn;
    std::unique_ptr<CScreenComposer> m_screen;
    CStartupTrace* m_trace = nullptr;
    std::uint64_t m_updates = 0;
    bool m_shown = false;
    // The window system asked for the picture again.
    bool m_presentPending = false;
    std::unique_ptr<IGameEngine> m_engine;
    bool m_screenSaver = false;
    std::optional<CInput::CPosition> m_saverMousePosition;
};

}  // namespace corvane
