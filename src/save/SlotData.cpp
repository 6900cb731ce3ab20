/*
 * Lists a save slot's elements once, in ForEachElement, and runs that list with a writing visitor
 * for Serialize and a reading one for Deserialize, so each field is written and read under the
 * same id. The visitors' overloads decide how a field travels: plain values go straight to the
 * serialiser, an std::any goes through the extensions, and optional or shared fields are written
 * only when present.
 */
#include "save/SlotData.h"

namespace corvane {
namespace {

// The global handler records 40 to 49 in the engine's order, then the screen-direction record.
constexpr std::int32_t GLOBAL_HANDLER_IDS[CCorvane::GLOBAL_EVENT_COUNT] = {40, 41, 42, 43, 44, 45,
                                                                           46, 47, 48, 49, 33};

// Every element of a slot in write order, handed to `element` as (id, field).
template <class Slot, class Element>
void ForEachElement(Slot& slot, Element&& element) {
    element(1, slot.automodeAllowed);
    element(72, slot.automodeActive);
    element(19, slot.automodeIndicators);
    element(2, slot.skipAllowed);
    element(73, slot.commandSkip);
    element(74, slot.controlSkip);
    element(65, slot.keyConfig);
    element(36, slot.macroFiles);
    element(71, slot.alreadyReadTracking);
    element(3, slot.caret);
    element(4, slot.callStack);
    element(6, slot.rightClickEnabled);
    element(51, slot.rightClickScript);
    element(7, slot.inRightClick);
    element(8, slot.rightClickNesting);
    element(5, slot.autosaveMode);
    element(9, slot.debugMode);
    element(39, slot.debugLevel);
    element(57, slot.automodeClickStops);
    element(58, slot.stopEndsAutomode);
    element(35, slot.automodeSyncChannels);
    element(68, slot.skipUnread);
    element(11, slot.currentMessageLayer);
    element(12, slot.messageLayerStack);
    element(63, slot.defaultFont);
    element(13, slot.inTweens);
    element(14, slot.outTweens);
    element(59, slot.showTweens);
    element(60, slot.hideTweens);
    element(15, slot.hideEnabled);
    element(16, slot.hideLayers);
    element(62, slot.backlogName);
    element(52, slot.backlogRecording);
    element(61, slot.backlogIncludeFonts);
    element(17, slot.backlogAllowed);
    element(37, slot.backlogHideList);
    element(20, slot.backlogLayers);
    element(18, slot.glyphs);
    element(56, slot.keyHandlers);
    // Global event i is written under GLOBAL_HANDLER_IDS[i], e.g. event 10 under 33; the ids are
    // not ascending, but the serialiser indexes by id, so reading still finds each one.
    for (int event = 0; event < CCorvane::GLOBAL_EVENT_COUNT; ++event) {
        element(GLOBAL_HANDLER_IDS[event], slot.globalHandlers[event]);
    }
    element(34, slot.luaEnterFrame);
    element(38, slot.luaClickWaitIn);
    element(50, slot.luaClickWaitOut);
    element(69, slot.luaOnSave);
    element(70, slot.luaOnLoad);
    element(24, slot.messageLog.pages);
    element(25, slot.messageLog.pageFonts);
    element(66, slot.messageLog.committedProhibit);
    element(67, slot.messageLog.pendingProhibit);
    element(75, slot.messageLog.committedIndent);
    element(76, slot.messageLog.pendingIndent);
    element(26, slot.layerLog);
    element(53, slot.effectTags);
    element(28, slot.musicFlag);
    element(29, slot.musicTag);
    element(30, slot.variables);
    element(64, slot.layeredMessageLayers);
    element(31, slot.backlog);
}

// The non-template overloads below win over the template for an exact type match, so std::any,
// optional and shared_ptr fields never reach Write directly.
struct CWriteElement {
    CSerializer& serializer;

    template <class T>
    void operator()(std::int32_t id, const T& value) const {
        serializer.Write(id, value);
    }
    void operator()(std::int32_t id, const std::any& value) const {
        serializer.WriteExtension(id, value);
    }
    // An empty optional writes no element, so on reading Has(id) is false and the field is left as
    // it was.
    void operator()(std::int32_t id, const std::optional<CScriptBlock>& block) const {
        if (block) serializer.Write(id, *block);
    }
    void operator()(std::int32_t id, const std::shared_ptr<CCorvaneVariables>& variables) const {
        if (variables) serializer.Write(id, *variables);
    }
    void operator()(std::int32_t id, const std::optional<CBackLog::CContent>& backlog) const {
        if (backlog) serializer.Write(id, *backlog);
    }
};

// `quotes` refers to the slot's own set from PrepareVariables, so this visitor must not outlive
// the slot it reads into.
struct CReadElement {
    CSerializer& serializer;
    int charset;
    const std::set<std::uint8_t>& quotes;

    template <class T>
    void operator()(std::int32_t id, T& value) const {
        serializer.Read(id, value);
    }
    void operator()(std::int32_t id, std::any& value) const { serializer.ReadExtension(id, value); }
    // An absent element leaves the optional as it was, engaged or not; a present one is rebuilt
    // from a default block, so fields the element lacks take defaults rather than earlier values.
    void operator()(std::int32_t id, std::optional<CScriptBlock>& block) const {
        if (!serializer.Has(id)) return;
        block.emplace();
        serializer.Read(id, *block);
    }
    void operator()(std::int32_t id, std::optional<CBackLog::CContent>& backlog) const {
        if (!serializer.Has(id)) return;
        backlog.emplace();
        serializer.Read(id, *backlog);
    }
    // A new store is made even when element 30 is absent, so `variables` is non-null after
    // Deserialize; encoding and quote characters are set before the read and stay when the element
    // is missing.
    void operator()(std::int32_t id, std::shared_ptr<CCorvaneVariables>& variables) const {
        variables = std::make_shared<CCorvaneVariables>();
        variables->SetEncoding(charset);
        for (std::uint8_t quote : quotes) variables->AddQuoteCharacter(quote);
        serializer.Read(id, *variables);
    }
};

}  // namespace

// Ids 1 and 2 match Deserialize below; an absent one keeps the field's current value.
void CSlotData::CIconInfo::Serialize(CSerializer& serializer) const {
    serializer.Write(1, on);
    serializer.Write(2, layer);
}

void CSlotData::CIconInfo::Deserialize(CSerializer& serializer) {
    serializer.Read(1, on);
    serializer.Read(2, layer);
}

void CSlotData::Serialize(CSerializer& serializer) const {
    ForEachElement(*this, CWriteElement{serializer});
}

void CSlotData::Deserialize(CSerializer& serializer) {
    ForEachElement(*this, CReadElement{serializer, m_charset, m_quotes});
}

}  // namespace corvane
