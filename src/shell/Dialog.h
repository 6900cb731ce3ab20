// The engine's modal dialog as a window of its own: a title, a message that scrolls when it does
// not fit, OK and an optional Cancel, and an optional single-line text field. This class is the
// dialog's behaviour and picture, whatever window shows it: it takes the events of its window,
// keeps the focus (TAB: field, OK, Cancel), the field's text and the answer, and draws itself
// with the engine's font engine in a Japanese UI face. For its first GUARD_MS it ignores every
// answer, so that a key still held from the game cannot close it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/WindowSystem.h"

namespace corvane {

class CFont;

// What a dialog shows: texts in UTF-8, Cancel beside OK, and an optional text field that takes
// only the characters `accepts` lets through (one UTF-8 character at a time; null takes all).
struct CDialogRequest {
    std::string title;
    std::string message;
    bool cancel = false;
    bool textField = false;
    std::function<bool(std::string_view utf8Character)> accepts;
};

class CDialog {
public:
    static constexpr std::uint32_t GUARD_MS = 500;
    enum FOCUS { FOCUS_FIELD, FOCUS_OK, FOCUS_CANCEL };
    // A rectangle of the dialog's client area.
    struct CBox {
        int x = 0, y = 0, width = 0, height = 0;
        bool Contains(int px, int py) const {
            return px >= x && py >= y && px < x + width && py < y + height;
        }
    };

    // Opened at `openedMs`, sized to fit a client area of ownerWidth x ownerHeight.
    CDialog(CDialogRequest request, std::uint32_t openedMs, int ownerWidth, int ownerHeight);
    ~CDialog();

    const CDialogRequest& Request() const { return m_request; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Takes one event of the dialog's window at `nowMs`; true when the picture changed.
    bool HandleEvent(const CWindowEvent& event, std::uint32_t nowMs);
    // -1 while the dialog waits, 1 for OK, 0 for Cancel.
    int Result() const { return m_result; }
    // The field's text (UTF-8).
    const std::string& Text() const { return m_text; }
    FOCUS Focus() const { return m_focus; }
    // Where the parts lie in the client area.
    CBox MessageBox() const { return m_messageBox; }
    CBox FieldBox() const { return m_fieldBox; }
    CBox OkBox() const { return m_okBox; }
    CBox CancelBox() const { return m_cancelBox; }
    // The picture, Width() x Height() pixels of 0xAARRGGBB, row by row.
    std::vector<std::uint32_t> Draw();

private:
    void Answer(int result, std::uint32_t nowMs);
    void MoveFocus();
    bool Type(std::string_view text);
    // Scrolls a message that does not fit; true when it moved.
    bool Scroll(int lines);
    bool ScrollSideways(int steps);

    CDialogRequest m_request;
    std::uint32_t m_openedMs;
    std::vector<std::string> m_lines;
    int m_width = 0, m_height = 0;
    CBox m_messageBox, m_fieldBox, m_okBox, m_cancelBox;
    int m_scrollLines = 0;  // message lines scrolled out at the top
    int m_scrollX = 0;      // pixels scrolled out at the left
    int m_contentWidth = 0;
    FOCUS m_focus = FOCUS_OK;
    std::string m_text;
    int m_result = -1;
    std::unique_ptr<CFont> m_font;
};

}  // namespace corvane
