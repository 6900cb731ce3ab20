// The message side of the replay records: per message layer, the tags that built its current page
// (its page record), the font stack the page began with, and the `prohibit` and `indent` tags in
// force (committed) and waiting for the next page (pending). Tags record onto the current layer,
// which the message-layer registry keeps up to date. Nothing here fails; an unknown layer simply
// has no records.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineServices.h"
#include "text/FontProperty.h"

namespace corvane {

class CMessageTagLog : public IMessageTagLog {
public:
    using CFontStack = std::deque<CFontProperty>;
    using CBlockMap = std::map<std::string, CScriptBlock>;

    // Everything kept, by message-layer name; save data stores and restores it whole.
    struct CState {
        std::map<std::string, std::vector<CScriptBlock>> pages;
        std::map<std::string, CFontStack> pageFonts;
        CBlockMap committedProhibit;
        CBlockMap pendingProhibit;
        CBlockMap committedIndent;
        CBlockMap pendingIndent;
    };

    // IMessageTagLog: Record appends to the current layer's page record.
    void Record(const CScriptBlock& block) override { m_state.pages[m_current].push_back(block); }
    void Clear() override;
    bool Records(const std::string& id, bool allfont, std::vector<std::string>& records) override;

    // The layer that Record appends to.
    void SetCurrentLayer(const std::string& name) { m_current = name; }
    // The number of blocks on the layer's page record, and cutting it back to `size` blocks.
    std::size_t PageSize(const std::string& layer) const;
    void TruncatePage(const std::string& layer, std::size_t size);
    // The font stack a layer's page began with; set when the layer gets its first font stack.
    void SetPageFonts(const std::string& layer, const CFontStack& stack) {
        m_state.pageFonts[layer] = stack;
        m_state.pages[layer];
    }
    // `prohibit` and `indent` keep their last tag until the page ends.
    void SetPendingProhibit(const std::string& layer, const CScriptBlock& block) {
        m_state.pendingProhibit[layer] = block;
    }
    void SetPendingIndent(const std::string& layer, const CScriptBlock& block) {
        m_state.pendingIndent[layer] = block;
    }
    // A new page: the record emptied, the stack it starts with kept, pending tags committed.
    void EndPage(const std::string& layer, const CFontStack& stack);

    const CState& State() const { return m_state; }
    void RestoreState(CState state) { m_state = std::move(state); }
    const std::map<std::string, std::vector<CScriptBlock>>& Pages() const { return m_state.pages; }
    const std::map<std::string, CFontStack>& PageFonts() const { return m_state.pageFonts; }
    const CBlockMap& CommittedProhibit() const { return m_state.committedProhibit; }
    const CBlockMap& CommittedIndent() const { return m_state.committedIndent; }

private:
    std::string m_current;
    CState m_state;
};

// "name,key,value,..." with the parameters in key order and every comma of a value written as
// backslash-comma.
std::string TagRecordText(const CScriptBlock& block);

}  // namespace corvane
