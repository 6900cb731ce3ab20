// The ime tag on an engine with box-font message layers (every character a 24 x 24 cell) and a
// stand-in game window that hands typed text, compositions and keys to the hooks.
#include <gtest/gtest.h>

#include <map>

#include "display/Display.h"
#include "display/LayerTags.h"
#include "engine/EngineFixture.h"
#include "input/Ime.h"
#include "input/TextField.h"
#include "input/TextInput.h"
#include "text/MessageLayers.h"
#include "text/TextTestSupport.h"

namespace corvane {
namespace {

using testing_engine::EngineTest;

// Key codes the tests send as KEY_DOWN events.
constexpr int VK_BACK = 8, VK_RETURN = 13, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_DELETE = 46;

// Stands in for the game window: hooks and text-input areas are kept per owner, so tests can send
// events and check when text input is turned on and off.
class CStandInWindow : public IWindowHost {
public:
    bool AddMessageHook(const void* owner, std::function<bool(const CWindowEvent&)> hook) override {
        hooks[owner] = std::move(hook);
        return false;
    }
    void RemoveMessageHook(const void* owner) override { hooks.erase(owner); }
    void RequestTextInput(const void* owner, const CWindowRect& area) override {
        textInput[owner] = area;
    }
    void ReleaseTextInput(const void* owner) override { textInput.erase(owner); }

    // The hooks are copied before calling them, since a hook may add or remove hooks while it
    // runs; a hook returning false stops the rest from seeing the event.
    void Send(CWindowEvent::TYPE type, const std::string& text, int code = 0) {
        CWindowEvent event;
        event.type = type;
        event.text = text;
        event.code = code;
        const auto copy = hooks;
        for (const auto& [owner, hook] : copy) {
            if (!hook(event)) return;
        }
    }

    std::map<const void*, std::function<bool(const CWindowEvent&)>> hooks;
    std::map<const void*, CWindowRect> textInput;
};

class TextInput : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Install();
    }
    void Install() {
        CFontRenderer::ResetCaches();
        m_display = InstallDisplay(Engine(), nullptr);
        m_layers = testing_text::InstallBoxFontMessageLayers(Engine(), m_display);
        InstallTextInput(Engine(), m_display, m_layers);
        Engine().Services().window = m_window;
    }
    void Run(const std::string& main) {
        // One frame after boot runs the script up to the ime wait.
        BootWith(main);
        Frame();
    }
    void Type(const std::string& text) { m_window->Send(CWindowEvent::TEXT_INPUT, text); }
    void Compose(const std::string& text) { m_window->Send(CWindowEvent::TEXT_EDITING, text); }
    void Key(int code) { m_window->Send(CWindowEvent::KEY_DOWN, "", code); }
    std::string Var(const std::string& name) { return Engine().Variables().GetString(name); }
    // The current page as its blocks, "_" marking the underlined ones: "Taro|_か_|_".
    std::string Page() {
        std::string page;
        // Blocks from every line of the current page are joined with "|".
        for (const auto& line : m_layers->Current().Lines()) {
            for (const auto& block : line->Blocks()) {
                const bool underlined = (block->GetStyle() & TEXT_STYLE_UNDERLINE) != 0;
                page += (page.empty() ? "" : "|") + std::string(underlined ? "_" : "") +
                        block->GetText() + (underlined ? "_" : "");
            }
        }
        return page;
    }
    // Casts the engine's text field to CTextField; a missing field is reported as a test failure.
    CTextField& Field() {
        static CTextField* none = nullptr;
        if (!Engine().TextField()) {
            ADD_FAILURE() << "no text field";
            return *none;
        }
        return static_cast<CTextField&>(*Engine().TextField());
    }
    // The 1600 x 1200 client of an 800 x 600 game.
    void Layout(float scale, float offsetX, float offsetY) {
        CScreenLayout layout;
        layout.identity = false;
        layout.scale = scale;
        layout.offsetX = offsetX;
        layout.offsetY = offsetY;
        // Client position is game position x scale + offset.
        Engine().Layout(layout, 1600, 1200);
    }

    std::shared_ptr<CDisplay> m_display;
    std::shared_ptr<CMessageLayers> m_layers;
    std::shared_ptr<CStandInWindow> m_window = std::make_shared<CStandInWindow>();
};

// Opens message layer m with a 600-wide font, waits in the ime tag with Taro as the default for
// f.name, then copies f.name to f.after so the value at the end of input can be checked.
constexpr const char* NAME_PROMPT =
    "[chgmsg id=m]\n[font width=600 height=64]\n[ime default=Taro varname=f.name]\n"
    "[var name=f.after data=$f.name]\n[mark id=after]\n";

TEST_F(TextInput, MessageLayerShowsTheTextTheCompositionAndTheCandidateLine) {
    Run(NAME_PROMPT);
    EXPECT_EQ(Engine().Status(), CCorvane::Waiting);
    EXPECT_EQ(Page(), "Taro|_") << "an empty composition draws nothing";
    EXPECT_EQ(m_window->textInput.size(), 1u) << "text input is on while typing";
    Compose("か");
    EXPECT_EQ(Page(), "Taro|_か_|_");
    EXPECT_EQ(Var("f.name"), "Taro") << "the variable follows at each refresh";
    // Backspace during a composition is left to the input method, so the page keeps か.
    Key(VK_BACK);
    EXPECT_EQ(Page(), "Taro|_か_|_") << "Backspace belongs to the input method while it composes";
    // Typing commits a and ends the composition.
    Type("a");
    EXPECT_EQ(Page(), "Taroa|_");
    EXPECT_EQ(Var("f.name"), "Taroa");
    // A frame without Enter reaches no mark.
    Frame();
    EXPECT_TRUE(marks.empty()) << "only Enter ends the wait";

    Key(VK_RETURN);
    // Enter keeps the text as it stands, and text typed after it is ignored.
    EXPECT_EQ(Var("f.name"), "Taroa");
    Type("b");
    EXPECT_EQ(Var("f.name"), "Taroa") << "nothing more is taken after Enter";
    Frame();
    EXPECT_EQ(marks, std::vector<std::string>{"after"});
    EXPECT_EQ(Var("f.after"), "Taroa");
    EXPECT_FALSE(Engine().Ime()) << "gone at the start of the step after Enter";
    EXPECT_TRUE(m_window->hooks.empty());
    EXPECT_TRUE(m_window->textInput.empty()) << "text input is off again";
    EXPECT_EQ(Page(), "Taroa|_") << "the layer keeps the last drawing until the script clears it";
}

// 名 takes 2 bytes in SJIS and 3 in UTF-8, so Taro with it is 6 or 7 bytes, and one Backspace must
// remove all of its bytes.
TEST_F(TextInput, BackspaceRemovesOneWholeCharacterOfTheGamesCharset) {
    const struct {
        const char* charset;
        std::size_t withName;
    } cases[] = {{"SJIS", 6}, {"UTF-8", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        MakeEngine();
        CDynamicVariables::Instance().SetString("ini.Charset", c.charset);
        Install();
        Run(NAME_PROMPT);
        Type("名");
        EXPECT_EQ(Var("f.name").size(), c.withName);
        Key(VK_BACK);
        EXPECT_EQ(Var("f.name"), "Taro");
        // Four Backspaces clear Taro and the last two find nothing to remove.
        for (int i = 0; i < 6; ++i) Key(VK_BACK);
        EXPECT_EQ(Var("f.name"), "") << "Backspace on nothing does nothing";
    }
}

TEST_F(TextInput, FieldAtTheExampleLayoutFollowsAResize) {
    // An 800 x 600 game, shown at scale 2 in the 1600 x 1200 client.
    CDynamicVariables::Instance().SetInt("ini.Width", 800);
    CDynamicVariables::Instance().SetInt("ini.Height", 600);
    MakeEngine();
    Install();
    Layout(2.0f, 0.0f, 0.0f);
    Run("[ime type=field left=100 top=50 width=300 height=20 default=Taro varname=f.name]\n"
        "[mark id=after]\n");
    EXPECT_EQ(Engine().Status(), CCorvane::Waiting);
    CTextField& field = Field();
    // The field at 100, 50, 300 x 20 scaled by 2 gives 200, 100, 600 x 40; the font size follows
    // the field height.
    EXPECT_EQ(field.GetX(), 200);
    EXPECT_EQ(field.GetY(), 100);
    EXPECT_EQ(field.GetWidth(), 600);
    EXPECT_EQ(field.GetHeight(), 40);
    EXPECT_EQ(field.GetFontSize(), 40);
    ASSERT_TRUE(field.Picture());
    EXPECT_EQ(field.Picture()->GetWidth(), 600);
    EXPECT_EQ(field.Picture()->GetHeight(), 40);
    // The text-input area is left, top, right, bottom: 200 + 600 = 800 and 100 + 40 = 140.
    EXPECT_EQ(m_window->textInput.begin()->second, (CWindowRect{200, 100, 800, 140}))
        << "the system input method's windows go by the field";
    Type("a");

    Layout(1.5f, 10.0f, 0.0f);
    // At scale 1.5 with offset 10: 100 x 1.5 + 10 = 160, 50 x 1.5 = 75, 300 x 1.5 = 450 and 20 x
    // 1.5 = 30.
    EXPECT_EQ(field.GetX(), 160);
    EXPECT_EQ(field.GetY(), 75);
    EXPECT_EQ(field.GetWidth(), 450);
    EXPECT_EQ(field.GetHeight(), 30);
    EXPECT_EQ(field.GetFontSize(), 30);
    EXPECT_EQ(field.Picture()->GetWidth(), 450);
    EXPECT_EQ(field.GetText(), "Taroa") << "a resize keeps the text";
}

TEST_F(TextInput, FieldIgnoresEnterInItsFirstSecond) {
    Run("[ime type=field left=10 top=10 width=200 height=24 default=Taro varname=f.name]\n"
        "[mark id=after]\n");
    Type("a");
    EXPECT_EQ(Var("f.name"), "Taroa") << "the variable follows the field";
    // The virtual clock is moved by hand and frames pass 0 ms, so Enter lands exactly at 900 and
    // then at 1100 ms.
    m_clock.now += 900;
    Key(VK_RETURN);
    Frame(/*keys=*/{}, /*ms=*/0);
    EXPECT_TRUE(marks.empty()) << "Enter at 900 ms";
    m_clock.now += 200;
    Key(VK_RETURN);
    Frame({}, 0);
    EXPECT_EQ(marks, std::vector<std::string>{"after"}) << "Enter at 1100 ms";
    // Once Enter is taken, the field and the window hooks are gone.
    EXPECT_FALSE(Engine().TextField());
    EXPECT_TRUE(m_window->hooks.empty());
}

TEST_F(TextInput, FieldEditsAtItsCaret) {
    Run("[ime type=field left=10 top=10 width=200 height=24 default=abc varname=f.name]\n");
    // Carets count bytes: 名 is 3 bytes, so abc名 ends at 6 and Left lands at 3; after Home, Delete
    // removes the a; End on bcx名 is 6, and Backspace there drops all 3 bytes of 名.
    const struct {
        const char* what;
        int key;
        const char* typed;
        const char* text;
        std::size_t caret;
    } steps[] = {
        {"typed at the end", 0, "名", "abc名", 6},
        {"Left steps over the whole character", VK_LEFT, nullptr, "abc名", 3},
        {"typed at the caret", 0, "x", "abcx名", 4},
        {"Home", VK_HOME, nullptr, "abcx名", 0},
        {"Delete after the caret", VK_DELETE, nullptr, "bcx名", 0},
        {"Backspace at the start", VK_BACK, nullptr, "bcx名", 0},
        {"End", VK_END, nullptr, "bcx名", 6},
        {"Backspace removes the whole character", VK_BACK, nullptr, "bcx", 3},
    };
    for (const auto& step : steps) {
        if (step.typed) {
            Type(step.typed);
        } else {
            Key(step.key);
        }
        EXPECT_EQ(Field().GetText(), step.text) << step.what;
        EXPECT_EQ(Field().GetCaret(), step.caret) << step.what;
        EXPECT_EQ(Var("f.name"), Field().GetText()) << step.what;
    }
    // While a composition is open Backspace goes to the input method, and the field keeps both its
    // text and the composition.
    Compose("か");
    Key(VK_BACK);
    EXPECT_EQ(Field().GetText(), "bcx") << "keys belong to the input method while it composes";
    EXPECT_EQ(Field().GetComposition(), "か");
}

TEST_F(TextInput, FieldDrawsItsTextOnWhiteWithTheCaretAfterIt) {
    Run("[ime type=field left=10 top=10 width=200 height=24 default=ab varname=f.name]\n");
    ISurface& picture = *Field().Picture();
    // Alpha is masked off so only the color is compared.
    const auto pixel = [&](int x, int y) { return picture.GetPixel(CPoint(x, y)) & 0xFFFFFFu; };
    // The box font inks the top-left pixel of each 24-pixel cell.
    EXPECT_EQ(pixel(0, 0), 0x000000u) << "a";
    EXPECT_EQ(pixel(24, 0), 0x000000u) << "b";
    EXPECT_EQ(pixel(1, 1), 0xFFFFFFu) << "paper";
    // The caret is a one-pixel column right after the second 24-pixel cell, at x 48, halfway down
    // the 24-pixel height.
    EXPECT_EQ(pixel(48, 12), 0x000000u) << "the caret after b";
    EXPECT_EQ(pixel(49, 12), 0xFFFFFFu);
    // Twelve characters take 288 pixels, more than the 200-pixel field, so the view scrolls and
    // the caret sits at the field's last column, 199.
    for (int i = 0; i < 10; ++i) Type("c");
    EXPECT_EQ(pixel(199, 12), 0x000000u) << "the text scrolls to keep the caret in view";
}

TEST_F(TextInput, TextIsCutAtACharacterBoundaryAfter1023Bytes) {
    // 1022 bytes plus 名 at 3 bytes is 1025, past the 1023 bytes that MAX_TYPED_BYTES allows, so
    // the default is cut before 名 rather than inside it.
    const std::string nearlyFull(1022, 'a');
    Run("[ime type=field left=10 top=10 width=200 height=24 default=" + nearlyFull +
        "名 varname=f.name]\n");
    EXPECT_EQ(Field().GetText(), nearlyFull) << "名 does not fit whole";
    Type("名");
    EXPECT_EQ(Field().GetText(), nearlyFull) << "no room for 名";
    // Only b fits, filling the 1023 bytes; c is dropped.
    Type("bc");
    EXPECT_EQ(Var("f.name"), nearlyFull + "b") << "what fits of the typing";
    EXPECT_EQ(Var("f.name").size(), MAX_TYPED_BYTES);
}

TEST_F(TextInput, WithoutAFieldOrALayerTheDefaultIsStoredAndTheScriptGoesOn) {
    // A field of zero width cannot open, and a bare IMessageLayers offers no layer to draw on;
    // either way the default goes into f.name, a line is logged and the script reaches the next
    // tag.
    const struct {
        const char* what;
        const char* tag;
        bool withLayers;
        const char* message;
    } cases[] = {
        {"a field of no size", "[ime type=field width=0 height=20 default=Taro varname=f.name]",
         true, "文字入力を開けないため、初期値を代入して続行します。"},
        {"no message layer", "[ime default=Taro varname=f.name]", false,
         "入力を表示するメッセージレイヤーがないため、初期値を代入して続行します。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeEngine();
        Install();
        // Replacing the message service with a bare IMessageLayers leaves no layer to draw the
        // input on.
        if (!c.withLayers) Engine().Services().messages = std::make_shared<IMessageLayers>();
        Run(std::string(c.tag) + "\n[mark id=after]\n");
        EXPECT_EQ(marks, std::vector<std::string>{"after"});
        EXPECT_EQ(Var("f.name"), "Taro");
        bool logged = false;
        for (const std::string& line : LogLines()) {
            logged = logged || line.find(c.message) != std::string::npos;
        }
        EXPECT_TRUE(logged);
        // No hook stays behind on the window.
        EXPECT_TRUE(m_window->hooks.empty());
    }
}

}  // namespace
}  // namespace corvane
