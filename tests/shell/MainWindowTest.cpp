/*
 * Drives CMainWindow on a headless window system with a virtual clock, a scripted input source, a
 * pacer limited to a number of frames, and an engine that records every call. Make rebuilds these
 * pieces and calls Create with the size held in the shared settings. Tests then inspect the window
 * placement, the layouts handed to the engine, the input scale, and how events end the run, toggle
 * full screen, reach message hooks or resize the client. TearDown drops the window, then destroys
 * the CInput and CDynamicVariables singletons, so each test starts with fresh ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/Headless.h"
#include "shell/DynamicVariables.h"
#include "shell/MainWindow.h"

namespace corvane {
namespace {

// Records what the window asks of the engine.
struct CEngineLog {
    // Returned by Boot, where true means failure.
    bool bootFails = false;
    bool software = false;
    int endAfterSteps = -1;  // -1: never ends
    bool dialogOpen = false;
    int boots = 0, steps = 0, draws = 0, exitSaves = 0;
    // The time passed to each Step, used to check the frame period on the virtual clock.
    std::vector<std::uint32_t> stepTimes;
    std::vector<std::pair<int, int>> layouts;  // client sizes
    CScreenLayout lastLayout;
};

// Engine whose answers all come from the shared CEngineLog, and whose calls are all counted there.
// A test can change the log between runs and read it afterwards.
class CFakeEngine : public IGameEngine {
public:
    explicit CFakeEngine(CEngineLog& log) : m_log(log) {}
    std::string VariableDump() const override { return ""; }
    // The comma operator counts every boot and still returns bootFails.
    bool Boot() override { return ++m_log.boots, m_log.bootFails; }
    void AdvanceTweens(std::uint32_t) override {}
    void Step(std::uint32_t now) override {
        ++m_log.steps;
        m_log.stepTimes.push_back(now);
    }
    void Draw() override { ++m_log.draws; }
    bool IsEnded() const override {
        // Ends once the step count reaches endAfterSteps; with the default -1 it never does.
        return m_log.endAfterSteps >= 0 && m_log.steps >= m_log.endAfterSteps;
    }
    bool IsDialogOpen() const override { return m_log.dialogOpen; }
    bool IsSkipping() const override { return false; }
    void ExitSave() override { ++m_log.exitSaves; }
    bool UsesSoftwareRenderer() const override { return m_log.software; }
    void Layout(const CScreenLayout& layout, int width, int height) override {
        m_log.layouts.emplace_back(width, height);
        m_log.lastLayout = layout;
    }

private:
    CEngineLog& m_log;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.SetInt("ini.Width", 800);
        settings.SetInt("ini.Height", 600);
    }
    void TearDown() override {
        window.reset();
        CInput::Destroy();
        CDynamicVariables::Destroy();
    }
    // Makes the window on a desktop of the given size; `frames` limits the run.
    bool Make(int desktopWidth, int desktopHeight, std::uint64_t frames = 3,
              std::uint32_t style = STYLE_CAPTION) {
        // Everything is rebuilt on each call, so one test may call Make several times with
        // different desktops, frame limits or styles.
        windows = std::make_unique<CHeadlessWindowSystem>(desktopWidth, desktopHeight);
        pacer = std::make_shared<CHeadlessPacer>(clock, input, frames);
        // The engine factory makes an engine that writes into this fixture's log, so resetting log
        // between runs clears what the next engine records.
        window = std::make_unique<CMainWindow>(*windows, input, pacer, [this](CMainWindow&) {
            return std::make_unique<CFakeEngine>(log);
        });
        // Create returns true on failure. The tests assert false for a window that was made and
        // whose engine booted.
        return window->Create(CWindow::CENTERED, CWindow::CENTERED, settings.GetInt("ini.Width"),
                              settings.GetInt("ini.Height"), "", style);
    }
    void Post(CWindowEvent::TYPE type, int code = 0, int x = 0, int y = 0) {
        CWindowEvent event;
        event.type = type;
        event.code = code;
        event.x = x;
        event.y = y;
        // Width and height are copied from x and y, and wheelDelta from code, so one call serves
        // move, size and wheel events alike.
        event.width = x;
        event.height = y;
        event.wheelDelta = code;
        windows->PostEvent(event);
    }
    void ClientSize(int& width, int& height) {
        window->GetNativeWindow()->GetClientSize(width, height);
    }

    // Create reads ini.Width and ini.Height from this singleton, so settings must be set before
    // Make.
    CDynamicVariables& settings = CDynamicVariables::Instance();
    CVirtualClock clock;
    CScriptedInputSource input;
    CEngineLog log;
    std::unique_ptr<CHeadlessWindowSystem> windows;
    std::shared_ptr<CHeadlessPacer> pacer;
    std::unique_ptr<CMainWindow> window;
};

// 1280 × 720 on a 1024 × 768 desktop fits to 1024 × 576 at (0, 96). The engine's layout scale is
// 1024 / 1280 = 0.8, and the input scale is its inverse, 1.25, mapping client pixels back to game
// pixels.
TEST_F(MainWindowTest, FitsALargeGameIntoTheDesktop) {
    settings.SetInt("ini.Width", 1280);
    settings.SetInt("ini.Height", 720);
    ASSERT_FALSE(Make(1024, 768));
    EXPECT_EQ(window->GetClientWidth(), 1024);
    EXPECT_EQ(window->GetClientHeight(), 576);
    EXPECT_EQ(window->GetX(), 0);
    EXPECT_EQ(window->GetY(), 96);
    ASSERT_EQ(log.layouts.size(), 1u);
    EXPECT_FLOAT_EQ(log.lastLayout.scale, 0.8f);
    EXPECT_FLOAT_EQ(CInput::Instance()->GetScale(), 1.25f);
    EXPECT_EQ(log.boots, 1);
}

// A failed boot still leaves the window in place, while a 0 × 0 desktop fails before any window is
// made.
TEST_F(MainWindowTest, CreationFailures) {
    log.bootFails = true;
    EXPECT_TRUE(Make(1024, 768));
    EXPECT_TRUE(window->HasWindow()) << "the engine failed, the window exists";

    log.bootFails = false;
    EXPECT_TRUE(Make(0, 0));
    EXPECT_FALSE(window->HasWindow()) << "no desktop to put a window on";

    // The software renderer never resizes: a fitted window cannot run.
    log.software = true;
    settings.SetInt("ini.Width", 1280);
    settings.SetInt("ini.Height", 720);
    EXPECT_TRUE(Make(1024, 768));
    settings.SetInt("ini.Width", 800);
    settings.SetInt("ini.Height", 600);
    // At 800 × 600 nothing is fitted, so the software renderer starts. The thick frame and
    // maximise box are removed from the requested style.
    EXPECT_FALSE(Make(1024, 768, 3, STYLE_OVERLAPPEDWINDOW));
    EXPECT_EQ(window->GetStyle() & (STYLE_THICKFRAME | STYLE_MAXIMIZEBOX), 0u);
    // A size of 0 takes the desktop's size: nothing was fitted, so it starts.
    settings.SetInt("ini.Width", 0);
    EXPECT_FALSE(Make(1024, 768));
    EXPECT_EQ(window->GetClientWidth(), 1024);
    EXPECT_EQ(window->GetClientHeight(), 768);
}

// With endAfterSteps at 2, the engine ends during its second Step, so Run stops after two frames,
// each stepped and drawn.
TEST_F(MainWindowTest, RunEndsWithTheEngineOrTheFrameBudget) {
    log.endAfterSteps = 2;
    ASSERT_FALSE(Make(1024, 768, 100));
    EXPECT_EQ(window->Run(), 0);
    EXPECT_EQ(log.steps, 2);
    EXPECT_EQ(log.draws, 2);
    EXPECT_EQ(log.exitSaves, 0) << "an ended engine has saved already";

    log = CEngineLog();
    // The step times advance by 1000/60 ms with the fraction carried, so the gaps run 16, 17, 17,
    // 16.
    ASSERT_FALSE(Make(1024, 768, 5));
    EXPECT_EQ(window->Run(), 0);
    EXPECT_EQ(log.steps, 5);
    EXPECT_EQ(log.exitSaves, 1) << "closing a running game saves";
    // One frame period per frame on the virtual clock, never 0.
    EXPECT_EQ(log.stepTimes, (std::vector<std::uint32_t>{1, 17, 34, 51, 67}));
}

// In screen-saver mode, the first mouse move only records the pointer. A later move to a new
// place, a key, a button or the wheel ends the run. Without that mode, only Alt+F4 and the close
// event end it. ExitSave runs once in every case, because the engine never ends by itself.
TEST_F(MainWindowTest, ScreenSaverEndsOnInput) {
    struct Case {
        const char* name;
        bool saver;
        std::vector<std::tuple<CWindowEvent::TYPE, int, int, int>> events;
        bool ends;
    } cases[] = {
        {"first move only tells where the pointer is",
         true,
         {{CWindowEvent::MOUSE_MOVE, 0, 5, 5}},
         false},
        {"a move to the same place",
         true,
         {{CWindowEvent::MOUSE_MOVE, 0, 5, 5}, {CWindowEvent::MOUSE_MOVE, 0, 5, 5}},
         false},
        {"a second move elsewhere",
         true,
         {{CWindowEvent::MOUSE_MOVE, 0, 5, 5}, {CWindowEvent::MOUSE_MOVE, 0, 6, 5}},
         true},
        {"a key", true, {{CWindowEvent::KEY_DOWN, 65, 0, 0}}, true},
        {"a button", true, {{CWindowEvent::BUTTON_DOWN, 2, 0, 0}}, true},
        {"the wheel", true, {{CWindowEvent::MOUSE_WHEEL, 120, 0, 0}}, true},
        {"a key, not a screen saver", false, {{CWindowEvent::KEY_DOWN, 65, 0, 0}}, false},
        {"Alt+F4 closes any window", false, {{CWindowEvent::SYS_KEY_DOWN, 115, 0, 0}}, true},
        {"the close button", false, {{CWindowEvent::CLOSE, 0, 0, 0}}, true},
    };
    for (const Case& c : cases) {
        settings.SetBool("ini.ScreenSaver", c.saver);
        log = CEngineLog();
        ASSERT_FALSE(Make(1024, 768, 3)) << c.name;
        // The queued events wait in the headless system until Run polls them.
        for (const auto& [type, code, x, y] : c.events) Post(type, code, x, y);
        EXPECT_EQ(window->Run(), 0) << c.name;
        // Events are handled before the first frame, so an ended run has no frames.
        EXPECT_EQ(pacer->FrameCount(), c.ends ? 0u : 3u) << c.name;
        EXPECT_EQ(log.exitSaves, 1) << c.name;
    }
}

// Alt+Enter toggles full screen, which places the window at x 0. Toggling back restores the
// centred windowed place, (1024 - 800) / 2 = 112. A maximise event also enters full screen.
TEST_F(MainWindowTest, FullScreenByAltEnterAndMaximise) {
    ASSERT_FALSE(Make(1024, 768));
    CWindowEvent altEnter;
    altEnter.type = CWindowEvent::SYS_KEY_DOWN;
    altEnter.code = 13;
    window->Dispatch(altEnter);
    EXPECT_TRUE(window->IsFullscreen());
    EXPECT_EQ(window->GetX(), 0);
    window->Dispatch(altEnter);
    EXPECT_FALSE(window->IsFullscreen());
    EXPECT_EQ(window->GetX(), 112) << "back at the windowed placement";
    CWindowEvent maximise;
    maximise.type = CWindowEvent::SIZE_MAXIMIZED;
    window->Dispatch(maximise);
    EXPECT_TRUE(window->IsFullscreen());
}

// A wheel delta of 240 is two notches and is dropped, while -120 is one notch and presses
// wheel-down. Text and key events reach the hooks; a hook returning false stops the later hooks
// for that event; a removed hook sees nothing more.
TEST_F(MainWindowTest, WheelNotchesAndHooks) {
    ASSERT_FALSE(Make(1024, 768));
    std::vector<std::string> seen;
    int a = 0, b = 0;
    window->AddMessageHook(&a, [&](const CWindowEvent& e) {
        seen.push_back("a:" + e.text);
        return e.text != "stop";
    });
    window->AddMessageHook(&b, [&](const CWindowEvent& e) {
        seen.push_back("b:" + e.text);
        return true;
    });
    for (int delta : {240, -120}) {
        CWindowEvent wheel;
        wheel.type = CWindowEvent::MOUSE_WHEEL;
        wheel.wheelDelta = delta;
        window->Dispatch(wheel);
    }
    EXPECT_EQ(CInput::Instance()->GetState(CInput::VK_WHEEL_UP), CInput::KEY_UP)
        << "two notches in one event are dropped";
    EXPECT_EQ(CInput::Instance()->GetState(CInput::VK_WHEEL_DOWN), CInput::KEY_PRESSED);

    CWindowEvent text;
    text.type = CWindowEvent::TEXT_INPUT;
    text.text = "go";
    window->Dispatch(text);
    text.text = "stop";
    window->Dispatch(text);
    CWindowEvent key;
    key.type = CWindowEvent::KEY_DOWN;
    key.text = "key";
    window->Dispatch(key);  // keys go on to the hooks, which edit text with them
    CWindowEvent button;
    button.type = CWindowEvent::BUTTON_DOWN;
    button.text = "button";
    window->Dispatch(button);  // the window consumes buttons
    window->RemoveMessageHook(&a);
    text.text = "after";
    window->Dispatch(text);
    // Hooks run in the order of their key pointers, so the expected sequence depends on where a
    // and b sit on the stack.
    const bool aFirst = std::less<const void*>()(&a, &b);
    const std::vector<std::string> expected =
        aFirst ? std::vector<std::string>{"a:go", "b:go", "a:stop", "a:key", "b:key", "b:after"}
               : std::vector<std::string>{"b:go",  "a:go",  "b:stop", "a:stop",
                                          "b:key", "a:key", "b:after"};
    EXPECT_EQ(seen, expected);
}

// With a fixed aspect, dragging the right edge to 1000 corrects the height to 1000 × 600 / 800 =
// 750. The restore that follows lays the engine out at 1000 × 750 and sets the input scale to 800
// / 1000 = 0.8.
TEST_F(MainWindowTest, RelayoutAfterResizeAndFixedAspect) {
    settings.SetBool("ini.FixedAspectRatio", true);
    ASSERT_FALSE(Make(1920, 1080, 3, STYLE_OVERLAPPEDWINDOW));
    // The user drags the right edge to 1000: the height follows.
    Post(CWindowEvent::SIZING, 0, 1000, 600);
    // The headless placement is set to the dragged size by hand before the queued SIZING event is
    // polled and dispatched.
    window->GetNativeWindow()->SetPlacement(0, 0, 1000, 600, STYLE_OVERLAPPEDWINDOW);
    CWindowEvent event;
    ASSERT_TRUE(windows->PollEvent(event));
    window->Dispatch(event);
    int width = 0, height = 0;
    ClientSize(width, height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 750);
    event.type = CWindowEvent::SIZE_RESTORED;
    window->Dispatch(event);
    EXPECT_EQ(log.layouts.back(), (std::pair<int, int>{1000, 750}));
    EXPECT_FLOAT_EQ(CInput::Instance()->GetScale(), 0.8f);

    // A minimised window has no client to lay out.
    const std::size_t layouts = log.layouts.size();
    window->GetNativeWindow()->SetPlacement(0, 0, 0, 0, STYLE_OVERLAPPEDWINDOW);
    window->Dispatch(event);
    EXPECT_EQ(log.layouts.size(), layouts);
}

// The script presses key 65 at its first frame. With a dialog open, the window does not sample
// input, so the key stays up.
TEST_F(MainWindowTest, InputIsNotSampledUnderADialog) {
    std::string error;
    ASSERT_FALSE(input.Parse("0 down 65\n", error));
    log.dialogOpen = true;
    ASSERT_FALSE(Make(1024, 768, 2));
    window->Run();
    EXPECT_EQ(CInput::Instance()->GetState(65), CInput::KEY_UP);
}

}  // namespace
}  // namespace corvane
