/*
 * Runs the script interpreter: a caret (file, block index, queued blocks, status and waits) walks
 * the blocks of loaded scripts, and Execute hands each block to a registered tag or else calls it
 * as a macro. Step is the per-frame entry: it runs deferred calls, advances display, sound and
 * video, then dispatches on the caret's status, running blocks while Running and checking input
 * and waits otherwise, repeating only while a branch answers LOOP_CONTINUE. Call, macros and
 * handlers push caret copies onto m_callStack and Return pops them; call entries own a local
 * variable scope, handler entries do not. Status changes go through SetStatus, which saves and
 * fires handlers, and Resume swaps status with previousStatus and drains handlers queued
 * meanwhile.
 */
#include "engine/Corvane.h"

#include <algorithm>
#include <limits>
#include <new>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "script/ScriptLoader.h"
#include "shell/DynamicVariables.h"
#include "variables/HostInfo.h"
#include "variables/VarTag.h"
#include "variables/VariableLimits.h"

namespace corvane {
namespace {

// A name that starts with this character is internal: such tags are left out of the trace log and
// such parameters out of traced parameter lists.
constexpr char INTERNAL_PREFIX = '\v';
constexpr int VK_F5 = 0x74;
// LoadScript appends this when a name is not loaded as given, so "main" also matches a loaded
// "main.iet".
constexpr const char* SCRIPT_EXTENSION = ".iet";
// m_macroFiles starts as, and is reset to, this one file; RunMacro looks in each listed file for a
// label named like the tag.
constexpr const char* DEFAULT_MACRO_FILE = "macro.iet";
// CheckRightClick jumps to this label in the right-click script when the player leaves it.
constexpr const char* LEAVE_LABEL = "leave";

bool IsInternal(std::string_view name) {
    return !name.empty() && name[0] == INTERNAL_PREFIX;
}

// Only blocks with a '$' value are copied and expanded by Execute; all others run as they are,
// without a copy.
bool NeedsExpansion(const CScriptBlock& block) {
    for (const auto& [key, value] : block.GetParams()) {
        if (!value.empty() && value[0] == '$') return true;
    }
    return false;
}

// Millisecond times wrap at 2^32: compare by signed difference.
bool IsEarlier(std::uint32_t time, std::uint32_t now) {
    // Example: time 0xFFFFFFF0 and now 0x10 differ by 0x20, which is positive, so the time counts
    // as earlier despite the wrap; equal times are not earlier, so a wait ends only after its
    // deadline millisecond.
    return static_cast<std::int32_t>(now - time) > 0;
}

// Only the listed values pass; Deserialize turns any other number from a save into Running instead
// of casting it into the enum.
bool IsKnownStatus(std::int32_t value) {
    return (value >= CCorvane::Running && value <= CCorvane::Dialog) || value == 10 ||
           value == 11 || value == CCorvane::Loaded || value == CCorvane::Ended;
}

// Lowercases ASCII letters only; every other byte, multi-byte characters included, is kept as it
// is, so Boot accepts "UTF-8" in any letter case.
std::string ToLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Read marks outside a file's blocks come from a damaged global file or an older script.
void DropMarksOutside(std::set<std::int32_t>& marks, std::size_t blockCount) {
    // Marks are int32 block indices, so the block count is clamped before the cast. Example: 10
    // blocks erases marks 10 and up, then every negative mark, keeping 0 to 9.
    const auto count = static_cast<std::int32_t>(
        std::min<std::size_t>(blockCount, std::numeric_limits<std::int32_t>::max()));
    marks.erase(marks.lower_bound(count), marks.end());
    marks.erase(marks.begin(), marks.lower_bound(0));
}

}  // namespace

// Reads an optional sign and the leading decimal digits and ignores the rest; no digits gives 0.
// The 64-bit sum is capped at 2^31 per digit, so "99999999999" gives INT32_MAX, "-2147483648"
// gives INT32_MIN and "12ab" gives 12.
std::int32_t LeadingInt(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'),
                                       std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1);
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// --- CCaret ------------------------------------------------------------------------------------

void CCorvane::CCaret::ClearWaits() {
    // waitChannel and waitLayerName are left as they are; CheckWaits reads them only while their
    // flag is set.
    hasWaitUntil = false;
    waitUntil = 0;
    waitText = false;
    waitText2 = false;
    waitSound = false;
    waitLayer = false;
}

void CCorvane::CCaret::Serialize(CSerializer& serializer) const {
    // A caret in a timed or text wait is saved as Running with its status as the previous one, and
    // field 5 is never written, so no deadline is saved. A caret in Transition or a status from
    // Hidden up to 10 saves its previous status twice: Hidden over ClickWait is saved as
    // ClickWait, ClickWait.
    STATUS first = status;
    STATUS second = previousStatus;
    if (hasWaitUntil || waitText || waitText2) {
        first = Running;
        second = status;
    } else if (status == Transition || (status >= Hidden && status <= 10)) {
        first = previousStatus;
    }
    serializer.Write(1, static_cast<std::int32_t>(first));
    serializer.Write(2, static_cast<std::int32_t>(second));
    serializer.Write(3, file);
    serializer.Write(4, index);
    serializer.Write(6, pending);
    serializer.Write(7, noGlyph);
    serializer.Write(8, blockCopy);
    // Call entries omit field 9; Deserialize reads an absent or unknown kind as KIND_CALL.
    if (kind != KIND_CALL) serializer.Write(9, static_cast<std::int32_t>(kind));
}

void CCorvane::CCaret::Deserialize(CSerializer& serializer) {
    std::int32_t first = Running;
    std::int32_t second = Running;
    serializer.Read(1, first);
    serializer.Read(2, second);
    status = IsKnownStatus(first) ? static_cast<STATUS>(first) : Running;
    previousStatus = IsKnownStatus(second) ? static_cast<STATUS>(second) : Running;
    serializer.Read(3, file);
    serializer.Read(4, index);
    // All waits are cleared before field 5 is read, so a loaded caret can wait only on a saved
    // deadline, never on text, sound or a layer.
    ClearWaits();
    if (serializer.Has(5)) {
        serializer.Read(5, waitUntil);
        hasWaitUntil = true;
    }
    serializer.Read(6, pending);
    serializer.Read(7, noGlyph);
    serializer.Read(8, blockCopy);
    std::int32_t savedKind = KIND_CALL;
    serializer.Read(9, savedKind);
    // Any saved kind other than KIND_HANDLER becomes KIND_CALL, so only the two kinds Return knows
    // can come back.
    kind = savedKind == KIND_HANDLER ? KIND_HANDLER : KIND_CALL;
}

// --- Construction and boot --------------------------------------------------------------------

CCorvane::CCorvane(CInput& input, IClock& clock)
    : m_input(input),
      m_clock(clock),
      m_keyConfig(input),
      m_variables(std::make_shared<CCorvaneVariables>()),
      m_random(static_cast<std::uint32_t>(WallClockSeconds())) {
    m_keyConfig.BindDefaults();
    // String literals in expressions are written between apostrophes, and only those.
    m_variables->AddQuoteCharacter('\'');
    // Uses the default charset here; Boot reads the configured one and sends it again.
    m_messages.SetCharset(m_charset);
    m_macroFiles = {DEFAULT_MACRO_FILE};
    // Each Register call fills m_registry, where Execute looks tags up by name before trying them
    // as macros.
    RegisterFlowTags(*this);
    RegisterMacroTags(*this);
    RegisterInputTags(*this);
    RegisterPlayModeTags(*this);
    RegisterSystemTags(*this);
    RegisterFontTags(*this);
    RegisterVarTags(*this);
}

CCorvane::~CCorvane() {
    // The lines of the last frame go first; then the debugger learns that the game is gone from
    // this text with its terminating NUL.
    SendCollectedLog();
    if (m_services.debugServer->HasChannel()) m_services.debugServer->Send(std::string("EXIT", 5));
}

void CCorvane::SendCollectedLog() {
    // Nothing is taken from the log unless it collects (mode 2) and a debugger channel is open.
    if (m_log.Mode() != 2 || !m_services.debugServer->HasChannel()) return;
    std::string text = m_log.TakeCollected();
    if (text.empty()) return;
    // The batch is sent with a terminating NUL, like the exit notice in the destructor.
    text.push_back('\0');
    m_services.debugServer->Send(text);
}

bool CCorvane::Boot() {
    const CDynamicVariables& settings = CDynamicVariables::Instance();
    std::string bootName = settings.GetString("ini.Boot");
    // Any setting other than "utf-8", in any case, means Shift_JIS; EUC-JP is never chosen here.
    m_charset = ToLower(settings.GetString("ini.Charset")) == "utf-8" ? CHARSET_UTF8 : CHARSET_SJIS;
    m_variables->SetEncoding(m_charset);
    m_messages.SetCharset(m_charset);
    m_log.Configure(settings.GetInt("ini.DebugMode"), settings.GetInt("ini.DebugLevel"), m_charset);
    // Runs after m_charset is set, because ResetState resets the font stacks with it.
    Reinitialize();
    const int port = settings.GetInt("ini.DebugServer");
    // Only ports 1024 to 49151 open the debug server; any other value, 0 included, leaves it
    // closed.
    if (port >= 1024 && port <= 49151) m_services.debugServer->Open(port);
    // LoadScript returns true on failure and Boot passes that on; on success bootName holds the
    // name the script is stored under.
    if (LoadScript(bootName)) return true;
    // The position takes the name the loader completed ("main" stored as "main.iet").
    m_caret.file = bootName;
    return false;
}

void CCorvane::Reinitialize() {
    // State first, then system variables, then sound volumes synced from those fresh variables,
    // then the save service's run tables.
    ResetState(CDynamicVariables::Instance().GetString("ini.Boot"));
    ResetSystemVariables(*m_variables, *this);
    m_services.sound->SyncVolumes(*m_variables);
    m_services.save->ClearRunTables();
}

void CCorvane::ResetState(const std::string& bootName) {
    // The message layers give the current layer its font stack, so the stacks are reset first.
    m_fontStacks.Reset(m_charset);
    m_services.messages->Reset();
    // skipUnread is the one play-mode setting kept across a reset; every other setting goes back
    // to its default.
    const bool skipUnread = m_settings.skipUnread;
    m_settings = CPlayModeSettings{};
    m_settings.skipUnread = skipUnread;
    m_automode = false;
    m_skipAllowed = true;
    m_commandSkip = false;
    m_controlSkip = false;
    m_deferred.clear();
    m_macroFiles = {DEFAULT_MACRO_FILE};
    m_alreadyReadState = false;
    m_caret = CCaret{};
    m_caret.file = bootName;
    m_callStack.clear();
    while (m_variables->InnermostLocalScope() != nullptr) m_variables->PopLocalScope();
    SyncDepth();
    m_handlerQueue.clear();
    m_inRightClick = false;
    m_rightClickNesting = 0;
    m_forceRightClick = m_forceHide = m_forceBacklog = false;
    m_clickMark = m_rolloverMark = false;
    m_services.backlog->Reset();
    // Every global event handler becomes an empty record, which RunHandler ignores.
    m_globalHandlers.fill(CScriptBlock{});
    m_keyHandlers.clear();
    m_services.sound->Reset();
    m_services.video->Stop();
    m_luaEnterFrame.clear();
    m_luaClickWaitIn.clear();
    m_luaClickWaitOut.clear();
    m_luaOnSave.clear();
    m_luaOnLoad.clear();
    m_services.debugServer->Reset();
    m_ime.reset();
    m_textField.reset();
    m_openTextInput = CScriptBlock{};
    m_services.display->Reset();
}

void CCorvane::Layout(const CScreenLayout& layout, int clientWidth, int clientHeight) {
    m_services.display->Layout(layout, clientWidth, clientHeight);
    // Stored before PlaceTextField, which scales by it. Example: rect left 100, scale 1.5, offsetX
    // 20 gives left 170 in client pixels.
    m_layout = layout;
    PlaceTextField("");
}

bool CCorvane::PlaceTextField(const std::string& text) {
    // True when no text field is open; otherwise the field is created again at the scaled rect and
    // Create's result is passed on.
    if (!m_textField) return true;
    const CRect& r = m_textFieldRect;
    const float s = m_layout.scale;
    return m_textField->Create(static_cast<int>(float(r.GetLeft()) * s + m_layout.offsetX),
                               static_cast<int>(float(r.GetTop()) * s + m_layout.offsetY),
                               static_cast<int>(float(r.GetWidth()) * s),
                               static_cast<int>(float(r.GetHeight()) * s), text);
}

void CCorvane::FinishTextInput() {
    // Released at the start of the next Step, which runs m_deferred first, rather than inside this
    // call.
    Defer([this] { m_ime.reset(); });
    Defer([this] { m_textField.reset(); });
    m_openTextInput = CScriptBlock{};
    // Resume puts back the status held before the text input and runs handlers queued in the
    // meantime.
    Resume();
}

void CCorvane::ReadPersistentVariables(CCorvaneVariables& store) {
    m_services.save->ReadSaveFiles(store);
    // After the save files are read, marks past the end of each loaded script are dropped; marks
    // of scripts not yet loaded are trimmed later by LoadScript.
    for (auto& [file, marks] : m_readSets) {
        if (const CScript* script = FindScript(file))
            DropMarksOutside(marks, script->blocks.size());
    }
}

void CCorvane::PublishSystemConstants(CCorvaneVariables& store) {
    m_services.window->PublishSystemConstants(store, m_charset);
}

std::string CCorvane::VariableDump() const {
    std::string dump;
    // One "name, tab, value, newline" line per variable; non-UTF-8 games get the dump converted,
    // with "?" for each character that does not convert.
    for (const auto& [name, cell] : m_variables->Entries()) {
        dump += name;
        dump += '\t';
        dump += cell.GetString();
        dump += '\n';
    }
    return m_charset == CHARSET_UTF8
               ? dump
               : ConvertTextLossy(dump, EncodingOfCharset(m_charset), ENCODING::UTF8, "?");
}

// --- Scripts ------------------------------------------------------------------------------------

std::vector<std::string> CCorvane::RegisteredTags() const {
    std::vector<std::string> names;
    names.reserve(m_registry.size());
    for (const auto& entry : m_registry) names.push_back(entry.first);
    // Sorted so the list comes out in name order whatever the registry's own order is.
    std::sort(names.begin(), names.end());
    return names;
}

const CCorvane::CScript* CCorvane::FindScript(const std::string& name) const {
    const auto it = m_scripts.find(name);
    // The pointer stays valid only while m_scripts keeps the entry; ReloadScripts clears the map.
    return it == m_scripts.end() ? nullptr : &it->second;
}

bool CCorvane::LoadScript(std::string& name) {
    // True means failure. A name is matched among loaded scripts as given, then with the
    // extension; only then is the file loaded, and on success `name` becomes the stored name.
    if (name.empty()) return true;
    if (m_scripts.count(name) != 0) return false;
    const std::string completed = name + SCRIPT_EXTENSION;
    if (m_scripts.count(completed) != 0) {
        name = completed;
        return false;
    }
    std::string loaded = name;
    CParsedScript parsed;
    std::vector<std::string> messages;
    const bool failed = LoadScriptFile(loaded, m_charset, m_services.lua.get(), parsed, messages);
    // Loader messages are logged at level 1 whether or not the load failed.
    for (const std::string& message : messages) m_log.Write(1, message);
    if (failed) return true;
    CScript& script = m_scripts[loaded];
    script.blocks = std::move(parsed.blocks);
    script.labels = std::move(parsed.labels);
    const auto marks = m_readSets.find(loaded);
    // Read marks restored before this script was loaded are trimmed to its block count now.
    if (marks != m_readSets.end()) DropMarksOutside(marks->second, script.blocks.size());
    name = std::move(loaded);
    return false;
}

void CCorvane::ReloadScripts() {
    // Only the files on the call stack and at the caret are loaded again, each entry's name
    // updated to the stored one; any other file loads again at its next Jump or Call.
    m_scripts.clear();
    for (CCaret& entry : m_callStack) {
        if (!entry.file.empty()) LoadScript(entry.file);
    }
    if (!m_caret.file.empty()) LoadScript(m_caret.file);
    m_services.window->ShowMessage(CEngineMessages::Utf8(ENGINE_MESSAGE::RELOAD_CAPTION),
                                   CEngineMessages::Utf8(ENGINE_MESSAGE::RELOAD_DONE));
}

// --- Positions ----------------------------------------------------------------------------------

bool CCorvane::Jump(const std::string& fileName, const std::string& label) {
    // An empty file name means the caret's current file.
    std::string file = fileName.empty() ? m_caret.file : fileName;
    if (LoadScript(file)) return true;
    std::int32_t index = 0;
    if (!label.empty()) {
        // at() finds the file, since LoadScript has just succeeded for this name.
        const CScript& script = m_scripts.at(file);
        auto it = script.labels.find(label);
        // Authors also name a target as it is written in the script, "*name".
        if (it == script.labels.end() && label[0] == '*') it = script.labels.find(label.substr(1));
        if (it == script.labels.end()) return true;
        // Without a label the target is the file's first block.
        index = it->second;
    }
    // The caret changes only after file and label are found; a failed jump leaves it as it was.
    m_caret.file = std::move(file);
    m_caret.index = index;
    m_caret.pending.clear();
    m_caret.kind = CCaret::KIND_CALL;
    // A caret that is not Running goes through SetStatus and its hooks; a running one only drops
    // its waits and the glyph.
    if (m_caret.status != Running) {
        SetStatus(Running);
    } else {
        m_caret.ClearWaits();
        m_services.messages->HideGlyph();
    }
    return false;
}

bool CCorvane::Call(const std::string& file, const std::string& label) {
    // Pushes a copy of the caret as a call entry and pops it again if the jump fails, so a failed
    // Call leaves the stack unchanged. On success a local scope is pushed, and inside right-click
    // mode the nesting count rises so leaving it returns the right number of times.
    if (IsCallStackFull()) return true;
    m_callStack.push_back(m_caret);
    m_callStack.back().kind = CCaret::KIND_CALL;
    if (Jump(file, label)) {
        m_callStack.pop_back();
        return true;
    }
    if (m_inRightClick) ++m_rightClickNesting;
    m_variables->PushLocalScope();
    SyncDepth();
    return false;
}

bool CCorvane::Return() {
    // True only on an empty stack, which RunBlocks takes as the end of the game.
    if (m_callStack.empty()) return true;
    const bool handlerEntry = m_callStack.back().kind == CCaret::KIND_HANDLER;
    m_caret = std::move(m_callStack.back());
    m_callStack.pop_back();
    m_caret.kind = CCaret::KIND_CALL;
    // Handler entries own no scope and end no right-click call. For call entries in right-click
    // mode, nested calls count down first; the return at nesting 0 leaves the mode and saves
    // global data.
    if (!handlerEntry) {
        if (m_inRightClick) {
            if (m_rightClickNesting > 0) {
                --m_rightClickNesting;
            } else {
                m_inRightClick = false;
                m_services.save->SaveGlobal(false);
            }
        }
        m_variables->PopLocalScope();
    }
    SyncDepth();
    return false;
}

bool CCorvane::RunHandler(const CScriptBlock& record) {
    // A record with no name is an empty handler slot: true, nothing runs.
    if (record.GetName().empty()) return true;
    const bool hasHandler = record.HasParam("handler");
    if (record.HasParam("file") || record.HasParam("label")) {
        // "call" present with any value but "0" calls; otherwise the position jumps, leaving the
        // call stack as it is.
        const bool call = record.HasParam("call") && record.GetParam("call") != "0";
        const std::string& file = record.GetParam("file");
        const std::string& label = record.GetParam("label");
        if (call ? Call(file, label) : Jump(file, label)) return true;
    } else if (hasHandler) {
        // The handler's tag runs from an empty position whose end returns here; this entry
        // owns no local scope, so the scope of a macro it interrupts stays intact.
        m_callStack.push_back(m_caret);
        m_callStack.back().kind = CCaret::KIND_HANDLER;
        const STATUS interrupted = m_caret.status;
        // The empty caret has no file, so once its pending handler tag has run, RunBlocks finds no
        // script and Returns to the saved caret.
        m_caret = CCaret{};
        m_caret.previousStatus = interrupted;
        SyncDepth();
    }
    if (hasHandler) {
        ScriptParams params = record.GetParams();
        // The handler tag gets the record's other parameters; the routing keys are removed first.
        for (const char* key : {"file", "label", "call", "handler"}) params.erase(key);
        m_caret.pending.emplace_back(record.GetParam("handler"), std::move(params), 0);
    }
    return false;
}

void CCorvane::DispatchEvent(int kind, bool penetration, const CScriptBlock& record) {
    // Without penetration, kind 0 (click) and kind 1 (rollover) fire at most once per frame; Step
    // resets both marks.
    if (!penetration && (kind == 0 || kind == 1)) {
        bool& mark = kind == 0 ? m_clickMark : m_rolloverMark;
        if (mark) return;
        mark = true;
    }
    // Handlers run at once only in Running and the three wait statuses; in any other status they
    // wait in m_handlerQueue until Resume.
    switch (m_caret.status) {
        case Running:
        case ClickWait:
        case Stopped:
        case Waiting:
            RunHandler(record);
            break;
        default:
            m_handlerQueue.push_back(record);
            break;
    }
}

void CCorvane::SetStatus(STATUS status) {
    // SetStatus does nothing while the caret is Loaded.
    if (m_caret.status == Loaded) return;
    // Any status other than Running re-arms the long-step message, so StepBudgetSpent reports at
    // most once per run of blocks.
    if (status != Running) m_longStepReported = false;
    const STATUS old = m_caret.status;
    m_caret.previousStatus = old;
    m_caret.status = status;
    switch (status) {
        case Running:
            m_caret.ClearWaits();
            m_services.messages->HideGlyph();
            if (old == ClickWait && !m_luaClickWaitOut.empty()) {
                CallLuaEvent(m_luaClickWaitOut, "onClickWaitOut");
            }
            break;
        case ClickWait:
        case Stopped:
            // While skipping, click waits and stops save nothing; autosave happens only in
            // autosave mode 2.
            if (!IsSkipping()) {
                if (m_settings.autosaveMode == 2) m_services.save->SaveAutosave();
                m_services.save->SaveGlobal(false);
            }
            if (status == ClickWait && !m_luaClickWaitIn.empty()) {
                CallLuaEvent(m_luaClickWaitIn, "onClickWaitIn");
            }
            break;
        case Ended:
            m_services.save->SaveGlobal(true);
            break;
        case Hidden:
            RunHandler(CScriptBlock(m_globalHandlers[EVENT_HIDE_IN]));
            break;
        case Backlog:
            RunHandler(CScriptBlock(m_globalHandlers[EVENT_BACKLOG_IN]));
            break;
        default:
            break;
    }
}

void CCorvane::Resume() {
    // Swaps status and previousStatus. Example: ClickWait, then SetStatus(Hidden) gives Hidden
    // over ClickWait; Resume gives ClickWait over Hidden.
    const STATUS from = m_caret.status;
    m_caret.status = m_caret.previousStatus;
    m_caret.previousStatus = from;
    std::deque<CScriptBlock> queue;
    // The queue is swapped out before it runs, so records dispatched while these handlers run land
    // in a fresh queue for a later Resume.
    queue.swap(m_handlerQueue);
    for (const CScriptBlock& record : queue) RunHandler(record);
    // The hide-out and backlog-out handlers run after the queued ones.
    if (from == Hidden) RunHandler(CScriptBlock(m_globalHandlers[EVENT_HIDE_OUT]));
    if (from == Backlog) RunHandler(CScriptBlock(m_globalHandlers[EVENT_BACKLOG_OUT]));
}

void CCorvane::CallLuaEvent(std::string& function, const char* event,
                            const std::map<std::string, std::string>& args) {
    if (function.empty()) return;
    std::string error;
    // A Lua function that fails is logged and cleared through the reference, so that event never
    // calls it again.
    if (m_services.lua->CallFunction(function, args, error)) {
        m_log.Format(1, "[Lua] %s %s: %s", {event, function, error});
        function.clear();
    }
}

// --- Execution ----------------------------------------------------------------------------------

void CCorvane::Execute(const CScriptBlock& raw, bool restoring) {
    const std::string& name = raw.GetName();
    if (name.empty()) return;
    const CScriptBlock* block = &raw;
    CScriptBlock expanded;
    // Only values starting with '$' are expanded; if any expansion hit the string limit, the
    // message is logged and the tag does not run.
    if (NeedsExpansion(raw)) {
        expanded = raw;
        for (auto& [key, value] : expanded.GetParams()) {
            if (!value.empty() && value[0] == '$') value = m_variables->ExpandParameter(value);
        }
        block = &expanded;
        if (m_variables->TakeStringLimitHit()) {
            LogStringLimit(raw);
            return;
        }
    }
    // Traced only when not restoring, not internal, and logging at level 3.
    if (!restoring && !IsInternal(name) && m_log.IsEnabled(3)) LogTrace(raw, *block);
    // The Lua filter sees the expanded block; restoring and blocks with line -1 bypass it. A
    // filter error is logged and the tag still runs; only `drop` skips it.
    if (!restoring && raw.GetLine() != -1 && m_services.lua->HasTagFilter()) {
        bool drop = false;
        std::string error;
        if (m_services.lua->FilterTag(*block, drop, error)) {
            m_log.Format(1, "[Lua] TagFilter %s: %s", {name, error});
        } else if (drop) {
            return;
        }
    }
    // A registered tag gets the restoring flag; an unknown name is tried as a macro, and
    // RunMacro's true means no macro file had it.
    const auto it = m_registry.find(name);
    if (it != m_registry.end()) {
        it->second(*this, *block, restoring);
    } else if (RunMacro(*block)) {
        LogMessage(1, ENGINE_MESSAGE::UNKNOWN_TAG, {m_caret.file, raw.GetLine(), name});
    }
    // String limit hits during the tag's own run are logged after it.
    if (m_variables->TakeStringLimitHit()) LogStringLimit(raw);
}

void CCorvane::LogStringLimit(const CScriptBlock& block) {
    LogMessage(1, ENGINE_MESSAGE::STRING_TOO_LONG,
               {m_caret.file, block.GetLine(), block.GetName(),
                static_cast<std::int64_t>(MAX_STRING_BYTES)});
}

void CCorvane::LogCallTooDeep(const CScriptBlock& block) {
    LogMessage(1, ENGINE_MESSAGE::CALL_TOO_DEEP,
               {m_caret.file, block.GetLine(), block.GetName(),
                static_cast<std::int64_t>(MAX_CALL_DEPTH)});
}

bool CCorvane::RunMacro(const CScriptBlock& block) {
    // Past the nesting bound no macro can run: one message, and the script goes on.
    if (IsCallStackFull()) {
        LogCallTooDeep(block);
        return false;
    }
    const std::vector<std::string> files = m_macroFiles;
    // The first listed file that loads and has a label named like the tag wins; failing files are
    // skipped. Each parameter becomes a string variable in the scope Call just pushed.
    for (const std::string& file : files) {
        if (Call(file, block.GetName())) continue;
        CCorvaneVariables* scope = m_variables->InnermostLocalScope();
        for (const auto& [key, value] : block.GetParams()) scope->SetString(key, value);
        return false;
    }
    return true;
}

// Writes key="value" per parameter, with the expanded value in brackets after a '$' value:
// n="$a"("5"). Parameters listed in m_secretParameters for this tag show as *** instead.
void CCorvane::LogTrace(const CScriptBlock& raw, const CScriptBlock& expanded) {
    std::string params;
    for (const auto& [key, value] : raw.GetParams()) {
        if (IsInternal(key)) continue;
        params += ' ';
        params += key;
        if (m_secretParameters.count({raw.GetName(), key}) != 0) {
            params += "=\"***\"";
            continue;
        }
        params += "=\"";
        params += value;
        params += '"';
        if (!value.empty() && value[0] == '$') {
            params += '(';
            params += expanded.GetParam(key);
            params += ')';
        }
    }
    // Blocks with no line number above zero are logged without file and line.
    if (raw.GetLine() < 1) {
        m_log.Format(3, "%s%s", {raw.GetName(), params});
    } else {
        m_log.Format(3, "%s(%d): %s%s", {m_caret.file, raw.GetLine(), raw.GetName(), params});
    }
}

// --- Play modes ---------------------------------------------------------------------------------

void CCorvane::SetAutomode(bool on, bool force) {
    // Turning automode on needs automodeAllowed unless forced; turning off always works. A request
    // for the current state returns early, so the in and out handlers fire only on a change.
    if (on && !force && !m_settings.automodeAllowed) return;
    if (on == m_automode) return;
    m_automode = on;
    m_services.messages->ShowAutomodeIndicator(on);
    m_variables->SetInt(sysvar::STATUS_AUTOMODE, on ? 1 : 0);
    // Leaving automode drops a click wait's auto-advance deadline, so it waits for the player
    // again.
    if (!on && m_caret.status == ClickWait) m_caret.hasWaitUntil = false;
    RunHandler(CScriptBlock(m_globalHandlers[on ? EVENT_AUTOMODE_IN : EVENT_AUTOMODE_OUT]));
}

void CCorvane::SetAutomodeAllowed(bool allowed) {
    // Switched off before the flag falls, so the out handler still runs.
    if (!allowed) SetAutomode(false, false);
    m_settings.automodeAllowed = allowed;
}

void CCorvane::SetCommandSkip(bool on, bool force) {
    SwitchSkip(m_commandSkip, on, force, sysvar::STATUS_COMMAND_SKIP, EVENT_COMMAND_SKIP_IN);
}

void CCorvane::SetControlSkip(bool on, bool force) {
    SwitchSkip(m_controlSkip, on, force, sysvar::STATUS_CONTROL_SKIP, EVENT_CONTROL_SKIP_IN);
}

void CCorvane::SwitchSkip(bool& active, bool on, bool force, std::string_view statusVariable,
                          GLOBAL_EVENT inEvent) {
    // Same rule as automode: turning on needs m_skipAllowed unless forced, and only a change runs
    // the handler.
    if (on && !force && !m_skipAllowed) return;
    if (on == active) return;
    active = on;
    m_variables->SetInt(statusVariable, on ? 1 : 0);
    // Each "out" record directly follows its "in" record.
    RunHandler(CScriptBlock(m_globalHandlers[on ? inEvent : inEvent + 1]));
}

void CCorvane::SetSkipAllowed(bool allowed) {
    if (!allowed) {
        SetCommandSkip(false, false);
        SetControlSkip(false, false);
    }
    m_skipAllowed = allowed;
}

CCorvane::CModeState CCorvane::ModeState() const {
    // A snapshot of the play-mode flags that RestoreModeState writes back field by field.
    return {m_automode,    m_skipAllowed,  m_commandSkip,
            m_controlSkip, m_inRightClick, m_rightClickNesting};
}

void CCorvane::RestoreModeState(const CModeState& state) {
    m_automode = state.automode;
    m_skipAllowed = state.skipAllowed;
    m_commandSkip = state.commandSkip;
    m_controlSkip = state.controlSkip;
    m_inRightClick = state.inRightClick;
    m_rightClickNesting = state.rightClickNesting;
}

void CCorvane::TrackRead(const std::string& file, std::int32_t index) {
    // A new mark stops command skip unless unread text may be skipped, marks global data dirty and
    // clears the already-read variable; a mark seen before sets it. The system variable is written
    // only when the state flips.
    if (m_readSets[file].insert(index).second) {
        if (!m_settings.skipUnread) SetCommandSkip(false, false);
        m_variables->SetGlobalDirty(true);
        if (m_alreadyReadState) {
            m_variables->SetInt(sysvar::STATUS_ALREADY_READ, 0);
            m_alreadyReadState = false;
        }
    } else if (!m_alreadyReadState) {
        m_variables->SetInt(sysvar::STATUS_ALREADY_READ, 1);
        m_alreadyReadState = true;
    }
}

// --- The frame step -----------------------------------------------------------------------------

void CCorvane::Step(std::uint32_t nowMs) {
    m_now = nowMs;
    m_stepStart = m_stepTimer->NowMs();
    // Deferred calls are swapped out first, so calls deferred while they run wait for the next
    // frame.
    std::vector<std::function<void()>> deferred;
    deferred.swap(m_deferred);
    for (auto& call : deferred) call();
    // The display is not prepared during a transition.
    if (m_caret.status != Transition) m_services.display->Prepare();
    m_services.sound->AdvanceFades();
    m_services.video->Advance();

    SendCollectedLog();
    m_services.debugServer->Serve();

    m_clickMark = m_rolloverMark = false;
    m_services.sound->SyncVolumes(*m_variables);
    if (!m_luaEnterFrame.empty()) CallLuaEvent(m_luaEnterFrame, "onEnterFrame");
    // A mode key used this frame ends the frame without running the script.
    if (m_caret.status == Ended || HandleModeKeys()) return;

    // LOOP_CONTINUE dispatches on the new status in the same frame: a wait that ends sets Running
    // and RunBlocks goes on at once; any other answer ends the frame.
    for (;;) {
        LOOP next = LOOP_DONE;
        switch (m_caret.status) {
            case Running:
                next = RunBlocks();
                break;
            case Transition:
                // A transition ends on the advance role or while skipping, and CLICK_SKIP records
                // that it was cut short.
                if (Roles(CKeyConfig::ROLE_ADVANCE) || IsSkipping()) {
                    m_services.display->FinishTransition();
                    Resume();
                    m_variables->SetInt(sysvar::CLICK_SKIP, 1);
                }
                break;
            case Hidden:
                if (Roles(CKeyConfig::ROLE_ANY_KEY)) {
                    Resume();
                    ShowScene(m_settings.hideLayers);
                }
                break;
            case Backlog:
                // Backlog closes on the close role, or when a back or forward scroll reports true.
                if (Roles(CKeyConfig::ROLE_BACKLOG_CLOSE) ||
                    (Roles(CKeyConfig::ROLE_BACKLOG_BACK) && m_services.backlog->Scroll(true)) ||
                    (Roles(CKeyConfig::ROLE_BACKLOG_FORWARD) &&
                     m_services.backlog->Scroll(false))) {
                    CloseBacklog();
                }
                break;
            case Video: {
                IVideo& video = *m_services.video;
                // An ended video resumes; skip mode 1 stops it on advance or skip, mode 2 on the
                // right-click role; any other mode plays to its end.
                if (video.IsEnded()) {
                    Resume();
                } else if ((video.SkipMode() == 1 &&
                            (Roles(CKeyConfig::ROLE_ADVANCE) || IsSkipping())) ||
                           (video.SkipMode() == 2 && Roles(CKeyConfig::ROLE_RCLICK))) {
                    video.Stop();
                    Resume();
                    m_variables->SetInt(sysvar::CLICK_SKIP, 1);
                }
                break;
            }
            case Http:
                // A non-zero HTTP_CANCEL cancels the request; otherwise the caret resumes once
                // Poll reports true.
                if (m_variables->GetInt(sysvar::HTTP_CANCEL) != 0) {
                    m_services.http->Cancel();
                    Resume();
                } else if (m_services.http->Poll()) {
                    Resume();
                }
                break;
            case ClickWait:
            case Stopped:
            case Waiting:
                next = CheckWaits();
                break;
            case Ended:
                next = LOOP_END_STEP;
                break;
            default:  // Dialog, the Lua-only values and Loaded wait for someone else
                break;
        }
        if (next != LOOP_CONTINUE) return;
    }
}

bool CCorvane::HandleModeKeys() {
    if (m_automode) {
        // automodeClickStops picks the role that lets any key end automode.
        const int role = m_settings.automodeClickStops ? CKeyConfig::ROLE_AUTO_OFF_BY_ANY_KEY
                                                       : CKeyConfig::ROLE_AUTO_OFF;
        if (Roles(role)) {
            SetAutomode(false, false);
            return true;
        }
    }
    if (m_commandSkip && Roles(CKeyConfig::ROLE_SKIP_OFF)) {
        SetCommandSkip(false, false);
        return true;
    }
    // Control skip follows the held key every frame, and its change does not end the frame.
    const bool held = m_keyConfig.IsDown(CKeyConfig::ROLE_SKIP_HOLD);
    if (held != m_controlSkip) SetControlSkip(held, false);
    return false;
}

bool CCorvane::StepBudgetSpent(std::int32_t line) {
    // Unsigned subtraction keeps the elapsed time right across a timer wrap.
    const std::uint32_t elapsed = m_stepTimer->NowMs() - m_stepStart;
    if (elapsed < STEP_BUDGET_MS) return false;
    if (!m_longStepReported) {
        m_longStepReported = true;
        LogMessage(1, ENGINE_MESSAGE::STEP_TOO_LONG,
                   {m_caret.file, line, static_cast<std::int64_t>(STEP_BUDGET_MS)});
    }
    return true;
}

void CCorvane::ExecuteInStep(const CScriptBlock& block) {
    // Only allocation failure is caught; other exceptions pass on.
    try {
        Execute(block, false);
    } catch (const std::bad_alloc&) {
        // The last resort behind the bounds: the tag ends, the game goes on.
        LogMessage(1, ENGINE_MESSAGE::OUT_OF_MEMORY,
                   {m_caret.file, block.GetLine(), block.GetName()});
    }
}

CCorvane::LOOP CCorvane::RunBlocks() {
    std::uint64_t executed = 0;
    std::int32_t line = 0;  // of the block that ran last
    while (m_caret.status == Running) {
        // A cap of 0 means no cap. Example: cap 1000 lets 1000 blocks run; the 1001st ends the
        // game instead.
        if (m_blockCap != 0 && ++executed > m_blockCap) {
            m_log.Format(0, "%s: more than %d blocks ran in one frame; the run is stopped.",
                         {m_caret.file, static_cast<std::int64_t>(m_blockCap)});
            SetStatus(Ended);
            return LOOP_END_STEP;
        }
        // Pending blocks, such as a handler's tag, run before the next block of the file.
        if (!m_caret.pending.empty()) {
            const CScriptBlock block = std::move(m_caret.pending.front());
            m_caret.pending.pop_front();
            line = block.GetLine();
            ExecuteInStep(block);
        } else {
            const CScript* script = FindScript(m_caret.file);
            const std::int32_t index = m_caret.index;
            // An index from a save, Lua or an internal block may be anything: outside the
            // file it counts as the file's end.
            if (script == nullptr || index < 0 ||
                static_cast<std::size_t>(index) >= script->blocks.size()) {
                // Past the file's end the caret returns to its caller; with an empty stack the
                // game ends.
                if (Return()) {
                    SetStatus(Ended);
                    return LOOP_END_STEP;
                }
                continue;
            }
            // Held while it runs: a reload may drop the script under it.
            const std::shared_ptr<CScriptBlock> block = script->blocks[index];
            // The "alreadyread" tag never marks itself read; the mark is the index of the block
            // about to run.
            if (m_settings.alreadyReadTracking && block->GetName() != "alreadyread") {
                TrackRead(m_caret.file, index);
            }
            // Advanced before the block runs, so a tag that jumps sets the index itself and is not
            // overwritten.
            ++m_caret.index;
            line = block->GetLine();
            ExecuteInStep(*block);
        }
        if (m_caret.status == Ended) return LOOP_END_STEP;
        // The tag changed the status; Step's dispatch does not repeat for it this frame.
        if (m_caret.status != Running) return LOOP_DONE;
        // Still running: the script goes on from here at the next frame.
        if (StepBudgetSpent(line)) return LOOP_DONE;
    }
    // Reached when a Return restores a caret whose status is not Running; Step then dispatches on
    // that status in this frame.
    return LOOP_CONTINUE;
}

CCorvane::LOOP CCorvane::CheckWaits() {
    const STATUS status = m_caret.status;
    // Waiting ignores player input and checks only its deadline and wait conditions.
    if (status != Waiting) {
        for (const auto& [key, record] : m_keyHandlers) {
            // The first pressed key whose handler runs ends the frame; RunHandler returns false on
            // success.
            if (m_input.IsDownEdge(key) && !RunHandler(CScriptBlock(record))) return LOOP_END_STEP;
        }
        // A direction change is published once; a handler that runs continues the loop, an empty
        // one falls through to the other checks.
        if (m_screenDirection != m_publishedDirection) {
            m_variables->SetInt(sysvar::STATUS_SCREEN_DIRECTION, m_screenDirection);
            m_variables->SetInt(sysvar::STATUS_SCREEN_DIRECTION_PREVIOUS, m_publishedDirection);
            m_publishedDirection = m_screenDirection;
            if (!RunHandler(CScriptBlock(m_globalHandlers[EVENT_DIRECTION_CHANGE]))) {
                return LOOP_CONTINUE;
            }
        }
        const LOOP rightClick = CheckRightClick();
        if (rightClick != LOOP_NO_ACTION) return rightClick;
        // Neither hiding nor the backlog opens while the right-click script runs.
        if (!m_inRightClick && m_settings.hideEnabled &&
            (Roles(CKeyConfig::ROLE_HIDE) || m_forceHide)) {
            m_forceHide = false;
            SetStatus(Hidden);
            HideScene(m_settings.hideLayers);
            return LOOP_DONE;
        }
        if (!m_inRightClick && m_settings.backlogEnabled &&
            (Roles(CKeyConfig::ROLE_BACKLOG_OPEN) || m_forceBacklog)) {
            m_forceBacklog = false;
            OpenBacklog();
            return LOOP_DONE;
        }
        if (Roles(CKeyConfig::ROLE_AUTO_ON)) {
            SetAutomode(true, false);
            return LOOP_DONE;
        }
        if (Roles(CKeyConfig::ROLE_SKIP_ON)) {
            SetCommandSkip(true, false);
            return LOOP_DONE;
        }
        // The reload key works only while logging is on.
        if (m_log.Mode() != 0 && m_input.IsDownEdge(VK_F5)) ReloadScripts();
    }
    IMessageLayers& messages = *m_services.messages;
    if (status == ClickWait) {
        // Advancing during the text's in-tweens first finishes them and sets CLICK_SKIP; a later
        // advance, once they are done, continues the script.
        if (Roles(CKeyConfig::ROLE_ADVANCE) || IsSkipping()) {
            if (messages.IsInTweenDone()) {
                SetStatus(Running);
                return LOOP_CONTINUE;
            }
            messages.FinishInTweens();
            m_variables->SetInt(sysvar::CLICK_SKIP, 1);
        }
        if (messages.IsInTweenDone()) {
            if (!m_caret.noGlyph) messages.ShowGlyph();
            // The auto-advance deadline is set once per click wait, AUTOMODE_WAIT milliseconds
            // after the glyph shows.
            if (m_automode && !m_caret.hasWaitUntil) {
                m_caret.hasWaitUntil = true;
                m_caret.waitUntil =
                    m_now + static_cast<std::uint32_t>(m_variables->GetInt(sysvar::AUTOMODE_WAIT));
            }
        }
    }
    if (m_caret.hasWaitUntil && IsEarlier(m_caret.waitUntil, m_now)) {
        // In automode the deadline is held while any listed sync channel plays a sound once.
        const bool heldBySound =
            m_automode &&
            std::any_of(
                m_settings.automodeSyncChannels.begin(), m_settings.automodeSyncChannels.end(),
                [this](const std::string& id) { return m_services.sound->IsPlayingOnce(id); });
        if (!heldBySound) {
            SetStatus(Running);
            return LOOP_CONTINUE;
        }
    }
    // Only the first set wait flag is checked, in this order: text in, text out, sound, layer
    // movie.
    bool ends = false;
    if (m_caret.waitText) {
        ends = messages.IsInTweenDone();
    } else if (m_caret.waitText2) {
        ends = messages.IsOutTweenDone();
    } else if (m_caret.waitSound) {
        ends = m_services.sound->IsChannelStopped(m_caret.waitChannel);
    } else if (m_caret.waitLayer) {
        ends = !m_services.display->IsMoviePlaying(m_caret.waitLayerName);
    }
    if (ends) {
        SetStatus(Running);
        return LOOP_CONTINUE;
    }
    return LOOP_DONE;
}

CCorvane::LOOP CCorvane::CheckRightClick() {
    const std::string& script = m_settings.rightClickScript;
    // Leaving returns through the nested calls, then jumps to the leave label in the right-click
    // script; the mode itself ends when that script returns at nesting 0.
    if (m_inRightClick) {
        if (!Roles(CKeyConfig::ROLE_RCLICK_LEAVE) && !m_forceRightClick) return LOOP_NO_ACTION;
        m_forceRightClick = false;
        for (int n = m_rightClickNesting; n > 0; --n) Return();
        // A script without the label would otherwise be asked again and again in this frame.
        return Jump(script, LEAVE_LABEL) ? LOOP_DONE : LOOP_CONTINUE;
    }
    // Opens only when enabled, not already inside that script, and on the role or a forced
    // request.
    if (!m_settings.rightClickEnabled || m_caret.file == script ||
        (!Roles(CKeyConfig::ROLE_RCLICK) && !m_forceRightClick)) {
        return LOOP_NO_ACTION;
    }
    m_forceRightClick = false;
    // A failed Call leaves right-click mode off and ends the frame.
    if (Call(script, "")) return LOOP_DONE;
    m_inRightClick = true;
    m_rightClickNesting = 0;
    return LOOP_CONTINUE;
}

// Hiding and the backlog take the message window's text away and fade `layers` out; leaving
// them brings both back.
void CCorvane::HideScene(const std::set<std::string>& layers) {
    m_services.display->SetDragSuspended(true);
    m_services.display->FadeLayers(layers, false);
    IMessageLayers& messages = *m_services.messages;
    messages.DisableLinks();
    messages.StopInTweens();
    messages.PlayHideTweens();
    messages.HideGlyph();
}

void CCorvane::ShowScene(const std::set<std::string>& layers) {
    m_services.display->SetDragSuspended(false);
    m_services.display->FadeLayers(layers, true);
    IMessageLayers& messages = *m_services.messages;
    messages.EnableLinks();
    messages.StopInTweens();
    messages.PlayShowTweens();
}

bool CCorvane::OpenBacklog() {
    // Open returns true on failure; then the status and scene stay as they are.
    if (m_services.backlog->Open(m_settings.backlogLayer)) return true;
    SetStatus(Backlog);
    HideScene(m_services.backlog->HiddenLayers());
    m_services.messages->FadeBacklogLayer(true);
    return false;
}

void CCorvane::CloseBacklog() {
    // Resume first restores the status held before the backlog, then the scene comes back.
    Resume();
    ShowScene(m_services.backlog->HiddenLayers());
    m_services.messages->FadeBacklogLayer(false);
    m_services.backlog->Close();
}

}  // namespace corvane
