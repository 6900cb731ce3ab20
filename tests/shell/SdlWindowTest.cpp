/*
 * Exercises the SDL desktop platform without a real display: window sizing against the desktop,
 * translation of SDL events into CWindowEvent, key and button sampling through CInput, and text
 * input switched on by its owners. The fixture builds the platform in SetUp and destroys the
 * CInput and CDynamicVariables singletons before releasing it, so each test starts fresh. Tests
 * queue SDL events with Push, then Pump drains them through the window system before input is
 * sampled.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/EngineHost.h"
#include "platform/sdl/SdlPlatform.h"
#include "shell/DynamicVariables.h"
#include "shell/MainWindow.h"
#include "shell/Platform.h"

namespace corvane {
namespace {

// Runs on SDL's dummy video driver, whose desktop is 1024 x 768, unless the environment names
// another driver.
class SdlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        std::string error;
        // SDL_VIDEODRIVER is set just above with overwrite off, so a driver already named in the
        // environment stays; it must be in place before this call starts SDL's video.
        platform = CreateDesktopPlatform(error);
        ASSERT_TRUE(platform) << error;
    }
    // The singletons go first so the next test creates new ones; the platform is released last.
    void TearDown() override {
        CInput::Destroy();
        CDynamicVariables::Destroy();
        platform.reset();
    }
    // SDL_PushEvent returns 1 once the event is queued; anything else fails the test with SDL's
    // message.
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // Pumps every pending event through the window system; returns the translated ones.
    std::vector<CWindowEvent> Pump() {
        std::vector<CWindowEvent> events;
        CWindowEvent event;
        while (platform->windows->PollEvent(event)) events.push_back(event);
        return events;
    }
    static SDL_Event Key(Uint32 type, SDL_Scancode scancode, Uint16 mod = 0) {
        // Zero-filled so every field not set here, such as the window id and repeat flag, is 0.
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        return e;
    }

    std::unique_ptr<CPlatform> platform;
};

TEST_F(SdlTest, LargeGameOpensFittedToTheDesktop) {
    // The expected size rests on the dummy driver's 1024 x 768 desktop.
    if (std::string(SDL_GetCurrentVideoDriver()) != "dummy") GTEST_SKIP() << "needs the dummy";
    CDynamicVariables::Instance().SetInt("ini.Width", 1280);
    CDynamicVariables::Instance().SetInt("ini.Height", 720);
    // The window gets its engine from this factory.
    CMainWindow window(*platform->windows, *platform->input, platform->pacer, [this](CMainWindow&) {
        return CreateGameEngine(*platform->windows, *platform->clock, nullptr);
    });
    // An empty boot name makes the engine fail, which the window must outlive.
    CDynamicVariables::Instance().SetString("ini.Boot", "");
    EXPECT_TRUE(window.Create(CWindow::CENTERED, CWindow::CENTERED, 1280, 720, "", STYLE_CAPTION))
        << "no boot script: the engine fails, the window exists";
    ASSERT_TRUE(window.HasWindow());
    int width = 0, height = 0;
    SDL_GetWindowSize(SdlWindowOf(*window.GetNativeWindow()), &width, &height);
    // 1280 is wider than 1024, so both sides scale by 1024/1280 = 0.8: 720 x 0.8 = 576, keeping
    // the 16:9 shape.
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 576);
}

TEST_F(SdlTest, TranslatesEvents) {
    struct Case {
        const char* name;
        SDL_Event in;
        CWindowEvent::TYPE type;  // NONE: not translated
        int code, wheelDelta;
    };
    // Each wheel notch becomes 120 units of wheelDelta: y = 1 gives 120 and y = -2 gives -240.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    SDL_Event wheel2 = wheel;
    wheel2.wheel.y = -2;
    SDL_Event flipped = wheel;
    // A flipped direction negates the delta, so the same y = 1 gives -120.
    flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_Event sideways{};
    sideways.type = SDL_MOUSEWHEEL;
    // Only vertical motion is translated; an x-only wheel event must produce nothing.
    sideways.wheel.x = 1;
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // Window events differ only in their event code: close maps to CLOSE, exposure and a display
    // change both to EXPOSED, and a move to nothing.
    SDL_Event moved = close;
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    SDL_Event exposed = close;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_Event otherScreen = close;
    otherScreen.window.event = SDL_WINDOWEVENT_DISPLAY_CHANGED;
    // Letters and digits keep their uppercase ASCII codes, and a key with Alt held becomes
    // SYS_KEY_DOWN.
    const Case cases[] = {
        {"a letter", Key(SDL_KEYDOWN, SDL_SCANCODE_A), CWindowEvent::KEY_DOWN, 'A', 0},
        {"Alt+Enter", Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT), CWindowEvent::SYS_KEY_DOWN,
         13, 0},
        {"F4 up", Key(SDL_KEYUP, SDL_SCANCODE_F4), CWindowEvent::KEY_UP, 115, 0},
        {"keypad 5", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_5), CWindowEvent::KEY_DOWN, 0x65, 0},
        {"digit 0", Key(SDL_KEYDOWN, SDL_SCANCODE_0), CWindowEvent::KEY_DOWN, '0', 0},
        {"right button", button, CWindowEvent::BUTTON_DOWN, 2, 0},
        {"one notch up", wheel, CWindowEvent::MOUSE_WHEEL, 0, 120},
        {"two notches down", wheel2, CWindowEvent::MOUSE_WHEEL, 0, -240},
        {"flipped wheel", flipped, CWindowEvent::MOUSE_WHEEL, 0, -120},
        {"sideways wheel", sideways, CWindowEvent::NONE, 0, 0},
        {"close button", close, CWindowEvent::CLOSE, 0, 0},
        {"window moved", moved, CWindowEvent::NONE, 0, 0},
        {"uncovered", exposed, CWindowEvent::EXPOSED, 0, 0},
        {"moved to another screen", otherScreen, CWindowEvent::EXPOSED, 0, 0},
    };
    for (const Case& c : cases) {
        CWindowEvent out;
        const bool translated = CSdlWindowSystem::Translate(c.in, out);
        // A NONE case requires Translate to return false; its output fields are then left
        // unchecked.
        EXPECT_EQ(translated, c.type != CWindowEvent::NONE) << c.name;
        if (!translated) continue;
        EXPECT_EQ(out.type, c.type) << c.name;
        EXPECT_EQ(out.code, c.code) << c.name;
        EXPECT_EQ(out.wheelDelta, c.wheelDelta) << c.name;
    }
}

TEST_F(SdlTest, QuickTapBetweenSamplesIsSeen) {
    // The cast reaches AttachWindow and IsForeground, which the generic input interface lacks.
    auto& source = static_cast<CSdlInputSource&>(*platform->input);
    CInput input(source);
    source.AttachWindow(0);
    // Down and up both arrive before the next sample, so reading only the current state at sample
    // time would miss the tap.
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    Push(Key(SDL_KEYUP, SDL_SCANCODE_SPACE));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT));
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    Push(click);
    click.type = SDL_MOUSEBUTTONUP;
    Push(click);
    Pump();
    input.Update(100);
    EXPECT_EQ(input.GetState(32), CInput::KEY_PRESSED) << "tapped space";
    EXPECT_EQ(input.GetState(1), CInput::KEY_PRESSED) << "tapped left button";
    EXPECT_EQ(input.GetState(16), CInput::KEY_PRESSED) << "either Shift is Shift";
    // The right Shift press reads as pressed under both 16 and 0xA1.
    EXPECT_EQ(input.GetState(0xA1), CInput::KEY_PRESSED);
    // One sample later, 17 ms on, space reads released, while Shift, never let go, reads held.
    input.Update(117);
    EXPECT_EQ(input.GetState(32), CInput::KEY_RELEASED);
    EXPECT_EQ(input.GetState(16), CInput::KEY_HELD);

    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(lost);
    Pump();
    // Losing focus lets Shift go with no key-up event, so this sample reads it as released.
    input.Update(134);
    EXPECT_FALSE(source.IsForeground());
    EXPECT_EQ(input.GetState(16), CInput::KEY_RELEASED) << "keys let go while away";
}

TEST_F(SdlTest, TextInputIsOnOnlyWhileAnOwnerAsksForIt) {
    // No window exists yet, so the platform itself must have turned text input off.
    EXPECT_FALSE(SDL_IsTextInputActive()) << "off from the start, whatever SDL's default";
    CGameWindow window(*platform->windows);
    ASSERT_FALSE(window.Create(CWindow::CENTERED, CWindow::CENTERED, 320, 240, "", STYLE_CAPTION));
    int field = 0, ime = 0;
    // Owners are told apart by pointer, so two int addresses act as two owners, each giving its
    // own area.
    window.RequestTextInput(&field, CWindowRect{10, 10, 110, 30});
    EXPECT_TRUE(SDL_IsTextInputActive());
    window.RequestTextInput(&ime, CWindowRect{0, 0, 320, 24});
    window.ReleaseTextInput(&field);
    EXPECT_TRUE(SDL_IsTextInputActive()) << "the other owner still types";
    window.ReleaseTextInput(&ime);
    EXPECT_FALSE(SDL_IsTextInputActive());

    // A long composition arrives whole, in memory the receiver frees.
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING_EXT;
    // These 72 bytes of UTF-8 exceed the 32-byte text array of a plain SDL_TEXTEDITING event, so
    // only the EXT form carries them whole.
    editing.editExt.text = SDL_strdup("とても長い変換中の文字列とても長い変換中の文字列");
    editing.editExt.start = 2;
    Push(editing);
    const std::vector<CWindowEvent> events = Pump();
    // Only the editing event was queued, so exactly one translated event must come out.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, CWindowEvent::TEXT_EDITING);
    EXPECT_EQ(events[0].text, "とても長い変換中の文字列とても長い変換中の文字列");
    EXPECT_EQ(events[0].editStart, 2);
}

}  // namespace
}  // namespace corvane
