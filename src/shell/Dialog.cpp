/*
 * Lays out, answers and paints a message box with an optional text field and Cancel button, drawn
 * entirely in software. The constructor splits the message into lines and fixes every box from
 * them and the owner's size. HandleEvent then changes focus, typed text and scroll offsets and
 * records the answer through Answer, and Draw repaints the whole picture from that state into an
 * opaque pixel array. Text is UTF-8 throughout: typing, backspace and drawing work on whole
 * characters, while widths are estimated from a Shift_JIS byte count.
 */
#include "shell/Dialog.h"

#include <algorithm>

#include "encoding/Charset.h"
#include "text/FreeTypeFont.h"

namespace corvane {
namespace {

// Windows virtual-key codes, compared with CWindowEvent::code for both keys and mouse buttons.
constexpr int VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_SPACE = 32;
constexpr int VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_LBUTTON = 1;

// Sizes of the layout: a line of the message is LINE_HEIGHT high and a character as wide as
// CHARACTER_WIDTH per byte of its Shift_JIS form; the message area is at least MIN_LINE_BYTES
// wide; buttons and the field are BUTTON_HEIGHT high.
constexpr int MARGIN = 10;
constexpr int LINE_HEIGHT = 20;
constexpr int CHARACTER_WIDTH = 10;
constexpr int MIN_LINE_BYTES = 22;
constexpr int BUTTON_WIDTH = 100;
constexpr int BUTTON_HEIGHT = 30;
// The height a text field adds to the dialog: the field itself plus the gap above the buttons.
constexpr int FIELD_ROW = BUTTON_HEIGHT + MARGIN;
constexpr int FONT_SIZE = 18;
// A Japanese UI face, which the engine's font set maps onto an installed Japanese font.
constexpr const char* UI_FACE = "MS UI Gothic";

// Opaque colours; Put blends only the low 24 bits and always writes a full alpha byte.
constexpr std::uint32_t FACE_COLOUR = 0xFFF0F0F0;
constexpr std::uint32_t TEXT_COLOUR = 0xFF000000;
constexpr std::uint32_t FIELD_COLOUR = 0xFFFFFFFF;
constexpr std::uint32_t BORDER_COLOUR = 0xFF7A7A7A;
constexpr std::uint32_t BUTTON_COLOUR = 0xFFE1E1E1;
constexpr std::uint32_t FOCUS_COLOUR = 0xFF0078D7;

// The code point of the UTF-8 character `c` (one whole character), 0xFFFD when it is malformed.
std::uint32_t CodePoint(std::string_view c) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(c[i]); };
    // A single byte of 0x80 or above cannot stand alone in UTF-8 and gives 0xFFFD.
    if (c.size() == 1) return byte(0) < 0x80 ? byte(0) : 0xFFFD;
    static const unsigned char LEAD_MASK[] = {0, 0, 0x1F, 0x0F, 0x07};
    if (c.size() > 4) return 0xFFFD;
    // The mask, indexed by sequence length, keeps the lead byte's payload bits; each following
    // byte adds six bits: é, bytes C3 A9, gives 3 << 6 | 0x29 = 0xE9.
    std::uint32_t code = byte(0) & LEAD_MASK[c.size()];
    for (std::size_t i = 1; i < c.size(); ++i) code = code << 6 | (byte(i) & 0x3F);
    return code;
}

// Calls `each` with every UTF-8 character of `text`.
template <typename Each>
void ForEachCharacter(std::string_view text, Each each) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* next = NextChar(p, end, CHARSET_UTF8);
        each(std::string_view(p, next - p));
        p = next;
    }
}

// The width a line takes in Shift_JIS bytes: one for ASCII, two for the rest.
int ShiftJisWidth(std::string_view line) {
    int bytes = 0;
    // Example: a plus one three-byte UTF-8 character counts 1 + 2 = 3 bytes, or 30 pixels at
    // CHARACTER_WIDTH.
    ForEachCharacter(line, [&](std::string_view c) { bytes += c.size() == 1 ? 1 : 2; });
    return bytes;
}

// A picture being drawn, clipped to its size and to a box inside it.
class CCanvas {
public:
    CCanvas(int width, int height)
        : m_width(width), m_height(height), m_pixels(std::size_t(width) * height, FACE_COLOUR) {
        m_clip = {0, 0, width, height};
    }
    void Clip(const CDialog::CBox& box) { m_clip = box; }
    void Unclip() { m_clip = {0, 0, m_width, m_height}; }

    // Every pixel goes through Put, so a box partly outside the canvas or clip is simply cut.
    void Fill(const CDialog::CBox& box, std::uint32_t colour) {
        for (int y = box.y; y < box.y + box.height; ++y) {
            for (int x = box.x; x < box.x + box.width; ++x) Put(x, y, colour, 255);
        }
    }
    // The four strips lie inside the box, so a thicker frame grows inwards and the box keeps its
    // outer size.
    void Frame(const CDialog::CBox& box, std::uint32_t colour, int thickness) {
        const int r = box.x + box.width, b = box.y + box.height;
        Fill({box.x, box.y, box.width, thickness}, colour);
        Fill({box.x, b - thickness, box.width, thickness}, colour);
        Fill({box.x, box.y, thickness, box.height}, colour);
        Fill({r - thickness, box.y, thickness, box.height}, colour);
    }
    // Draws `text` with its cell's top-left at x, y; returns the width it took.
    int Text(CFont* font, std::string_view text, int x, int y) {
        int pen = x;
        ForEachCharacter(text, [&](std::string_view c) {
            CFont::CGlyph glyph;
            const std::uint32_t code = CodePoint(c);
            // Faces are addressed by UTF-16 units; characters beyond them are not drawn.
            if (!font || code > 0xFFFF || font->GetGlyph(code, glyph)) {
                pen += font ? font->GetSize() / 2 : 0;
                return;
            }
            // A glyph without a bitmap, such as a space, draws nothing but still advances by its
            // cell width.
            for (int row = 0; glyph.bitmap && row < glyph.rows; ++row) {
                for (int column = 0; column < glyph.width; ++column) {
                    Put(pen + glyph.left + column, y + glyph.top + row, TEXT_COLOUR,
                        glyph.CoverageAt(column, row));
                }
            }
            pen += glyph.cellWidth;
        });
        return pen - x;
    }
    // Moves the pixels out, leaving the canvas empty, so it is called once, at the end.
    std::vector<std::uint32_t> Take() { return std::move(m_pixels); }

private:
    // Blends each channel as (over * alpha + under * (255 - alpha)) / 255: black over 240 at alpha
    // 128 gives 240 * 127 / 255 = 119.
    void Put(int x, int y, std::uint32_t colour, int alpha) {
        if (alpha == 0 || !m_clip.Contains(x, y) || x < 0 || y < 0 || x >= m_width ||
            y >= m_height) {
            return;
        }
        std::uint32_t& pixel = m_pixels[std::size_t(y) * m_width + x];
        std::uint32_t out = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
            const int under = int(pixel >> shift & 0xFF), over = int(colour >> shift & 0xFF);
            out |= std::uint32_t((over * alpha + under * (255 - alpha)) / 255) << shift;
        }
        pixel = out;
    }

    int m_width, m_height;
    std::vector<std::uint32_t> m_pixels;
    CDialog::CBox m_clip;
};

}  // namespace

CDialog::CDialog(CDialogRequest request, std::uint32_t openedMs, int ownerWidth, int ownerHeight)
    : m_request(std::move(request)), m_openedMs(openedMs) {
    std::size_t start = 0;
    const std::string& message = m_request.message;
    for (;;) {
        std::size_t end = message.find('\n', start);
        // Lines split at LF with a trailing CR dropped; an empty message gives one empty line, and
        // one ending in LF gives a final empty line.
        std::string line = message.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    int longest = MIN_LINE_BYTES;
    // With a text field the width stays at MIN_LINE_BYTES, and longer lines are reached by
    // scrolling sideways.
    if (!m_request.textField) {
        for (const std::string& line : m_lines) longest = std::max(longest, ShiftJisWidth(line));
    }
    m_contentWidth = CHARACTER_WIDTH * longest;
    const int fieldRow = m_request.textField ? FIELD_ROW : 0;
    // Both sizes are capped by the owner's, at least 1: three lines at most 30 bytes wide and no
    // field give 300 + 20 = 320 by 60 + 60 = 120.
    m_width = std::min(m_contentWidth + 2 * MARGIN, std::max(ownerWidth, 1));
    m_height = std::min(LINE_HEIGHT * int(m_lines.size()) + 6 * MARGIN + fieldRow,
                        std::max(ownerHeight, 1));
    // With those numbers the buttons start at 120 - 30 - 10 = 80, and the message box is 300 by 80
    // - 10 = 70, room for three lines.
    const int buttonsTop = m_height - BUTTON_HEIGHT - MARGIN;
    // Clamped at 0, so a small owner shrinks the message box to nothing instead of a negative
    // size.
    m_messageBox = {MARGIN, MARGIN, std::max(m_width - 2 * MARGIN, 0),
                    std::max(buttonsTop - MARGIN - fieldRow, 0)};
    if (m_request.textField) {
        // The field sits FIELD_ROW above the buttons, leaving a MARGIN gap between them.
        m_fieldBox = {MARGIN, buttonsTop - FIELD_ROW, m_messageBox.width, BUTTON_HEIGHT};
        m_focus = FOCUS_FIELD;
    }
    if (m_request.cancel) {
        // Each button is centred in its half of the width: at width 320, OK starts at 30 and
        // Cancel at 190.
        const int half = m_width / 2;
        m_okBox = {(half - BUTTON_WIDTH) / 2, buttonsTop, BUTTON_WIDTH, BUTTON_HEIGHT};
        m_cancelBox = {half + (half - BUTTON_WIDTH) / 2, buttonsTop, BUTTON_WIDTH, BUTTON_HEIGHT};
    } else {
        m_okBox = {(m_width - BUTTON_WIDTH) / 2, buttonsTop, BUTTON_WIDTH, BUTTON_HEIGHT};
    }
    auto font = std::make_unique<CSystemFont>(PlatformFontCatalogue());
    font->SetEncoding(CHARSET_UTF8);
    // Without any font the dialog still works; it shows its boxes without text.
    if (!font->Select(UI_FACE, 0, FONT_SIZE, false, false, false)) m_font = std::move(font);
}

CDialog::~CDialog() = default;

void CDialog::Answer(int result, std::uint32_t nowMs) {
    // Only the first answer counts, and none within GUARD_MS of opening; unsigned subtraction
    // keeps the elapsed time right when the millisecond counter wraps.
    if (m_result < 0 && nowMs - m_openedMs >= GUARD_MS) m_result = result;
}

void CDialog::MoveFocus() {
    // Focus cycles field, OK, Cancel, skipping parts the request lacks; with neither field nor
    // Cancel it stays on OK.
    switch (m_focus) {
        case FOCUS_FIELD:
            m_focus = FOCUS_OK;
            break;
        case FOCUS_OK:
            m_focus =
                m_request.cancel ? FOCUS_CANCEL : (m_request.textField ? FOCUS_FIELD : FOCUS_OK);
            break;
        case FOCUS_CANCEL:
            m_focus = m_request.textField ? FOCUS_FIELD : FOCUS_OK;
            break;
    }
}

// Appends each whole character the accepts test passes, or every character when accepts is unset;
// returns whether anything was added, so the caller knows to redraw.
bool CDialog::Type(std::string_view text) {
    if (!m_request.textField || m_focus != FOCUS_FIELD) return false;
    bool changed = false;
    ForEachCharacter(text, [&](std::string_view c) {
        if (m_request.accepts && !m_request.accepts(c)) return;
        m_text += c;
        changed = true;
    });
    return changed;
}

bool CDialog::Scroll(int lines) {
    // Example: ten lines in a 70-pixel box show three at once, so the scroll stays between 0 and
    // 7.
    const int visible = std::max(m_messageBox.height / LINE_HEIGHT, 1);
    const int most = std::max(int(m_lines.size()) - visible, 0);
    const int scrolled = std::clamp(m_scrollLines + lines, 0, most);
    if (scrolled == m_scrollLines) return false;
    m_scrollLines = scrolled;
    return true;
}

bool CDialog::ScrollSideways(int steps) {
    const int most = std::max(m_contentWidth - m_messageBox.width, 0);
    // Each step moves four characters, 40 pixels, clamped so the widest line's end stays
    // reachable.
    const int scrolled = std::clamp(m_scrollX + steps * 4 * CHARACTER_WIDTH, 0, most);
    if (scrolled == m_scrollX) return false;
    m_scrollX = scrolled;
    return true;
}

bool CDialog::HandleEvent(const CWindowEvent& event, std::uint32_t nowMs) {
    // Returns true when focus, text or a scroll offset changed; an answer alone returns false.
    switch (event.type) {
        case CWindowEvent::KEY_DOWN:
            switch (event.code) {
                case VK_RETURN:
                    Answer(1, nowMs);
                    return false;
                case VK_ESCAPE:
                    Answer(0, nowMs);
                    return false;
                case VK_SPACE:
                    if (m_focus == FOCUS_OK) Answer(1, nowMs);
                    if (m_focus == FOCUS_CANCEL) Answer(0, nowMs);
                    return false;
                case VK_TAB:
                    MoveFocus();
                    return true;
                case VK_BACK:
                    if (m_focus != FOCUS_FIELD || m_text.empty()) return false;
                    // PreviousChar finds where the last UTF-8 character starts, so backspace
                    // removes it whole.
                    m_text.resize(std::size_t(
                        PreviousChar(m_text.data(), m_text.data() + m_text.size(), CHARSET_UTF8) -
                        m_text.data()));
                    return true;
                case VK_UP:
                case VK_DOWN:
                    return Scroll(event.code == VK_UP ? -1 : 1);
                case VK_LEFT:
                case VK_RIGHT:
                    return ScrollSideways(event.code == VK_LEFT ? -1 : 1);
                default:
                    return false;
            }
        case CWindowEvent::TEXT_INPUT:
            return Type(event.text);
        case CWindowEvent::MOUSE_WHEEL:
            // Any positive delta scrolls up one line, whatever its size.
            return Scroll(event.wheelDelta > 0 ? -1 : 1);
        case CWindowEvent::BUTTON_DOWN:
            if (event.code != VK_LBUTTON) return false;
            // OK is tested first; Cancel and the field only when the request has them, as their
            // boxes are otherwise never set.
            if (m_okBox.Contains(event.x, event.y)) {
                m_focus = FOCUS_OK;
                Answer(1, nowMs);
            } else if (m_request.cancel && m_cancelBox.Contains(event.x, event.y)) {
                m_focus = FOCUS_CANCEL;
                Answer(0, nowMs);
            } else if (m_request.textField && m_fieldBox.Contains(event.x, event.y)) {
                m_focus = FOCUS_FIELD;
            } else {
                return false;
            }
            return true;
        case CWindowEvent::CLOSE:
            // Closing the window answers 0, as Escape does.
            Answer(0, nowMs);
            return false;
        default:
            return false;
    }
}

std::vector<std::uint32_t> CDialog::Draw() {
    // Each call repaints the whole picture from the current state.
    CCanvas canvas(m_width, m_height);
    CFont* font = m_font.get();
    const int ascentPad = (LINE_HEIGHT - FONT_SIZE) / 2;
    canvas.Clip(m_messageBox);
    // Lines start at the scroll offset and stop at the first whose top falls below the box; a
    // partly visible last line is cut by the clip.
    for (std::size_t i = m_scrollLines; i < m_lines.size(); ++i) {
        const int y = m_messageBox.y + LINE_HEIGHT * int(i - m_scrollLines) + ascentPad;
        if (y >= m_messageBox.y + m_messageBox.height) break;
        canvas.Text(font, m_lines[i], m_messageBox.x - m_scrollX, y);
    }
    canvas.Unclip();
    if (m_request.textField) {
        canvas.Fill(m_fieldBox, FIELD_COLOUR);
        canvas.Frame(m_fieldBox, m_focus == FOCUS_FIELD ? FOCUS_COLOUR : BORDER_COLOUR, 1);
        const CBox inner{m_fieldBox.x + 4, m_fieldBox.y, m_fieldBox.width - 8, m_fieldBox.height};
        canvas.Clip(inner);
        const int top = m_fieldBox.y + (BUTTON_HEIGHT - FONT_SIZE) / 2;
        // The end of a long text stays in sight: it is drawn once to measure, then shifted.
        CCanvas measure(1, 1);
        // A 1 by 1 canvas receives no visible pixels but still returns the width the text takes.
        const int width = measure.Text(font, m_text, 0, 0);
        // Shifts the text left just enough that its end and the caret fit: 350 pixels of text in a
        // 292-pixel inner box start 60 pixels to the left.
        const int x = inner.x - std::max(width + 2 - inner.width, 0);
        const int end = x + canvas.Text(font, m_text, x, top);
        // The caret is one pixel wide, one pixel after the text, and drawn only while the field
        // has focus.
        if (m_focus == FOCUS_FIELD) canvas.Fill({end + 1, top, 1, FONT_SIZE}, TEXT_COLOUR);
        canvas.Unclip();
    }
    const struct {
        CBox box;
        const char* label;
        FOCUS focus;
        bool shown;
    } buttons[] = {{m_okBox, "OK", FOCUS_OK, true},
                   {m_cancelBox, "Cancel", FOCUS_CANCEL, m_request.cancel}};
    for (const auto& button : buttons) {
        if (!button.shown) continue;
        canvas.Fill(button.box, BUTTON_COLOUR);
        const bool focused = m_focus == button.focus;
        canvas.Frame(button.box, focused ? FOCUS_COLOUR : BORDER_COLOUR, focused ? 2 : 1);
        CCanvas measure(1, 1);
        // The label is measured first so it can be centred in its button.
        const int width = measure.Text(font, button.label, 0, 0);
        canvas.Text(font, button.label, button.box.x + (button.box.width - width) / 2,
                    button.box.y + (BUTTON_HEIGHT - FONT_SIZE) / 2);
    }
    // Pixels are row by row, m_width times m_height of them.
    return canvas.Take();
}

}  // namespace corvane
