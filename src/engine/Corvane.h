// The script engine: the tag registry, the loaded scripts with their labels, the script position
// with its status and waits, the call stack, event handler records, the play-mode flags and the
// debug log. The main window boots it once and steps it every frame; each step runs blocks back
// to back until one makes the engine wait, and while waiting tests what ends the wait. Bad script
// input never stops the engine: it is logged and the script goes on. Operations that can fail
// return true on failure.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/EngineMessages.h"
#include "engine/EngineServices.h"
#include "engine/TagParameters.h"
#include "graphics/Geometry.h"
#include "input/Ime.h"
#include "input/KeyConfig.h"
#include "input/TextField.h"
#include "save/Serializer.h"
#include "script/ScriptBlock.h"
#include "shell/Fps.h"
#include "shell/GameEngine.h"
#include "text/FontStacks.h"
#include "variables/CorvaneVariables.h"
#include "variables/SystemVariables.h"

namespace corvane {

// Leading decimal digits with an optional sign, clamped to int32; 0 without digits.
std::int32_t LeadingInt(std::string_view text);

class CCorvane : public IGameEngine, public ISystemVariableSource {
public:
    enum STATUS : std::int32_t {
        Running = 0,
        ClickWait = 1,
        Transition = 2,
        Stopped = 3,
        Waiting = 4,
        Hidden = 5,
        Backlog = 6,
        Video = 7,
        Http = 8,
        Dialog = 9,
        Loaded = 12,
        Ended = 13,
    };

    // The events that have one global handler record each, in their fixed order.
    enum GLOBAL_EVENT : int {
        EVENT_AUTOMODE_IN,
        EVENT_AUTOMODE_OUT,
        EVENT_COMMAND_SKIP_IN,
        EVENT_COMMAND_SKIP_OUT,
        EVENT_CONTROL_SKIP_IN,
        EVENT_CONTROL_SKIP_OUT,
        EVENT_HIDE_IN,
        EVENT_HIDE_OUT,
        EVENT_BACKLOG_IN,
        EVENT_BACKLOG_OUT,
        EVENT_DIRECTION_CHANGE,
        GLOBAL_EVENT_COUNT
    };

    // A script position with its waiting state. Positions on the call stack keep a copy of the
    // block at their index for the self-repair of loaded saves.
    class CCaret : public ISerializable {
    public:
        // How a stacked position was pushed: by a call (with a local scope) or by a handler
        // record that only runs a tag (without one).
        enum KIND : std::int32_t { KIND_CALL = 0, KIND_HANDLER = 1 };

        std::string file;
        std::int32_t index = 0;
        bool hasWaitUntil = false;
        std::uint32_t waitUntil = 0;
        bool waitText = false;
        bool waitText2 = false;
        bool waitSound = false;
        int waitChannel = -1;
        bool waitLayer = false;
        std::string waitLayerName;
        std::deque<CScriptBlock> pending;
        bool noGlyph = false;
        CScriptBlock blockCopy;
        STATUS status = Running;
        STATUS previousStatus = Running;
        KIND kind = KIND_CALL;

        void ClearWaits();
        // Elements: 1 status, 2 previous status, 3 file, 4 index, 5 waitUntil (read only),
        // 6 pending, 7 noGlyph, 8 blockCopy, 9 kind (only when not a call). A wait that was
        // running is saved as Running with the waiting status as the previous one; a pausing
        // status (transition, hidden ... dialog) is saved as the status it paused.
        void Serialize(CSerializer& serializer) const override;
        void Deserialize(CSerializer& serializer) override;
    };

    // A tag handler: the block with its parameters expanded, and the restoring flag.
    using TagHandler =
        std::function<void(CCorvane& engine, const CScriptBlock& block, bool restoring)>;

    // One loaded script file.
    struct CScript {
        std::vector<std::shared_ptr<CScriptBlock>> blocks;
        std::map<std::string, std::int32_t> labels;
    };

    // --- Limits -------------------------------------------------------------------------------
    // Calls and macros nest at most this deep; a deeper one fails with a message and the script
    // goes on, so that a macro calling itself cannot take all memory.
    static constexpr std::size_t MAX_CALL_DEPTH = 10000;
    // A step that has run this long ends there, and the script goes on at the next frame: a
    // script that loops without waiting makes the game slow, never frozen. Processor time of
    // the engine's thread, so that a busy machine does not cut short the steps of a script
    // that waits as it should.
    static constexpr std::uint32_t STEP_BUDGET_MS = 200;

    // `input` and `clock` are borrowed and must outlive the engine.
    CCorvane(CInput& input, IClock& clock);
    ~CCorvane() override;
    CCorvane(const CCorvane&) = delete;
    CCorvane& operator=(const CCorvane&) = delete;

    // --- Running -----------------------------------------------------------------------------
    // Resets the engine and loads the boot script `ini.Boot`; true when it cannot be loaded.
    bool Boot() override;
    // What Boot does before it loads the boot script: the scene, sounds, variables (the global
    // and system files read again) and state back to their start. Loaded scripts stay.
    void Reinitialize();
    void AdvanceTweens(std::uint32_t nowMs) override { m_services.display->AdvanceTweens(nowMs); }
    // The frame step at the frame's time.
    void Step(std::uint32_t nowMs) override;
    void Draw() override { m_services.display->Draw(); }
    bool HasVisibleChanges() override { return m_services.display->HasVisibleChanges(); }
    bool IsEnded() const override { return m_caret.status == Ended; }
    bool IsDialogOpen() const override { return m_caret.status == Dialog; }
    void ExitSave() override { m_services.save->ExitSave(); }
    bool UsesSoftwareRenderer() const override {
        return m_services.display->UsesSoftwareRenderer();
    }
    // Places the screen and, when one is open, the text field again.
    void Layout(const CScreenLayout& layout, int clientWidth, int clientHeight) override;
    std::string VariableDump() const override;
    void WriteLog(int level, const std::string& line) override { m_log.Write(level, line); }
    // Runs one block through the registry (or as a macro); stored blocks are never changed.
    void Execute(const CScriptBlock& block, bool restoring);
    // Drops every loaded script and loads again those of the stack and the current position.
    void ReloadScripts();

    // --- Scripts and positions ---------------------------------------------------------------
    // Loads `name` (or `name` + ".iet"), completing `name` to the name it is stored under.
    bool LoadScript(std::string& name);
    // An empty file is the current one; an empty label the file's first block. On failure the
    // position is unchanged.
    bool Jump(const std::string& file, const std::string& label);
    bool Call(const std::string& file, const std::string& label);
    // True when a call now would pass MAX_CALL_DEPTH (Call then fails).
    bool IsCallStackFull() const { return m_callStack.size() >= MAX_CALL_DEPTH; }
    // The message for a call or macro refused at MAX_CALL_DEPTH.
    void LogCallTooDeep(const CScriptBlock& block);
    // True when the stack is empty.
    bool Return();
    // True when nothing ran or the jump failed.
    bool RunHandler(const CScriptBlock& record);
    // A layer event: kind 0 click, 1 rollover, others; without penetration one click and one
    // rollover a frame.
    void DispatchEvent(int kind, bool penetration, const CScriptBlock& record);
    void SetStatus(STATUS status);
    void Resume();
    STATUS Status() const { return m_caret.status; }
    CCaret& Caret() { return m_caret; }
    const std::deque<CCaret>& CallStack() const { return m_callStack; }
    // Replacing the stack (a load) keeps the log's indentation in step.
    void SetCallStack(std::deque<CCaret> stack) {
        m_callStack = std::move(stack);
        SyncDepth();
    }
    const std::string& CurrentFile() const { return m_caret.file; }
    // The loaded script, or null.
    const CScript* FindScript(const std::string& name) const;
    // Queues a callback for the start of the next step.
    void Defer(std::function<void()> call) { m_deferred.push_back(std::move(call)); }
    // The handler queue, run at the next Resume.
    void QueueHandler(const CScriptBlock& record) { m_handlerQueue.push_back(record); }

    // --- Text input (the ime tag) ------------------------------------------------------------
    // The typing object of each mode while one is open.
    std::unique_ptr<IIme>& Ime() { return m_ime; }
    std::unique_ptr<ITextField>& TextField() { return m_textField; }
    // The text field's rectangle in logical screen pixels.
    void SetTextFieldRect(const CRect& rect) { m_textFieldRect = rect; }
    // Creates the text field at its rectangle under the current layout (x = left * scale +
    // offset, each cut toward zero); true on failure. Nothing happens without a text field.
    bool PlaceTextField(const std::string& text);
    // Where the logical screen lies in the window's client area.
    const CScreenLayout& ScreenLayout() const { return m_layout; }
    // The ime block whose input is open, kept so that a save made meanwhile asks again when it
    // is loaded; null when no input is open.
    const CScriptBlock* OpenTextInput() const {
        return m_openTextInput.GetName().empty() ? nullptr : &m_openTextInput;
    }
    void SetOpenTextInput(const CScriptBlock& block) { m_openTextInput = block; }
    // The end of typing (Enter): both typing objects go at the start of the next step, and the
    // script goes on.
    void FinishTextInput();

    // --- Registry -----------------------------------------------------------------------------
    void RegisterTag(std::string name, TagHandler handler) {
        m_registry[std::move(name)] = handler;
    }
    bool IsRegistered(const std::string& name) const { return m_registry.count(name) != 0; }
    // The names of the registered tags, sorted.
    std::vector<std::string> RegisteredTags() const;
    // Keeps the parameter rows of registered tags (engine/TagParameters.h) for tools.
    template <std::size_t N>
    void DescribeTags(const CTagParameterRow (&rows)[N]) {
        for (const CTagParameterRow& row : rows) DescribeTag(row.tag, row.parameters);
    }
    void DescribeTag(std::string name, std::string parameters) {
        m_tagParameters[std::move(name)] = std::move(parameters);
    }
    // Tag name -> its parameter list, for the tags described so far.
    const std::map<std::string, std::string>& TagParameters() const { return m_tagParameters; }
    // A parameter of `tag` that holds a secret (a password): the trace shows it as "***".
    void MarkSecretParameter(std::string tag, std::string parameter) {
        m_secretParameters.emplace(std::move(tag), std::move(parameter));
    }

    // --- Handlers -----------------------------------------------------------------------------
    CScriptBlock& GlobalHandler(GLOBAL_EVENT event) { return m_globalHandlers[event]; }
    std::map<int, CScriptBlock>& KeyHandlers() { return m_keyHandlers; }

    // --- Play modes ---------------------------------------------------------------------------
    void SetAutomode(bool on, bool force);
    void SetAutomodeAllowed(bool allowed);
    void SetCommandSkip(bool on, bool force);
    void SetControlSkip(bool on, bool force);
    void SetSkipAllowed(bool allowed);
    bool IsSkipping() const override { return m_skipAllowed && (m_commandSkip || m_controlSkip); }
    bool IsAutomode() const { return m_automode; }
    bool IsCommandSkip() const { return m_commandSkip; }
    bool IsControlSkip() const { return m_controlSkip; }

    // Flags that the play-mode, right-click, hide and backlog tags switch.
    struct CPlayModeSettings {
        bool automodeAllowed = false;
        bool automodeClickStops = true;
        bool stopEndsAutomode = true;
        std::vector<std::string> automodeSyncChannels;
        bool skipUnread = false;  // kept by Boot
        bool hideEnabled = false;
        std::set<std::string> hideLayers;
        bool backlogEnabled = false;
        std::string backlogLayer = "backlog";
        bool rightClickEnabled = false;
        std::string rightClickScript = "rclick.iet";
        bool alreadyReadTracking = true;
        int autosaveMode = 0;
    };
    CPlayModeSettings& Settings() { return m_settings; }
    // The switches that save data keeps besides the settings. Restoring sets them as they are:
    // no event records run and no status variable changes.
    struct CModeState {
        bool automode = false;
        bool skipAllowed = true;
        bool commandSkip = false;
        bool controlSkip = false;
        bool inRightClick = false;
        std::int32_t rightClickNesting = 0;
    };
    CModeState ModeState() const;
    void RestoreModeState(const CModeState& state);
    // Requests that the frame step carries out at its next check.
    void RequestRightClick() { m_forceRightClick = true; }
    void RequestHide() { m_forceHide = true; }
    void RequestBacklog() { m_forceBacklog = true; }
    bool InRightClick() const { return m_inRightClick; }
    // Block indexes of a file that have been executed, by file. A new mark makes the global file
    // dirty, so that it is written at the next chance.
    using CReadSets = std::map<std::string, std::set<std::int32_t>>;
    CReadSets& ReadSets() { return m_readSets; }
    void SetScreenDirection(int direction) { m_screenDirection = direction; }

    // --- Macros -------------------------------------------------------------------------------
    std::vector<std::string>& MacroFiles() { return m_macroFiles; }

    // --- Services, variables, log -------------------------------------------------------------
    CEngineServices& Services() { return m_services; }
    CCorvaneVariables& Variables() { return *m_variables; }
    const std::shared_ptr<CCorvaneVariables>& SharedVariables() const { return m_variables; }
    // Makes `variables` the engine's store (a load builds a new one).
    void ReplaceVariables(std::shared_ptr<CCorvaneVariables> variables) {
        m_variables = std::move(variables);
    }
    // The default font set and the per-layer font stacks.
    CFontStacks& FontStacks() { return m_fontStacks; }
    CKeyConfig& KeyConfig() { return m_keyConfig; }
    // The engine's one random generator (var's random, chgmsg names), seeded with the wall
    // clock's seconds when the engine is made.
    std::mt19937& Random() { return m_random; }
    CInput& Input() { return m_input; }
    IClock& Clock() { return m_clock; }
    std::uint32_t Now() const { return m_now; }
    int Charset() const { return m_charset; }
    CEngineLog& Log() { return m_log; }
    const CEngineMessages& Messages() const { return m_messages; }
    // Logs an engine message (already in the script character set).
    void LogMessage(int level, ENGINE_MESSAGE message, std::initializer_list<CLogArg> args) {
        m_log.Format(level, m_messages.Get(message), args);
    }
    // Lua event-function names (empty: none) for enter-frame, click-wait-in, click-wait-out,
    // save and load.
    std::string& LuaEnterFrame() { return m_luaEnterFrame; }
    std::string& LuaClickWaitIn() { return m_luaClickWaitIn; }
    std::string& LuaClickWaitOut() { return m_luaClickWaitOut; }
    std::string& LuaOnSave() { return m_luaOnSave; }
    std::string& LuaOnLoad() { return m_luaOnLoad; }
    // Calls the event function `function` of `event` with `args`; a failure is logged and
    // unregisters the function.
    void CallLuaEvent(std::string& function, const char* event,
                      const std::map<std::string, std::string>& args = {});
    // Tests only: a step that runs this many blocks without waiting ends the run (0: no cap).
    void SetBlockCapForTests(std::uint64_t cap) { m_blockCap = cap; }
    // The clock that times a step against STEP_BUDGET_MS. It must run with the engine's work,
    // never with the frame clock (a headless run's virtual clock stands still within a frame):
    // the thread's processor time unless a test sets its own. Borrowed; it must outlive the
    // engine.
    void SetStepTimer(IClock& timer) { m_stepTimer = &timer; }

    // ISystemVariableSource
    void ReadPersistentVariables(CCorvaneVariables& store) override;
    void PublishSystemConstants(CCorvaneVariables& store) override;

private:
    // What the execution loop does next; LOOP_NO_ACTION: a check did not apply.
    enum LOOP { LOOP_CONTINUE, LOOP_DONE, LOOP_END_STEP, LOOP_NO_ACTION };

    void ResetState(const std::string& bootName);
    // Sends the log collected in debug mode 2 over the debugger channel, when there is one.
    void SendCollectedLog();
    // Switches command or control skip: `active` is its flag, `inEvent` its "in" record.
    void SwitchSkip(bool& active, bool on, bool force, std::string_view statusVariable,
                    GLOBAL_EVENT inEvent);
    // The per-step mode keys; true when the step ends.
    bool HandleModeKeys();
    LOOP RunBlocks();
    // Runs a block of the step; a failed allocation ends that tag with a message.
    void ExecuteInStep(const CScriptBlock& block);
    // True when the step has spent its budget; says so once until the script waits, naming
    // `line` of the current file.
    bool StepBudgetSpent(std::int32_t line);
    void LogStringLimit(const CScriptBlock& block);
    LOOP CheckWaits();
    LOOP CheckRightClick();
    void HideScene(const std::set<std::string>& layers);
    void ShowScene(const std::set<std::string>& layers);
    bool OpenBacklog();
    void CloseBacklog();
    // The read-set bookkeeping for a block taken from the file.
    void TrackRead(const std::string& file, std::int32_t index);
    bool RunMacro(const CScriptBlock& block);
    void LogTrace(const CScriptBlock& raw, const CScriptBlock& expanded);
    void SyncDepth() { m_log.SetDepth(m_callStack.size()); }
    bool Roles(int role) { return m_keyConfig.IsDecide(role); }

    CInput& m_input;
    IClock& m_clock;
    CKeyConfig m_keyConfig;
    CEngineServices m_services;
    std::shared_ptr<CCorvaneVariables> m_variables;
    CEngineLog m_log;
    CEngineMessages m_messages;
    CFontStacks m_fontStacks;
    int m_charset = 0;
    std::mt19937 m_random;

    std::unordered_map<std::string, TagHandler> m_registry;
    std::map<std::string, std::string> m_tagParameters;
    std::set<std::pair<std::string, std::string>> m_secretParameters;
    std::map<std::string, CScript> m_scripts;

    CCaret m_caret;
    std::deque<CCaret> m_callStack;
    std::vector<std::function<void()>> m_deferred;
    std::deque<CScriptBlock> m_handlerQueue;
    std::array<CScriptBlock, GLOBAL_EVENT_COUNT> m_globalHandlers;
    std::map<int, CScriptBlock> m_keyHandlers;
    std::vector<std::string> m_macroFiles;

    CPlayModeSettings m_settings;
    bool m_automode = false;
    bool m_skipAllowed = true;
    bool m_commandSkip = false;
    bool m_controlSkip = false;
    bool m_alreadyReadState = false;
    CReadSets m_readSets;
    bool m_inRightClick = false;
    int m_rightClickNesting = 0;
    bool m_forceRightClick = false;
    bool m_forceHide = false;
    bool m_forceBacklog = false;
    bool m_clickMark = false;
    bool m_rolloverMark = false;
    int m_screenDirection = 0;
    int m_publishedDirection = 0;

    CScreenLayout m_layout;
    std::unique_ptr<IIme> m_ime;
    std::unique_ptr<ITextField> m_textField;
    CRect m_textFieldRect;
    CScriptBlock m_openTextInput;

    std::string m_luaEnterFrame;
    std::string m_luaClickWaitIn;
    std::string m_luaClickWaitOut;
    std::string m_luaOnSave;
    std::string m_luaOnLoad;
    std::uint32_t m_now = 0;
    std::uint64_t m_blockCap = 0;
    CThreadCpuClock m_cpuClock;
    IClock* m_stepTimer = &m_cpuClock;
    std::uint32_t m_stepStart = 0;
    bool m_longStepReported = false;
};

// Tag registration, one function per group of tags.
void RegisterFlowTags(CCorvane& engine);
void RegisterMacroTags(CCorvane& engine);
// `keyconfig` and `mouse`.
void RegisterInputTags(CCorvane& engine);
// `automode`, `skip`, `hide`, `rclick`, `alreadyread` and `exec`.
void RegisterPlayModeTags(CCorvane& engine);
// `dialog`, `caption`, `openbrowser`, `callnative`, the debug tags, `reset` and the tags of other
// platforms that do nothing here.
void RegisterSystemTags(CCorvane& engine);

}  // namespace corvane
