// Typing a line of text into the current message layer (the ime tag's default mode). The engine
// draws the typing itself: the committed text, then the input method's composition underlined,
// then the candidate line, which is "_" (the system's input method shows its own candidates).
// Text arrives through the game window's events as UTF-8 and is kept in the layer's character
// set; Backspace removes one whole character, Enter hands the text on and ends the typing.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/EngineServices.h"
#include "shell/WindowSystem.h"

namespace corvane {

class CTextLayer;

// Text typed by the player: told at every change (onChange) and once at Enter (onEnter).
class IIme {
public:
    virtual ~IIme() = default;
    // Starts typing into `layer` with `text` already there, and draws it.
    virtual void Start(std::shared_ptr<CTextLayer> layer, const std::string& text) = 0;
    // The committed text, in the layer's character set.
    virtual std::string GetText() const = 0;
    virtual void SetOnChange(std::function<void(const std::string&)> onChange) = 0;
    virtual void SetOnEnter(std::function<void()> onEnter) = 0;
};

// The longest text a typing object hands on, in bytes; longer text is cut at a character
// boundary.
constexpr std::size_t MAX_TYPED_BYTES = 1023;

// `text` cut to `limit` bytes at a character boundary of `charset`.
std::string CutTypedText(const std::string& text, int charset, std::size_t limit = MAX_TYPED_BYTES);

class CIme : public IIme {
public:
    // `window` is the game window's host; `area` is where the typing happens, in client pixels,
    // for the system input method's own windows.
    CIme(std::shared_ptr<IWindowHost> window, const CWindowRect& area)
        : m_window(std::move(window)), m_area(area) {}
    ~CIme() override { Close(); }
    CIme(const CIme&) = delete;
    CIme& operator=(const CIme&) = delete;

    void Start(std::shared_ptr<CTextLayer> layer, const std::string& text) override;
    std::string GetText() const override { return m_committed; }
    void SetOnChange(std::function<void(const std::string&)> onChange) override {
        m_onChange = std::move(onChange);
    }
    void SetOnEnter(std::function<void()> onEnter) override { m_onEnter = std::move(onEnter); }

    // The game window's event hook; true lets the event go on.
    bool HandleMessage(const CWindowEvent& event);
    // Tells the change and draws the layer's page again.
    void Refresh();
    // Stops typing: the hook and text input are given back and the text is forgotten.
    void Close();

    // Whether Start found a layer and a window to type in.
    bool IsOpen() const { return m_layer != nullptr; }
    const std::string& GetComposition() const { return m_composition; }

private:
    // `utf8` in the layer's character set; characters it lacks are left out.
    std::string FromUtf8(const std::string& utf8) const;
    void RemoveLastCharacter();

    std::shared_ptr<IWindowHost> m_window;
    CWindowRect m_area;
    std::shared_ptr<CTextLayer> m_layer;
    std::string m_committed;
    std::function<void(const std::string&)> m_onChange;
    std::function<void()> m_onEnter;
    bool m_done = false;
    std::string m_composition;
};

}  // namespace corvane
