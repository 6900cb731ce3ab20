// A single-line text box over the game screen (the ime tag's field mode), placed in window client
// pixels: white, with black text in a font as tall as the box, a caret, and the input method's
// composition underlined at the caret; the text scrolls sideways to keep the caret in view. Text
// typed into the game window goes in at the caret; Backspace, Delete, the arrows, Home and End
// edit as in any text box. Enter hands the text on, except in the first second after the box
// appeared, so that the Enter which ended the previous message cannot also end this input.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/EngineServices.h"
#include "graphics/Renderer.h"
#include "shell/Fps.h"
#include "shell/WindowSystem.h"

namespace corvane {

class CDisplay;
class CFontRenderer;

class ITextField {
public:
    virtual ~ITextField() = default;
    // Places the box at (x, y) with the given size in client pixels; the first call makes it,
    // later ones move and refit it keeping its text. A non-empty `text` replaces the text.
    // True on failure (no window to type in, or a size no picture can have).
    virtual bool Create(int x, int y, int width, int height, const std::string& text) = 0;
    // The values last given to Create.
    virtual int GetX() const = 0;
    virtual int GetY() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // The text, at most MAX_TYPED_BYTES in the game's character set.
    virtual std::string GetText() const = 0;
    virtual void SetOnChange(std::function<void(const std::string&)> onChange) = 0;
    virtual void SetOnEnter(std::function<void()> onEnter) = 0;
};

class CTextField : public ITextField {
public:
    static constexpr std::uint32_t ENTER_DELAY_MS = 1000;
    // The face of the box's font (in UTF-8).
    static constexpr const char* FACE_UTF8 = "ＭＳ ゴシック";

    // The box is drawn over the display's scene with `font`; `clock` times the Enter delay and
    // must outlive the box; `charset` is the game's character set.
    CTextField(std::shared_ptr<IWindowHost> window, std::shared_ptr<CDisplay> display,
               std::shared_ptr<CFontRenderer> font, IClock& clock, int charset);
    ~CTextField() override;
    CTextField(const CTextField&) = delete;
    CTextField& operator=(const CTextField&) = delete;

    bool Create(int x, int y, int width, int height, const std::string& text) override;
    int GetX() const override { return m_x; }
    int GetY() const override { return m_y; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    std::string GetText() const override { return m_text; }
    void SetOnChange(std::function<void(const std::string&)> onChange) override {
        m_onChange = std::move(onChange);
    }
    void SetOnEnter(std::function<void()> onEnter) override { m_onEnter = std::move(onEnter); }

    // The game window's event hook; true lets the event go on.
    bool HandleMessage(const CWindowEvent& event);

    // What the box shows, for tests: its picture (null before Create), the caret's byte offset
    // in the text, the composition and the font's size.
    const std::shared_ptr<ISurface>& Picture() const { return m_picture; }
    std::size_t GetCaret() const { return m_caret; }
    const std::string& GetComposition() const { return m_composition; }
    int GetFontSize() const;

private:
    class CView;

    bool HandleKey(int code);
    // Puts `text` (UTF-8) in at the caret, within MAX_TYPED_BYTES.
    void Insert(const std::string& utf8);
    // The text changed: tells onChange and draws the box again.
    void Changed();
    void Paint();
    // The byte offset of the character before or after `offset`.
    std::size_t Previous(std::size_t offset) const;
    std::size_t Next(std::size_t offset) const;

    std::shared_ptr<IWindowHost> m_window;
    std::shared_ptr<CDisplay> m_display;
    std::shared_ptr<CFontRenderer> m_font;
    IClock& m_clock;
    int m_charset;
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    std::function<void(const std::string&)> m_onChange;
    std::function<void()> m_onEnter;
    bool m_created = false;
    std::uint32_t m_creationTime = 0;
    std::string m_text;
    std::size_t m_caret = 0;
    std::string m_composition;
    int m_scroll = 0;  // pixels of the text left of the box
    std::string m_face;
    std::shared_ptr<ISurface> m_picture;
    std::shared_ptr<CView> m_view;
};

}  // namespace corvane
