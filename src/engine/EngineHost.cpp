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
    CShellWindowHost(IWindowSystem& windows, CGameWindow* window)
        : m_windows(windows), m_window(window) {}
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
    bool AddMessageHook(const void* owner, std::function<bool(const CWindowEvent&)> hook) override {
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
    IWindowSystem& m_windows;
    CGameWindow* m_window;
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
    engine->Services().window = std::make_shared<CShellWindowHost>(windows, window);
    // Configured now, not only at boot, so that the shell's start-up lines reach the console.
    const CDynamicVariables& settings = CDynamicVariables::Instance();
    engine->Log().Configure(settings.GetInt("ini.DebugMode"), settings.GetInt("ini.DebugLevel"),
                            CharsetOfSettings(settings));
    if (CDebugLog::Instance().IsOpen()) {
        engine->Log().SetFileSink(std::make_shared<CDebugLogFileSink>(),
                                  CDebugLog::Instance().Level());
    }
    return engine;
}

bool WriteVariableDump(const std::string& path, const std::string& dump) {
    std::unique_ptr<IOsWriteFile> file = CreateOsFile(path);
    return !file || file->Write(dump.data(), dump.size()) || file->Commit();
}

}  // namespace corvane
