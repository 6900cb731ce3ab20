/*
 * Turns window text events into an edited line in a text layer. Start hooks the window's messages
 * and claims text input. HandleMessage folds committed text, the composition and the Backspace and
 * Enter keys into two strings, and Refresh redraws the layer's page from them after each change.
 * Committed text is held in the layer's character set and kept within MAX_TYPED_BYTES. Once Enter
 * sets the done flag, every event passes on and nothing is redrawn until the next Start.
 */
#include "input/Ime.h"

#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "text/FontProperty.h"
#include "text/TextLayer.h"

namespace corvane {
namespace {
constexpr int VK_BACK = 8;
constexpr int VK_RETURN = 13;
}  // namespace

// Walks whole characters from the start and stops before the one that would pass the limit; with
// limit 4 and a two-byte character at offsets 3 and 4, the cut falls at 3.
std::string CutTypedText(const std::string& text, int charset, std::size_t limit) {
    if (text.size() <= limit) return text;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* cut = begin;
    while (cut < end) {
        const char* next = NextChar(cut, end, charset);
        if (std::size_t(next - begin) > limit) break;
        cut = next;
    }
    return std::string(begin, cut);
}

void CIme::Start(std::shared_ptr<CTextLayer> layer, const std::string& text) {
    // Close runs first, so a second Start drops the previous hook, text input and text; a null
    // layer or a nonzero AddMessageHook result leaves the object closed, with IsOpen false.
    Close();
    m_layer.reset();
    if (!layer || m_window->AddMessageHook(
                      this, [this](const CWindowEvent& e) { return HandleMessage(e); })) {
        return;
    }
    m_layer = std::move(layer);
    m_committed = CutTypedText(text, m_layer->GetEncoding());
    m_window->RequestTextInput(this, m_area);
    Refresh();
}

void CIme::Close() {
    m_done = false;
    m_committed.clear();
    m_composition.clear();
    m_window->ReleaseTextInput(this);
    m_window->RemoveMessageHook(this);
}

void CIme::Refresh() {
    if (!m_layer || m_done) return;
    if (m_onChange) m_onChange(m_committed);
    CTextLayer& layer = *m_layer;
    layer.ClearPageNow();
    layer.PrintText(m_committed);
    const std::int32_t style = layer.Property().style;
    layer.Property().style = style | TEXT_STYLE_UNDERLINE;
    layer.PrintText(m_composition);
    layer.Property().style = style;
    // The system's input method draws its own candidate list; the line shows that none is here.
    layer.PrintText("_");
}

std::string CIme::FromUtf8(const std::string& utf8) const {
    return ConvertTextLossy(utf8, ENCODING::UTF8, EncodingOfCharset(m_layer->GetEncoding()), "");
}

void CIme::RemoveLastCharacter() {
    const char* begin = m_committed.data();
    const char* last = PreviousChar(begin, begin + m_committed.size(), m_layer->GetEncoding());
    m_committed.resize(static_cast<std::size_t>(last - begin));
}

// Returns false for each event it uses, so the window stops it there; without a layer, or after
// Enter, every event passes on.
bool CIme::HandleMessage(const CWindowEvent& event) {
    if (!m_layer || m_done) return true;
    switch (event.type) {
        case CWindowEvent::TEXT_INPUT:
            m_committed = CutTypedText(m_committed + FromUtf8(event.text), m_layer->GetEncoding());
            m_composition.clear();
            Refresh();
            return false;
        case CWindowEvent::TEXT_EDITING:
            m_composition = FromUtf8(event.text);
            Refresh();
            return false;
        case CWindowEvent::KEY_DOWN:
            // While the input method composes, Backspace and Enter belong to it.
            if (!m_composition.empty()) return true;
            if (event.code == VK_BACK) {
                RemoveLastCharacter();
                Refresh();
                return false;
            }
            if (event.code == VK_RETURN) {
                if (m_onChange) m_onChange(m_committed);
                m_done = true;
                if (m_onEnter) m_onEnter();
                return false;
            }
            return true;
        default:
            return true;
    }
}

}  // namespace corvane
