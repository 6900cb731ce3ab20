/*
 * Keeps the replay records of the message tags for each layer. Record appends to the current
 * layer's page, and EndPage empties that page, stores the font stack the next page starts with and
 * promotes the pending `prohibit` and `indent` tags to committed. Records turns one page back into
 * text lines, with the page's starting fonts first when asked.
 */
#include "text/MessageTagLog.h"

namespace corvane {

// For example, a `ruby` block whose `text` is "a,b" becomes "ruby,text,a\,b". Only commas are
// escaped, so a backslash already in a value is written as it is.
std::string TagRecordText(const CScriptBlock& block) {
    std::string text = block.GetName();
    for (const auto& [key, value] : block.GetParams()) {
        text += ',';
        text += key;
        text += ',';
        for (char c : value) {
            if (c == ',') text += '\\';
            text += c;
        }
    }
    return text;
}

void CMessageTagLog::Clear() {
    m_state = CState{};
}

// Returns true and leaves `records` untouched when the layer has no page. Otherwise it replaces
// `records` with the font lines (only when `allfont`) followed by one line per recorded tag, and
// returns false.
bool CMessageTagLog::Records(const std::string& id, bool allfont,
                             std::vector<std::string>& records) {
    const auto page = m_state.pages.find(id);
    if (page == m_state.pages.end()) return true;
    records.clear();
    if (allfont) {
        const auto fonts = m_state.pageFonts.find(id);
        if (fonts != m_state.pageFonts.end()) {
            for (const CFontProperty& font : fonts->second) records.push_back(font.ToText());
        }
    }
    for (const CScriptBlock& block : page->second) records.push_back(TagRecordText(block));
    return false;
}

std::size_t CMessageTagLog::PageSize(const std::string& layer) const {
    const auto page = m_state.pages.find(layer);
    return page == m_state.pages.end() ? 0 : page->second.size();
}

void CMessageTagLog::TruncatePage(const std::string& layer, std::size_t size) {
    const auto page = m_state.pages.find(layer);
    // This only shortens the page: a size equal to or above the current count, or an unknown
    // layer, changes nothing.
    if (page != m_state.pages.end() && size < page->second.size()) page->second.resize(size);
}

void CMessageTagLog::EndPage(const std::string& layer, const CFontStack& stack) {
    // Indexing with [] creates the page and font entries for a layer that had none yet.
    m_state.pages[layer].clear();
    m_state.pageFonts[layer] = stack;
    const auto commit = [&layer](std::map<std::string, CScriptBlock>& pending,
                                 std::map<std::string, CScriptBlock>& committed) {
        const auto it = pending.find(layer);
        if (it == pending.end()) return;
        committed[layer] = it->second;
        pending.erase(it);
    };
    commit(m_state.pendingProhibit, m_state.committedProhibit);
    commit(m_state.pendingIndent, m_state.committedIndent);
}

}  // namespace corvane
