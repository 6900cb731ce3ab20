// What one save slot holds: the engine's state (play modes, positions, handlers, message-layer
// settings, variables) and the replay records that rebuild the scene. It is filled from a
// running engine before a save and from a file before a load, so that a file is read completely
// before any of the engine changes. The element ids and their order are the file format.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "display/LayerTags.h"
#include "engine/Corvane.h"
#include "save/Serializer.h"
#include "text/Backlog.h"
#include "text/GlyphInfo.h"
#include "text/MessageTagLog.h"
#include "text/TextLayer.h"

namespace corvane {

class CSlotData : public ISerializable {
public:
    // A per-message-layer indicator layer (automode, backlog): elements 1 on, 2 layer id.
    struct CIconInfo : ISerializable {
        bool on = false;
        std::string layer;
        void Serialize(CSerializer& serializer) const override;
        void Deserialize(CSerializer& serializer) override;
    };
    using CTweenLists = std::map<std::string, CTextLayer::CTweenList>;
    using CIconMap = std::map<std::string, CIconInfo>;

    bool automodeAllowed = false;
    bool automodeActive = false;
    CIconMap automodeIndicators;
    bool skipAllowed = true;
    bool commandSkip = false;
    bool controlSkip = false;
    // Offered to the serialiser extensions as the key configuration; none of them takes it, so
    // the file holds an empty block and a load keeps the keys as they are.
    std::any keyConfig;
    std::vector<std::string> macroFiles;
    bool alreadyReadTracking = true;
    CCorvane::CCaret caret;
    std::deque<CCorvane::CCaret> callStack;
    bool rightClickEnabled = false;
    std::string rightClickScript;
    bool inRightClick = false;
    std::int32_t rightClickNesting = 0;
    std::int32_t autosaveMode = 0;
    std::int32_t debugMode = 0;
    std::int32_t debugLevel = 0;
    bool automodeClickStops = true;
    bool stopEndsAutomode = true;
    std::vector<std::string> automodeSyncChannels;
    bool skipUnread = false;
    std::string currentMessageLayer;
    std::deque<std::string> messageLayerStack;
    CFontProperty defaultFont;
    CTweenLists inTweens;
    CTweenLists outTweens;
    CTweenLists showTweens;
    CTweenLists hideTweens;
    bool hideEnabled = false;
    std::set<std::string> hideLayers;
    // The backlog settings; the engine keeps only its name and whether it may open.
    std::string backlogName = "backlog";
    bool backlogRecording = true;
    bool backlogIncludeFonts = true;
    bool backlogAllowed = false;
    std::set<std::string> backlogHideList;
    CIconMap backlogLayers;
    std::map<std::string, CGlyphInfo> glyphs;
    std::map<std::int32_t, CScriptBlock> keyHandlers;
    // In the engine's order of global events.
    std::array<CScriptBlock, CCorvane::GLOBAL_EVENT_COUNT> globalHandlers;
    std::string luaEnterFrame;
    std::string luaClickWaitIn;
    std::string luaClickWaitOut;
    std::string luaOnSave;
    std::string luaOnLoad;
    CMessageTagLog::CState messageLog;
    CLayerTagMap::CLists layerLog;
    std::map<std::string, CScriptBlock> effectTags;
    bool musicFlag = false;
    // Written only while the music flag is set.
    std::optional<CScriptBlock> musicTag;
    // The engine's store while saving; a new store after reading (null when the slot has none).
    std::shared_ptr<CCorvaneVariables> variables;
    std::vector<std::string> layeredMessageLayers;
    // The backlog's pages, when the slot was saved with them.
    std::optional<CBackLog::CContent> backlog;

    void Serialize(CSerializer& serializer) const override;
    // `variables` gets a new store first, with the encoding and quote characters of the store
    // given to PrepareVariables (an element the slot lacks keeps those).
    void Deserialize(CSerializer& serializer) override;
    void PrepareVariables(const CCorvaneVariables& like) {
        m_charset = like.GetEncoding();
        m_quotes = like.QuoteCharacters();
    }

private:
    int m_charset = 0;
    std::set<std::uint8_t> m_quotes;
};

}  // namespace corvane
