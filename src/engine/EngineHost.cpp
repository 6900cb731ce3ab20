/*
 * Builds the engine for the shell and gives it its services, then provides a variable dump writer.
 * CreateGameEngine makes the engine on the shared input, installs the display first because
 * message layers, text input, backlog, save data, sound and video are all handed it, and then adds
 * the window host and the debug log. The window host routes message boxes, captions, fullscreen,
 * text-input requests and message hooks to the game window when there is one. It runs one modal
 * dialog at a time: OpenDialog makes the dialog and its window and hooks the game window's events,
 * and HandleDialogEvent redraws it and, once it has a result, closes it and calls the completion.
 */
#include "engine/EngineHost.h"

#include "debug/DebugServer.h"
#include "display/Display.h"
#include "display/LayerTags.h"
#include "engine/Video.h"
#include "input/TextInput.h"
#include "lua/LuaHost.h"
#include "net/HttpTags.h"
#include "save/SaveData.h"
#include "shell/Configuration.h"
#include "shell/DebugLog.h"
#include "shell/DynamicVariables.h"
#include "shell/SystemConstants.h"
#include "sound/SoundService.h"
#include "storage/OsFiles.h"
#include "text/Backlog.h"
#include "text/MessageLayers.h"

namespace corvane {
namespace {

// Adapts the variable store to the system-variable writer, so that the shell's constant publisher
// can write ints and strings straight into it.
class CStoreWriter : public ISystemVariableWriter {
public:
    explicit CStoreWriter(CCorvaneVariables& store) : m_store(store) {}
    void SetInt(const std::string& name, std::int32_t value) override {
        m_store.SetInt(name, value);
    }
    void SetString(const std::string& name, const std::string& value) override {
        m_store.SetString(name, value);
    }

private:
    CCorvaneVariables& m_store;
};

class CShellWindowHost : public IWindowHost {
public:
    CShellWindowHost(IWindowSystem& windows, CGameWindow* window, IClock& clock)
        : m_windows(windows), m_window(window), m_clock(clock) {}
    // An open dialog is dropped without its completion, and its message hook, which points at this
    // object, is removed first.
    ~CShellWindowHost() override { CloseDialog(); }

    void ShowMessage(const std::string& caption, const std::string& text) override {
        m_windows.ShowMessageBox(caption, text, false);
    }
    void PublishSystemConstants(CCorvaneVariables& store, int charset) override {
        CStoreWriter writer(store);
        corvane::PublishSystemConstants(writer, CDynamicVariables::Instance(), charset);
    }
    bool IsFullscreen() const override { return m_window != nullptr && m_window->IsFullscreen(); }
    void ToggleFullscreen() override {
        if (m_window != nullptr) m_window->ToggleFullscreen();
    }
    void SetCaption(const std::string& title) override {
        if (INativeWindow* native = Native()) native->SetTitle(TitleOrDefault(title));
    }
    void OpenDialog(const CDialogRequest& request, DialogCompletion done) override {
        // Only one dialog is open at a time: an earlier one is closed without its completion
        // before the new one is built.
        CloseDialog();
        INativeWindow* owner = Native();
        int ownerWidth = 0, ownerHeight = 0;
        // Without an owner window the size stays 0 by 0 and no dialog window is created, so the
        // request is answered as cancelled below.
        if (owner) owner->GetClientSize(ownerWidth, ownerHeight);
        auto dialog = std::make_unique<CDialog>(request, m_clock.NowMs(), ownerWidth, ownerHeight);
        std::unique_ptr<INativeWindow> native;
        if (owner) {
            native = m_windows.CreateDialogWindow(*owner, dialog->Width(), dialog->Height(),
                                                  TitleOrDefault(request.title), request.textField);
        }
        // A dialog that cannot be shown is answered as cancelled, so that the game goes on.
        if (!native) {
            done(0, "");
            return;
        }
        m_dialog = std::move(dialog);
        m_dialogWindow = std::move(native);
        m_done = std::move(done);
        ShowDialog();
        // A native window exists only when there was an owner, so m_window is not null here; the
        // hook is keyed by this object so CloseDialog can remove it.
        m_window->AddMessageHook(
            this, [this](const CWindowEvent& event) { return HandleDialogEvent(event); });
    }
    bool AddMessageHook(const void* owner, std::function<bool(const CWindowEvent&)> hook) override {
        // True on failure, as in the engine's convention: there is no game window to hook into.
        if (m_window == nullptr) return true;
        m_window->AddMessageHook(owner, std::move(hook));
        return false;
    }
    void RemoveMessageHook(const void* owner) override {
        if (m_window != nullptr) m_window->RemoveMessageHook(owner);
    }
    void RequestTextInput(const void* owner, const CWindowRect& area) override {
        if (m_window != nullptr) m_window->RequestTextInput(owner, area);
    }
    void ReleaseTextInput(const void* owner) override {
        if (m_window != nullptr) m_window->ReleaseTextInput(owner);
    }

private:
    INativeWindow* Native() const { return m_window ? m_window->GetNativeWindow() : nullptr; }
    // An empty title falls back to the default title built from the GameDataPath setting.
    static std::string TitleOrDefault(const std::string& title) {
        return title.empty()
                   ? DefaultWindowTitle(CDynamicVariables::Instance().GetString("GameDataPath"))
                   : title;
    }
    void ShowDialog() {
        m_dialogWindow->ShowPicture(m_dialog->Draw(), m_dialog->Width(), m_dialog->Height());
    }
    // The dialog closes without its completion.
    void CloseDialog() {
        if (!m_dialog) return;
        m_window->RemoveMessageHook(this);
        m_dialog.reset();
        m_dialogWindow.reset();
        m_done = nullptr;
    }
    // Takes the events of the dialog's window; false when it consumed one.
    bool HandleDialogEvent(const CWindowEvent& event) {
        // Events of other windows, or any event with no dialog open, are not consumed so that
        // other hooks receive them.
        if (!m_dialog || event.window != m_dialogWindow->Id()) return true;
        if (m_dialog->HandleEvent(event, m_clock.NowMs()) || event.type == CWindowEvent::EXPOSED)
            ShowDialog();
        // A negative result means the dialog is still open. The completion is moved out before
        // CloseDialog clears it, and is called last, with the dialog state already cleared.
        if (m_dialog->Result() >= 0) {
            const int result = m_dialog->Result();
            const std::string text = m_dialog->Text();
            DialogCompletion done = std::move(m_done);
            CloseDialog();
            done(result, text);
        }
        return false;
    }

    IWindowSystem& m_windows;
    CGameWindow* m_window;
    IClock& m_clock;
    std::unique_ptr<CDialog> m_dialog;
    std::unique_ptr<INativeWindow> m_dialogWindow;
    DialogCompletion m_done;
};

class CDebugLogFileSink : public ILogSink {
public:
    void Write(int level, std::string_view line) override {
        CDebugLog::Instance().Write(level, line);
    }
};

}  // namespace

std::unique_ptr<CCorvane> CreateGameEngine(IWindowSystem& windows, IClock& clock,
                                           CGameWindow* window,
                                           std::shared_ptr<IGraphicsRenderer> renderer,
                                           std::shared_ptr<IAudioDevice> audio) {
    auto engine = std::make_unique<CCorvane>(*CInput::Instance(), clock);
    const std::shared_ptr<CDisplay> display = InstallDisplay(*engine, std::move(renderer));
    const std::shared_ptr<CMessageLayers> messages = InstallMessageLayers(*engine, display);
    InstallTextInput(*engine, display, messages);
    InstallBacklog(*engine, messages, display);
    InstallSaveData(*engine, display, messages);
    if (audio) {
        // Fades run on the display's tween table, which the sound keeps alive.
        InstallSound(*engine, audio, std::shared_ptr<CTweenTable>(display, &display->Tweens()));
    }
    InstallVideo(*engine, display, std::move(audio));
    InstallHttp(*engine, CreateHttpTransport());
    InstallLua(*engine);
    InstallDebugServer(*engine);
    // The game window may be null; the host then ignores fullscreen, caption and hook calls and
    // answers dialogs as cancelled.
    engine->Services().window = std::make_shared<CShellWindowHost>(windows, window, clock);
    // Configured now, not only at boot, so that the shell's start-up lines reach the console.
    const CDynamicVariables& settings = CDynamicVariables::Instance();
    engine->Log().Configure(settings.GetInt("ini.DebugMode"), settings.GetInt("ini.DebugLevel"),
                            CharsetOfSettings(settings));
    // The log also writes to the debug log file only when that file is open, using the file's own
    // level.
    if (CDebugLog::Instance().IsOpen()) {
        engine->Log().SetFileSink(std::make_shared<CDebugLogFileSink>(),
                                  CDebugLog::Instance().Level());
    }
    return engine;
}

bool WriteVariableDump(const std::string& path, const std::string& dump) {
    std::unique_ptr<IOsWriteFile> file = CreateOsFile(path);
    // True on failure: the file cannot be created, the write fails, or the commit fails; the
    // commit is attempted only after a successful write.
    return !file || file->Write(dump.data(), dump.size()) || file->Commit();
}

}  // namespace corvane
