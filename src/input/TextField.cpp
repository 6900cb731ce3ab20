/*
 * Runs a one-line editable text box drawn as a screen overlay. Create makes a 32-bit picture of
 * the box's size, hooks the window's messages once, claims text input for the box's rectangle and
 * sizes the font to the box's height. HandleMessage then inserts typed text at the caret, applies
 * the editing keys and tracks the input method's composition. Text is held in the given character
 * set with the caret as a byte offset on a character boundary. Changes end in Paint, which renders
 * the line glyph by glyph, scrolls it to keep the caret visible and blends it onto the picture.
 */
#include "input/TextField.h"

#include <algorithm>
#include <vector>

#include "display/Display.h"
#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "graphics/ImageLimits.h"
#include "input/Ime.h"
#include "text/FontRenderer.h"

namespace corvane {
namespace {

constexpr int VK_BACK = 8, VK_RETURN = 13, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_RIGHT = 39,
              VK_DELETE = 46;
// The character-set hint fonts are selected with (the Japanese one).
constexpr int FONT_CHARSET = 128;
constexpr std::uint32_t TEXT_COLOR = 0x000000;
constexpr std::uint32_t BACKGROUND = 0xFFFFFFFFu;
constexpr int CARET_WIDTH = 1;

// One character of the box's line as drawn.
struct CPlacedChar {
    CFontRenderer::CClippedSurface cell;
    int x = 0;
};

// Blends the cell's straight-alpha pixels onto the opaque picture with the cell at (left, 0).
void BlendCell(ISurface& picture, const CFontRenderer::CClippedSurface& cell, int left) {
    ISurface& source = *cell.surface;
    source.Lock();
    for (int y = 0; y < cell.height && y < picture.GetHeight(); ++y) {
        const std::uint8_t* from = source.GetLine(cell.y + y);
        std::uint8_t* to = picture.GetLine(y);
        if (from == nullptr || to == nullptr) continue;
        // Columns left of the picture are skipped by starting at -left, and the loop stops at the
        // picture's right edge.
        for (int x = std::max(0, -left); x < cell.width && left + x < picture.GetWidth(); ++x) {
            const std::uint8_t* s = from + 4 * (cell.x + x);
            std::uint8_t* d = to + 4 * (left + x);
            const int alpha = s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = std::uint8_t((s[c] * alpha + d[c] * (255 - alpha)) / 255);
        }
    }
    source.Unlock();
}

}  // namespace

// The box on the screen: its picture at its client position, whatever the game's layout.
class CTextField::CView : public CDisplayObject {
public:
    explicit CView(std::shared_ptr<IImageLayer> layer) : m_layer(std::move(layer)) {}
    void Place(int x, int y) {
        m_x = x;
        m_y = y;
    }
    void Prepare(const CMatrix2D&, float) override {}
    void Draw(const CMatrix2D&, float, CDrawList& list) override {
        // The parent matrix and opacity are ignored; the box is drawn at its stored client
        // position at full opacity.
        list.Add(m_layer, CMatrix2D(1, 0, float(m_x), 0, 1, float(m_y)), 255.0f);
    }

private:
    std::shared_ptr<IImageLayer> m_layer;
    int m_x = 0, m_y = 0;
};

CTextField::CTextField(std::shared_ptr<IWindowHost> window, std::shared_ptr<CDisplay> display,
                       std::shared_ptr<CFontRenderer> font, IClock& clock, int charset)
    : m_window(std::move(window)),
      m_display(std::move(display)),
      m_font(std::move(font)),
      m_clock(clock),
      m_charset(charset) {
    m_face = ConvertTextLossy(FACE_UTF8, ENCODING::UTF8, EncodingOfCharset(charset), "");
    m_font->SetEncoding(charset);
}

CTextField::~CTextField() {
    if (m_view) m_display->RemoveOverlay(m_view.get());
    m_window->ReleaseTextInput(this);
    m_window->RemoveMessageHook(this);
}

bool CTextField::Create(int x, int y, int width, int height, const std::string& text) {
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    // True reports failure, here and at the next two returns; a side beyond MAX_IMAGE_SIDE is
    // refused before any surface is made.
    if (width <= 0 || height <= 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) return true;
    auto picture = m_display->Renderer().CreateSurface();
    if (picture->Create(width, height, ISurface::PIXEL_BITS_32, 0)) return true;
    // The hook and the creation time are set up only on the first successful Create; a later
    // Create swaps the picture and view but keeps the Enter delay counted from the first.
    if (!m_created) {
        if (m_window->AddMessageHook(this,
                                     [this](const CWindowEvent& e) { return HandleMessage(e); }))
            return true;
        m_creationTime = m_clock.NowMs();
        m_created = true;
    }
    m_picture = std::move(picture);
    auto layer = m_display->Renderer().CreateLayer();
    m_picture->BeforeAttach();
    layer->SetImage(m_picture);
    if (m_view) m_display->RemoveOverlay(m_view.get());
    m_view = std::make_shared<CView>(std::move(layer));
    m_view->Place(x, y);
    m_display->AddOverlay(m_view);
    // The box height is the font size, clamped to 1-255 because the size argument is a single
    // byte.
    m_font->SelectFont(m_face, FONT_CHARSET, std::uint8_t(std::clamp(height, 1, 255)), false, false,
                       false, false, false);
    m_window->RequestTextInput(this, CWindowRect{x, y, x + width, y + height});
    // An empty text keeps what the box already held; otherwise the text is cut to MAX_TYPED_BYTES
    // and the caret goes to its end.
    if (!text.empty()) {
        m_text = CutTypedText(text, m_charset);
        m_caret = m_text.size();
    }
    Paint();
    return false;
}

int CTextField::GetFontSize() const {
    return m_font->GetSize();
}

std::size_t CTextField::Previous(std::size_t offset) const {
    const char* begin = m_text.data();
    return std::size_t(PreviousChar(begin, begin + offset, m_charset) - begin);
}

std::size_t CTextField::Next(std::size_t offset) const {
    const char* begin = m_text.data();
    const char* end = begin + m_text.size();
    return std::size_t(NextChar(begin + offset, end, m_charset) - begin);
}

void CTextField::Insert(const std::string& utf8) {
    const std::string typed =
        ConvertTextLossy(utf8, ENCODING::UTF8, EncodingOfCharset(m_charset), "");
    const std::string fits =
        CutTypedText(typed, m_charset, MAX_TYPED_BYTES - std::min(MAX_TYPED_BYTES, m_text.size()));
    m_text.insert(m_caret, fits);
    m_caret += fits.size();
}

void CTextField::Changed() {
    if (m_onChange) m_onChange(m_text);
    Paint();
}

bool CTextField::HandleKey(int code) {
    switch (code) {
        case VK_RETURN:
            // A late Enter also tells the text, so the variable holds it whatever came before.
            if (m_clock.NowMs() - m_creationTime > ENTER_DELAY_MS) {
                if (m_onChange) m_onChange(m_text);
                if (m_onEnter) m_onEnter();
            }
            return false;
        case VK_BACK: {
            const std::size_t from = Previous(m_caret);
            m_text.erase(from, m_caret - from);
            m_caret = from;
            Changed();
            return false;
        }
        case VK_DELETE:
            // At the end of the text nothing is erased, yet the change is still reported and
            // painted.
            if (m_caret < m_text.size()) m_text.erase(m_caret, Next(m_caret) - m_caret);
            Changed();
            return false;
        // The movement keys break out of the switch and repaint without telling onChange, because
        // the text is unchanged.
        case VK_LEFT:
            m_caret = Previous(m_caret);
            break;
        case VK_RIGHT:
            if (m_caret < m_text.size()) m_caret = Next(m_caret);
            break;
        case VK_HOME:
            m_caret = 0;
            break;
        case VK_END:
            m_caret = m_text.size();
            break;
        default:
            return true;
    }
    Paint();
    return false;
}

bool CTextField::HandleMessage(const CWindowEvent& event) {
    switch (event.type) {
        case CWindowEvent::TEXT_INPUT:
            // The composition is cleared before the insert, so the repaint in Changed does not
            // draw the committed text twice.
            m_composition.clear();
            Insert(event.text);
            Changed();
            return false;
        case CWindowEvent::TEXT_EDITING:
            m_composition =
                ConvertTextLossy(event.text, ENCODING::UTF8, EncodingOfCharset(m_charset), "");
            Paint();
            return false;
        case CWindowEvent::KEY_DOWN:
            // While the input method composes, the editing keys belong to it.
            return !m_composition.empty() || HandleKey(event.code);
        default:
            return true;
    }
}

void CTextField::Paint() {
    if (!m_picture) return;
    // The line as drawn: the text before the caret, the composition underlined, the rest.
    std::vector<CPlacedChar> line;
    int x = 0;
    // Each call selects the font with its underline flag and walks whole characters; a character
    // whose cell is empty adds no width and is not placed.
    auto place = [&](const std::string& text, std::size_t from, std::size_t to, bool underline) {
        m_font->SelectFont(m_face, FONT_CHARSET, m_font->GetSize(), false, false, underline, false,
                           false);
        const char* end = text.data() + to;
        for (const char* p = text.data() + from; p < end; p = NextChar(p, end, m_charset)) {
            CPlacedChar placed{m_font->Render(m_font->DecodeChar(p, end), TEXT_COLOR, 0, 0), x};
            if (placed.cell.IsEmpty()) continue;
            x += placed.cell.width;
            line.push_back(std::move(placed));
        }
    };
    place(m_text, 0, m_caret, false);
    place(m_composition, 0, m_composition.size(), true);
    // The caret sits after the composition, so while the player composes it follows the underlined
    // text.
    const int caretX = x;
    place(m_text, m_caret, m_text.size(), false);
    m_font->SelectFont(m_face, FONT_CHARSET, m_font->GetSize(), false, false, false, false, false);

    const int room = m_width - CARET_WIDTH;
    // The first step keeps the caret within the visible room; the second stops the scroll from
    // going past the line's end or below zero. With width 100, caret 250, line end 300 and scroll
    // 0, clamp gives 151, the second step keeps 151, and the caret is drawn at column 99.
    m_scroll = std::clamp(m_scroll, caretX - room, caretX);
    m_scroll = std::max(0, std::min(m_scroll, x - room));

    ISurface& picture = *m_picture;
    picture.Fill(BACKGROUND);
    picture.Lock();
    for (const CPlacedChar& placed : line) {
        const int left = placed.x - m_scroll;
        if (left + placed.cell.width > 0 && left < m_width) BlendCell(picture, placed.cell, left);
    }
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* row = picture.GetLine(y);
        for (int c = 0; c < CARET_WIDTH && row != nullptr; ++c) {
            const int at = caretX - m_scroll + c;
            // On every row the caret column's first three bytes are set to zero, leaving the
            // fourth.
            if (at >= 0 && at < m_width) std::fill(row + 4 * at, row + 4 * at + 3, std::uint8_t(0));
        }
    }
    picture.Unlock();
}

}  // namespace corvane
