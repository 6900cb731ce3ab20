/*
 * Saves and restores engine state in three kinds of file: global, system and slot. Every file
 * passes through WriteFile and ReadContainer, which wrap a CSerializer payload in the save
 * container inside m_folder. The helpers here return true on failure and false on success. Global
 * and system files hold variables, and the global file also holds read marks; both are applied
 * straight into the variable store. A slot is built by Capture into a CSlotData. LoadSlot restores
 * it: it reinitialises the engine, copies fields back through the same MirrorFields list, repairs
 * the call stack against edited scripts and replays logged tags to rebuild message layers, layers
 * and sound.
 */
#include "save/SaveData.h"

#include "display/Display.h"
#include "shell/DynamicVariables.h"
#include "text/MessageLayers.h"
#include "variables/SystemVariables.h"

namespace corvane {
namespace {

using CLayers = CMessageLayers;

// The slot's four animation lists of every message layer, and back.
void SplitTweenLists(const std::map<std::string, CLayers::CTweenLists>& all, CSlotData& slot) {
    // Each layer's name appears in all four slot maps, with each list copied out by its index.
    for (const auto& [name, lists] : all) {
        slot.inTweens[name] = lists[CLayers::LIST_IN];
        slot.outTweens[name] = lists[CLayers::LIST_OUT];
        slot.showTweens[name] = lists[CLayers::LIST_SHOW];
        slot.hideTweens[name] = lists[CLayers::LIST_HIDE];
    }
}

void JoinTweenLists(const CSlotData& slot, std::map<std::string, CLayers::CTweenLists>& all) {
    // Starts empty, so a layer absent from every slot map loses its lists; a name found in only
    // some maps gets default lists for the rest.
    all.clear();
    const std::pair<const CSlotData::CTweenLists*, int> sources[] = {
        {&slot.inTweens, CLayers::LIST_IN},
        {&slot.outTweens, CLayers::LIST_OUT},
        {&slot.showTweens, CLayers::LIST_SHOW},
        {&slot.hideTweens, CLayers::LIST_HIDE}};
    for (const auto& [lists, which] : sources) {
        for (const auto& [name, list] : *lists) all[name][which] = list;
    }
}

// Whether a saved block copy still matches the script: line, name and parameters.
bool SameBlock(const CScriptBlock& a, const CScriptBlock& b) {
    // Line is compared as well, so an identical tag on another line does not match.
    return a.GetLine() == b.GetLine() && a.GetName() == b.GetName() &&
           a.GetParams() == b.GetParams();
}

}  // namespace

// The save folder comes from the SaveDataPath dynamic variable, read once when the object is made.
CSaveData::CSaveData(CCorvane& engine, std::shared_ptr<CDisplay> display,
                     std::shared_ptr<CMessageLayers> layers,
                     std::shared_ptr<CLayerTagMap> layerTags,
                     std::shared_ptr<CSoundRestoreRecords> sounds)
    : m_engine(engine),
      m_display(std::move(display)),
      m_layers(std::move(layers)),
      m_layerTags(std::move(layerTags)),
      m_sounds(std::move(sounds)),
      m_folder(CDynamicVariables::Instance().GetString("SaveDataPath")) {}

// --- Files ------------------------------------------------------------------------------------

bool CSaveData::WriteFile(const std::string& name, SAVE_KIND kind, CSerializer& writer) {
    // m_folder.Write returns true when it fails. WriteFile then logs SAVE_NOT_WRITTEN and returns
    // true, so like the other helpers it returns false only on success.
    if (!m_folder.Write(name, m_engine.Charset(), EncodeSaveFile(kind, writer.Finish()))) {
        return false;
    }
    m_engine.LogMessage(1, ENGINE_MESSAGE::SAVE_NOT_WRITTEN, {name});
    return true;
}

bool CSaveData::ReadContainer(const std::string& name, SAVE_KIND& kind, CSerializer& reader) {
    std::vector<std::uint8_t> bytes;
    // A failed read returns without logging; a file that was read but does not decode logs
    // SAVE_REJECTED.
    if (m_folder.Read(name, m_engine.Charset(), bytes)) return true;
    std::vector<std::uint8_t> payload;
    if (DecodeSaveFile(bytes, kind, payload)) {
        m_engine.LogMessage(1, ENGINE_MESSAGE::SAVE_REJECTED, {name});
        return true;
    }
    // Only a decoded payload opens the reader, and kind has then been set by DecodeSaveFile.
    reader.Open(std::move(payload));
    return false;
}

bool CSaveData::ApplyVariableFile(const std::string& name, SAVE_KIND kind, CSerializer& reader,
                                  CCorvaneVariables& variables) {
    CCorvane::CReadSets marks;
    std::map<std::string, std::string> values;
    // Field numbers match SaveGlobal: the global file holds read marks in 1 and variables in 2,
    // the system file holds variables in 1.
    if (kind == SAVE_GLOBAL) {
        reader.Read(1, marks);
        reader.Read(2, values);
    } else if (kind == SAVE_SYSTEM) {
        reader.Read(1, values);
    }
    // A slot file given as a variable file, or damaged data, changes nothing, because marks and
    // values are applied only after this check.
    if (kind == SAVE_SLOT || reader.IsDamaged()) {
        m_engine.LogMessage(1, ENGINE_MESSAGE::SAVE_REJECTED, {name});
        return true;
    }
    // Read marks are replaced whole, while variables are set one by one, so variables absent from
    // the file keep their values.
    if (kind == SAVE_GLOBAL) m_engine.ReadSets() = std::move(marks);
    for (const auto& [variable, value] : values) variables.SetString(variable, value);
    return false;
}

bool CSaveData::ReadSlotPayload(const std::string& name, SAVE_KIND kind, CSerializer& reader,
                                CSlotData& slot) {
    // The slot's variables are prepared from the engine's store before any payload is read.
    slot.PrepareVariables(m_engine.Variables());
    if (kind == SAVE_SLOT) slot.Deserialize(reader);
    // A non-slot file or a damaged slot is rejected and logged; slot may then hold partly read
    // data.
    if (kind == SAVE_SLOT && !reader.IsDamaged()) return false;
    m_engine.LogMessage(1, ENGINE_MESSAGE::SAVE_REJECTED, {name});
    return true;
}

void CSaveData::ReadSaveFiles(CCorvaneVariables& variables) {
    // Each file is applied on its own; a failed or rejected one is skipped, and onLoad runs with
    // the file's name for each one applied.
    for (const char* name : {GLOBAL_FILE, SYSTEM_FILE}) {
        SAVE_KIND kind;
        CSerializer reader;
        if (ReadContainer(name, kind, reader) || ApplyVariableFile(name, kind, reader, variables)) {
            continue;
        }
        m_engine.CallLuaEvent(m_engine.LuaOnLoad(), "onLoad", {{"file", name}});
    }
    // The store now holds what the global file holds.
    variables.SetGlobalDirty(false);
}

bool CSaveData::ReadSaveFile(const std::string& name, SHOW show) {
    SAVE_KIND kind;
    CSerializer reader;
    if (ReadContainer(name, kind, reader)) return true;
    // A slot file loads a whole game, while a global or system file only updates variables; onLoad
    // follows either on success.
    if (kind == SAVE_SLOT) {
        CSlotData slot;
        if (ReadSlotPayload(name, kind, reader, slot)) return true;
        LoadSlot(std::move(slot), show);
    } else if (ApplyVariableFile(name, kind, reader, m_engine.Variables())) {
        return true;
    }
    m_engine.CallLuaEvent(m_engine.LuaOnLoad(), "onLoad", {{"file", name}});
    return false;
}

void CSaveData::FileReplaced(const std::string& name) {
    // Slots are read when they are loaded; these two only at start-up.
    if (name != GLOBAL_FILE && name != SYSTEM_FILE) return;
    SAVE_KIND kind;
    CSerializer reader;
    if (ReadContainer(name, kind, reader)) return;
    // No onLoad event runs here, unlike in ReadSaveFile; the result is not needed because a
    // rejection is already logged.
    ApplyVariableFile(name, kind, reader, m_engine.Variables());
}

bool CSaveData::ReadSlot(const std::string& name, CSlotData& slot) {
    SAVE_KIND kind;
    CSerializer reader;
    return ReadContainer(name, kind, reader) || ReadSlotPayload(name, kind, reader, slot);
}

void CSaveData::SaveGlobal(bool force) {
    CCorvaneVariables& variables = m_engine.Variables();
    // Without force nothing is written while the global variables are unchanged; once past this
    // check the system file is written as well.
    if (!force && !variables.IsGlobalDirty()) return;
    CSerializer global;
    global.Write(1, m_engine.ReadSets());
    // The "g." set goes to field 2 and the "s." set below to field 1, the fields ApplyVariableFile
    // reads as values.
    variables.SaveWithPrefix(global, "g.", 2);
    // A failed write leaves the flag set, so the next chance tries again.
    if (!WriteFile(GLOBAL_FILE, SAVE_GLOBAL, global)) variables.SetGlobalDirty(false);
    CSerializer system;
    variables.SaveWithPrefix(system, "s.", 1);
    WriteFile(SYSTEM_FILE, SAVE_SYSTEM, system);
}

void CSaveData::ExitSave() {
    const int mode = m_engine.Settings().autosaveMode;
    // Autosave modes 1 and 2 save the AUTOSAVE slot on exit; the global and system files are
    // written in every mode.
    if (mode == 1 || mode == 2) SaveSlot(AUTOSAVE);
    SaveGlobal(true);
}

bool CSaveData::SaveSlot(const std::string& name, bool withBacklog) {
    // onSave runs before Capture, so anything its handler changes is in the file.
    m_engine.CallLuaEvent(m_engine.LuaOnSave(), "onSave", {{"file", name}});
    CSerializer writer;
    Capture(withBacklog).Serialize(writer);
    return WriteFile(name, SAVE_SLOT, writer);
}

void CSaveData::ClearRunTables() {
    m_layerTags->Assign({});
    m_sounds->Clear();
}

// --- Saving -------------------------------------------------------------------------------------

template <class Copy>
void CSaveData::MirrorFields(CSlotData& slot, Copy&& copy) const {
    // One list of field pairs serves both directions: Capture copies live values into the slot and
    // LoadSlot copies them back, so a field added here is saved and loaded alike.
    CCorvane& engine = m_engine;
    CCorvane::CPlayModeSettings& settings = engine.Settings();
    copy(slot.automodeAllowed, settings.automodeAllowed);
    copy(slot.alreadyReadTracking, settings.alreadyReadTracking);
    copy(slot.rightClickEnabled, settings.rightClickEnabled);
    copy(slot.rightClickScript, settings.rightClickScript);
    copy(slot.autosaveMode, settings.autosaveMode);
    copy(slot.automodeClickStops, settings.automodeClickStops);
    copy(slot.stopEndsAutomode, settings.stopEndsAutomode);
    copy(slot.automodeSyncChannels, settings.automodeSyncChannels);
    copy(slot.skipUnread, settings.skipUnread);
    copy(slot.hideEnabled, settings.hideEnabled);
    copy(slot.hideLayers, settings.hideLayers);
    copy(slot.backlogName, settings.backlogLayer);
    copy(slot.backlogAllowed, settings.backlogEnabled);
    copy(slot.macroFiles, engine.MacroFiles());
    copy(slot.caret, engine.Caret());
    copy(slot.messageLayerStack, m_layers->Stack());
    copy(slot.defaultFont, engine.FontStacks().Default());
    copy(slot.glyphs, m_layers->GlyphInfos());
    copy(slot.keyHandlers, engine.KeyHandlers());
    // Every global event has a handler slot, indexed by the event's number.
    for (int event = 0; event < CCorvane::GLOBAL_EVENT_COUNT; ++event) {
        copy(slot.globalHandlers[event], engine.GlobalHandler(CCorvane::GLOBAL_EVENT(event)));
    }
    copy(slot.luaEnterFrame, engine.LuaEnterFrame());
    copy(slot.luaClickWaitIn, engine.LuaClickWaitIn());
    copy(slot.luaClickWaitOut, engine.LuaClickWaitOut());
    copy(slot.luaOnSave, engine.LuaOnSave());
    copy(slot.luaOnLoad, engine.LuaOnLoad());
}

CSlotData CSaveData::Capture(bool withBacklog) const {
    CSlotData slot;
    CCorvane& engine = m_engine;
    MirrorFields(slot, [](auto& saved, auto& live) { saved = live; });
    CaptureBacklog(slot, withBacklog);
    const CCorvane::CModeState mode = engine.ModeState();
    slot.automodeActive = mode.automode;
    slot.skipAllowed = mode.skipAllowed;
    slot.commandSkip = mode.commandSkip;
    slot.controlSkip = mode.controlSkip;
    slot.inRightClick = mode.inRightClick;
    slot.rightClickNesting = mode.rightClickNesting;
    slot.callStack = engine.CallStack();
    // Each stacked position keeps a copy of the block it returns to, for the self-repair of a
    // load after the script was edited. The current position gets a fresh one too, rather than
    // whatever copy it carried off the stack, so that the same state always writes the same file.
    const auto refresh = [&engine](CCorvane::CCaret& position) {
        const CCorvane::CScript* script = engine.FindScript(position.file);
        // A position outside its script, or in a script not found, gets a default block as its
        // copy.
        const bool inside = script != nullptr && position.index >= 0 &&
                            static_cast<std::size_t>(position.index) < script->blocks.size();
        position.blockCopy = inside ? *script->blocks[position.index] : CScriptBlock{};
    };
    refresh(slot.caret);
    for (CCorvane::CCaret& entry : slot.callStack) refresh(entry);
    // Typing cannot be saved: the position that waits for it asks again when the save is loaded
    // (the current one, or the one a handler's call put on the stack).
    if (const CScriptBlock* input = engine.OpenTextInput()) {
        // Looks at the caret first, then the call stack from its back, for the first position
        // whose status is Waiting. With the caret Running and the stack [A Waiting, B Running], B
        // is checked and then A is taken.
        CCorvane::CCaret* waiting = &slot.caret;
        for (auto it = slot.callStack.rbegin();
             waiting->status != CCorvane::Waiting && it != slot.callStack.rend(); ++it) {
            waiting = &*it;
        }
        if (waiting->status == CCorvane::Waiting) {
            // The position is marked running with the input block queued at the front of its
            // pending blocks, so the block runs again on load and asks for the text.
            waiting->status = waiting->previousStatus = CCorvane::Running;
            waiting->pending.push_front(*input);
        }
    }
    slot.debugMode = engine.Log().Mode();
    slot.debugLevel = engine.Log().Level();
    slot.currentMessageLayer = m_layers->CurrentName();
    SplitTweenLists(m_layers->AllTweenLists(), slot);
    slot.messageLog = m_layers->TagLog().State();
    slot.layerLog = m_layerTags->Lists();
    slot.effectTags = m_sounds->effects;
    slot.musicFlag = m_sounds->musicFlag;
    // The music tag is stored only while music is flagged, so the slot's optional stays empty
    // otherwise.
    if (m_sounds->musicFlag) slot.musicTag = m_sounds->musicTag;
    slot.variables = engine.SharedVariables();
    for (const auto& [name, entry] : m_layers->Registry()) {
        // Only layers registered as layered are named; ReplayMessageLayers switches them on before
        // replaying anything.
        if (entry.layered) slot.layeredMessageLayers.push_back(name);
    }
    return slot;
}

// The backlog's settings and pages, and the layers named over each message layer.
void CSaveData::CaptureBacklog(CSlotData& slot, bool withBacklog) const {
    const auto icons = [](const std::map<std::string, std::string>& live,
                          CSlotData::CIconMap& saved) {
        for (const auto& [layer, icon] : live) {
            // Every live icon is saved switched on; RestoreBacklog drops entries switched off or
            // with no layer.
            saved[layer].on = true;
            saved[layer].layer = icon;
        }
    };
    icons(m_layers->AutomodeIndicators(), slot.automodeIndicators);
    icons(m_layers->BacklogLayers(), slot.backlogLayers);
    const std::shared_ptr<CBackLog> backlog = m_layers->Backlog();
    // Without a backlog only the icon maps are saved, and the slot's backlog fields keep their
    // defaults.
    if (!backlog) return;
    slot.backlogRecording = backlog->recording;
    slot.backlogIncludeFonts = backlog->includeFonts;
    slot.backlogHideList = backlog->HideList();
    // The settings are always saved; the pages only when withBacklog asks for them.
    if (withBacklog) slot.backlog = backlog->Content();
}

void CSaveData::RestoreBacklog(const CSlotData& slot) {
    const auto icons = [](const CSlotData::CIconMap& saved,
                          std::map<std::string, std::string>& live) {
        live.clear();
        for (const auto& [layer, icon] : saved) {
            if (icon.on && !icon.layer.empty()) live[layer] = icon.layer;
        }
    };
    icons(slot.automodeIndicators, m_layers->AutomodeIndicators());
    icons(slot.backlogLayers, m_layers->BacklogLayers());
    const std::shared_ptr<CBackLog> backlog = m_layers->Backlog();
    if (!backlog) return;
    backlog->recording = slot.backlogRecording;
    backlog->includeFonts = slot.backlogIncludeFonts;
    backlog->HideList() = slot.backlogHideList;
    // A slot saved without pages restores empty content instead of keeping the pages already
    // there.
    backlog->Restore(slot.backlog.value_or(CBackLog::CContent{}));
}

// --- Loading ------------------------------------------------------------------------------------

void CSaveData::LoadSlot(CSlotData slot, SHOW show) {
    CCorvane& engine = m_engine;
    // Reinitialize runs first, so the slot's fields are copied onto a fresh engine.
    engine.Reinitialize();
    MirrorFields(slot, [](auto& saved, auto& live) { live = saved; });
    RestoreBacklog(slot);
    engine.RestoreModeState({slot.automodeActive, slot.skipAllowed, slot.commandSkip,
                             slot.controlSkip, slot.inRightClick, slot.rightClickNesting});
    // RepairCallStack below reads the stack back from the engine, so it must be set first.
    engine.SetCallStack(slot.callStack);
    engine.Log().Configure(slot.debugMode, slot.debugLevel, engine.Charset());
    JoinTweenLists(slot, m_layers->AllTweenLists());

    // The slot's own variables, with the global and system files read back into them.
    engine.ReplaceVariables(slot.variables);
    RefreshSystemVariables(*slot.variables, engine);

    RepairCallStack();
    engine.SetStatus(CCorvane::Loaded);
    ReplayMessageLayers(slot);
    ReplayLayers(slot);
    // Only SHOW_AT_ONCE flips here, before glyph layers are hidden and sound tags run.
    if (show == SHOW_AT_ONCE) m_display->Flip();
    // No click-wait glyph stays on screen from the moment of the save.
    for (const auto& [name, glyph] : slot.glyphs) {
        if (!glyph.layer.empty()) m_layers->HideTreeLayer(glyph.layer);
        if (!glyph.pageLayer.empty()) m_layers->HideTreeLayer(glyph.pageLayer);
    }
    // Music replays only when it was flagged at the save and a tag was kept; every saved effect
    // tag replays.
    if (slot.musicFlag && slot.musicTag) engine.Execute(*slot.musicTag, true);
    for (const auto& [id, tag] : slot.effectTags) engine.Execute(tag, true);

    // Replayed tags record nothing; the records become the slot's exactly.
    m_layers->TagLog().RestoreState(std::move(slot.messageLog));
    // The layer, effect and music records are set after all replays, so they hold the slot's
    // entries exactly.
    m_layerTags->Assign(std::move(slot.layerLog));
    m_sounds->effects = std::move(slot.effectTags);
    m_sounds->musicFlag = slot.musicFlag;
    m_sounds->musicTag = slot.musicTag.value_or(CScriptBlock{});

    engine.Resume();
    engine.SetAutomode(false, false);
    engine.SetCommandSkip(false, false);
    engine.SetControlSkip(false, false);
}

void CSaveData::RepairCallStack() {
    CCorvane& engine = m_engine;
    std::deque<CCorvane::CCaret> stack = engine.CallStack();
    // The scripts of the caret and of every stack entry are loaded first, so FindScript below
    // finds them.
    for (CCorvane::CCaret& entry : stack) {
        if (!entry.file.empty()) engine.LoadScript(entry.file);
    }
    if (!engine.Caret().file.empty()) engine.LoadScript(engine.Caret().file);
    for (CCorvane::CCaret& entry : stack) {
        // Entries whose block copy has no positive line are left as saved.
        if (entry.blockCopy.GetLine() <= 0) continue;
        const CCorvane::CScript* script = engine.FindScript(entry.file);
        const std::size_t count = script == nullptr ? 0 : script->blocks.size();
        if (entry.index >= 0 && static_cast<std::size_t>(entry.index) < count) {
            // A block at the saved index that still matches needs no repair.
            if (SameBlock(*script->blocks[entry.index], entry.blockCopy)) continue;
            bool repaired = false;
            // Otherwise the first matching block anywhere in the script wins, and its index is
            // logged with the old one. For example, saved index 12 whose block now sits at 15 with
            // the same line, name and parameters becomes 15.
            for (std::size_t i = 0; i < count && !repaired; ++i) {
                if (!SameBlock(*script->blocks[i], entry.blockCopy)) continue;
                engine.LogMessage(1, ENGINE_MESSAGE::LOAD_REPAIRED,
                                  {entry.file, entry.index, static_cast<std::int64_t>(i)});
                entry.index = static_cast<std::int32_t>(i);
                repaired = true;
            }
            if (repaired) continue;
        }
        // An entry with no match is kept as saved and logged as a failed repair.
        engine.LogMessage(1, ENGINE_MESSAGE::LOAD_REPAIR_FAILED, {entry.file, entry.index});
    }
    // The repaired copy replaces the engine's stack.
    engine.SetCallStack(std::move(stack));
}

void CSaveData::ReplayMessageLayers(const CSlotData& slot) {
    CCorvane& engine = m_engine;
    CMessageLayers& layers = *m_layers;
    const CMessageTagLog::CState& log = slot.messageLog;
    // Layered mode is switched on for the saved layers before any page is replayed into them.
    for (const std::string& name : slot.layeredMessageLayers) {
        layers.Switch(name, CLayers::LAYERED_ON);
    }
    for (const auto& [name, stack] : log.pageFonts) {
        // Each layer's font stack is restored whole; a non-empty one also sets that layer's
        // current property to its top entry.
        engine.FontStacks().Stack(name) = stack;
        if (stack.empty()) continue;
        layers.Switch(name, CLayers::LAYERED_KEEP);
        layers.Current().Property() = stack.back();
    }
    // Committed prohibit tags, then committed indent tags, replay before any page, each in its own
    // layer.
    for (const CMessageTagLog::CBlockMap* committed :
         {&log.committedProhibit, &log.committedIndent}) {
        for (const auto& [name, tag] : *committed) {
            layers.Switch(name, CLayers::LAYERED_KEEP);
            engine.Execute(tag, true);
        }
    }
    for (const auto& [name, page] : log.pages) {
        layers.Switch(name, CLayers::LAYERED_KEEP);
        // scein and sceout are not executed; the last of them in a page decides, so sceout
        // followed by scein leaves the page shown.
        bool sceneOut = false;
        for (const CScriptBlock& tag : page) {
            if (tag.GetName() == "scein") {
                sceneOut = false;
            } else if (tag.GetName() == "sceout") {
                sceneOut = true;
            } else {
                engine.Execute(tag, true);
            }
        }
        // A page whose scene went out stays hidden; any other plays its show list. A layer
        // without lists gets no entry made for it, so that the next save is this one.
        const auto found = layers.AllTweenLists().find(name);
        const CLayers::CTweenLists lists =
            found == layers.AllTweenLists().end() ? CLayers::CTweenLists{} : found->second;
        if (sceneOut) {
            layers.Current().PlayTweens(lists[CLayers::LIST_HIDE], false);
            layers.Current().FinishInTweens();
        } else {
            layers.Current().PlayTweens(lists[CLayers::LIST_SHOW], false);
        }
    }
    // Each replay step switched layers, so the layer current at the save is switched back and its
    // name stored in the system variable.
    layers.Switch(slot.currentMessageLayer, CLayers::LAYERED_KEEP);
    engine.Variables().SetString(sysvar::CURRENT_MESSAGE_LAYER, slot.currentMessageLayer);
}

void CSaveData::ReplayLayers(const CSlotData& slot) {
    // Every layer exists before any property, tween, edit or event tag reaches it.
    const auto creates = [](const CScriptBlock& tag) {
        return tag.GetName() == "lyc" || tag.GetName() == "anime";
    };
    // The log is read twice: first every id's creating tags, then the rest, each pass in log
    // order. Ids A [lyc, prop] and B [anime, tween] replay lyc, anime, prop, tween.
    for (const bool creating : {true, false}) {
        for (const auto& [id, tags] : slot.layerLog) {
            for (const CScriptBlock& tag : tags) {
                if (creates(tag) == creating) m_engine.Execute(tag, true);
            }
        }
    }
}

}  // namespace corvane
