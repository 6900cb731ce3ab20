#include "text/MessageTagLog.h"

namespace corvane {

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
    m_pages.clear();
    m_pageFonts.clear();
    m_committedProhibit.clear();
    m_pendingProhibit.clear();
    m_committedIndent.clear();
    m_pendingIndent.clear();
}

bool CMessageTagLog::Records(const std::string& id, bool allfont,
                             std::vector<std::string>& records) {
    const auto page = m_pages.find(id);
    if (page == m_pages.end()) return true;
    records.clear();
    if (allfont) {
        const auto fonts = m_pageFonts.find(id);
        if (fonts != m_pageFonts.end()) {
            for (const CFontProperty& font : fonts->second) records.push_back(font.ToText());
        }
    }
    for (const CScriptBlock& block : page->second) records.push_back(TagRecordText(block));
    return false;
}

std::size_t CMessageTagLog::PageSize(const std::string& layer) const {
    const auto page = m_pages.find(layer);
    return page == m_pages.end() ? 0 : page->second.size();
}

void CMessageTagLog::TruncatePage(const std::string& layer, std::size_t size) {
    const auto page = m_pages.find(layer);
    if (page != m_pages.end() && size < page->second.size()) page->second.resize(size);
}

void CMessageTagLog::EndPage(const std::string& layer, const CFontStack& stack) {
    m_pages[layer].clear();
    m_pageFonts[layer] = stack;
    const auto commit = [&layer](std::map<std::string, CScriptBlock>& pending,
                                 std::map<std::string, CScriptBlock>& committed) {
        const auto it = pending.find(layer);
        if (it == pending.end()) return;
        committed[layer] = it->second;
        pending.erase(it);
    };
    commit(m_pendingProhibit, m_committedProhibit);
    commit(m_pendingIndent, m_committedIndent);
}

}  // namespace corvane
