// The subsystems the engine drives from its frame step, each seen through a small interface that
// the engine owns. The base classes are the "subsystem absent" behaviour: they do nothing and
// answer as an engine without that subsystem would (text is always fully shown, no video plays,
// no channel holds a wait), so the engine runs games before every subsystem exists and each one
// plugs in by overriding what it supports. Operations that can fail return true on failure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "script/ScriptBlock.h"
#include "script/ScriptLoader.h"
#include "shell/Dialog.h"
#include "shell/DynamicVariables.h"
#include "shell/Layout.h"

namespace corvane {

class CCorvaneVariables;
class CTextLayer;
class IDisplayObject;

// What the var tag reports of one layer; scales are 16.16 fixed point.
struct CLayerInfo {
    std::string id;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int alpha = 255;
    std::int32_t xscale = 0x10000;
    std::int32_t yscale = 0x10000;
    int rotate = 0;
    int layermode = 0;
    bool visible = true;
};

// What the var tag reports of one sound channel: 0 stopped, 1 playing once, 2 looping.
struct CSoundChannelInfo {
    std::string id;
    int playing = 0;
    int gain = 1000;
    int pan = 0;
};

// The current message layer: its text animations, the click-wait glyph and its links.
class IMessageLayers {
public:
    virtual ~IMessageLayers() = default;
    virtual void Reset() {}
    virtual bool IsInTweenDone() { return true; }
    virtual bool IsOutTweenDone() { return true; }
    virtual void FinishInTweens() {}
    // Starts the in-animations; while skipping with the empty list, so text appears at once.
    virtual void PlayInTweens(bool /*skipping*/) {}
    // The show and hide lists, from the first character.
    virtual void PlayShowTweens() {}
    virtual void PlayHideTweens() {}
    virtual void StopInTweens() {}
    virtual void ShowGlyph() {}
    virtual void HideGlyph() {}
    virtual void EnableLinks() {}
    virtual void DisableLinks() {}
    // Fades the current message layer's backlog layer in or out, when it names one.
    virtual void FadeBacklogLayer(bool /*in*/) {}
    // Shows or hides the current message layer's automode indicator, when it names one.
    virtual void ShowAutomodeIndicator(bool /*visible*/) {}
    // Names the layer that shows automode over the current message layer (empty: none).
    virtual void SetAutomodeIndicator(const std::string& /*layer*/) {}
    // The message layer registered under `name` (what "~name" addresses in layer tags), or null.
    virtual IDisplayObject* FindMessageLayer(const std::string& /*name*/) { return nullptr; }
    // The layer the message tags act on now, or null.
    virtual std::shared_ptr<CTextLayer> CurrentTextLayer() { return nullptr; }
    // The size of the text on the current message layer's page; 0 without message layers.
    virtual int ContentWidth() { return 0; }
    virtual int ContentHeight() { return 0; }
};

// The layer tree and its renderer.
class IDisplay {
public:
    virtual ~IDisplay() = default;
    virtual void Reset() {}
    // Moves every running tween to the frame's time.
    virtual void AdvanceTweens(std::uint32_t /*nowMs*/) {}
    // The prepare pass, which also evaluates pointer events on layers.
    virtual void Prepare() {}
    virtual void Draw() {}
    virtual void Layout(const CScreenLayout& /*layout*/, int /*clientWidth*/,
                        int /*clientHeight*/) {}
    // Ends the running transition at once and commits the back page.
    virtual void FinishTransition() {}
    virtual void SetDragSuspended(bool /*suspended*/) {}
    virtual void FadeLayers(const std::set<std::string>& /*layers*/, bool /*in*/) {}
    // Whether the layer exists and plays a movie.
    virtual bool IsMoviePlaying(const std::string& /*layer*/) { return false; }
    virtual bool UsesSoftwareRenderer() const { return false; }
    // Fills `info` for the layer `id`; true when there is no such layer.
    virtual bool FindLayerInfo(const std::string& /*id*/, CLayerInfo& /*info*/) { return true; }
    // Every layer in ascending order of id.
    virtual std::vector<CLayerInfo> ListLayerInfo() { return {}; }
    // The game screen's logical size in pixels; without a display, the configured size.
    virtual int ScreenWidth() const { return CDynamicVariables::Instance().GetInt("ini.Width"); }
    virtual int ScreenHeight() const { return CDynamicVariables::Instance().GetInt("ini.Height"); }
    // Whether the next drawn frame would differ from the last one composed.
    virtual bool HasVisibleChanges() { return true; }
};

// The music and effect players.
class ISoundPlayers {
public:
    virtual ~ISoundPlayers() = default;
    // Stops every sound and forgets the channels and their sound-finish handlers.
    virtual void Reset() {}
    virtual void AdvanceFades() {}
    virtual void SyncVolumes(CCorvaneVariables& /*variables*/) {}
    // The channel registered under `name`, or -1.
    virtual int FindChannel(const std::string& /*name*/) { return -1; }
    virtual bool IsChannelStopped(int /*channel*/) { return true; }
    // Sets the record run when a sound ends (null clears it): of the current music when `id` is
    // empty, else of the sound on effect channel `id` (nothing when there is no such channel).
    virtual void SetFinishHandler(const std::string& /*id*/, const CScriptBlock* /*record*/) {}
    // Whether the effect channel of `id` plays a sound once (not looping).
    virtual bool IsPlayingOnce(const std::string& /*id*/) { return false; }
    // The music channel; stopped at gain 1000 without a sound subsystem.
    virtual CSoundChannelInfo MusicInfo() { return {}; }
    // Fills `info` for the effect channel `id`; true when there is no such channel.
    virtual bool FindEffectInfo(const std::string& /*id*/, CSoundChannelInfo& /*info*/) {
        return true;
    }
    // Every effect channel in ascending order of id.
    virtual std::vector<CSoundChannelInfo> ListEffectInfo() { return {}; }
};

// The embedded Lua interpreter; it also runs the `lua` blocks of scripts as they load.
class ILuaHost : public ILuaChunkRunner {
public:
    virtual void Reset() {}
    bool RunChunk(const std::string& /*code*/, std::string& message) override {
        message.clear();
        return false;
    }
    virtual bool HasTagFilter() const { return false; }
    // Lets the script's tag filter see the block; true on error. `drop` asks to skip the block.
    virtual bool FilterTag(const CScriptBlock& /*block*/, bool& drop, std::string& /*error*/) {
        drop = false;
        return false;
    }
    // Calls the global function `name` (a dotted path) with one table argument holding `args`;
    // true on error with `error` set.
    virtual bool CallFunction(const std::string& /*name*/,
                              const std::map<std::string, std::string>& /*args*/,
                              std::string& /*error*/) {
        return false;
    }
};

// The backlog window.
class IBacklog {
public:
    virtual ~IBacklog() = default;
    virtual void Reset() {}
    // Opens the backlog on the layer set `layer`; true on failure (nothing opens without one).
    virtual bool Open(const std::string& /*layer*/) { return true; }
    virtual void Close() {}
    // Scrolls one step back or forward; true when the backlog asks to close.
    virtual bool Scroll(bool /*back*/) { return false; }
    // Layers faded out while the backlog is open.
    virtual const std::set<std::string>& HiddenLayers() const {
        static const std::set<std::string> none;
        return none;
    }
    virtual int PageCount() const { return 0; }
    // The records of page `page` (font records first when `allfont`, then tag records); true
    // when there is no such page.
    virtual bool PageRecords(int /*page*/, bool /*allfont*/,
                             std::vector<std::string>& /*records*/) {
        return true;
    }
};

// Save slots and the global and system files.
class ISaveData {
public:
    virtual ~ISaveData() = default;
    // Reads saveg.dat and system.dat into the store; missing files leave it as it is.
    virtual void ReadSaveFiles(CCorvaneVariables& /*variables*/) {}
    virtual void ClearRunTables() {}
    // The autosave slot written on click waits when autosave mode is 2.
    virtual void SaveAutosave() {}
    virtual void SaveGlobal(bool /*force*/) {}
    // The window is closing before the engine ended.
    virtual void ExitSave() {}
    // A server sync replaced the save-folder file `name` (as the script named it); the global
    // and system files are then read again, so that the next write keeps what came.
    virtual void FileReplaced(const std::string& /*name*/) {}
};

// The debugger channel and the debug HTTP server.
class IDebugServer {
public:
    virtual ~IDebugServer() = default;
    virtual void Reset() {}
    // Opens the listening socket; true on failure.
    virtual bool Open(int /*port*/) { return true; }
    // Attaches to the external debugger's channel (the `debug` tag's work when it leaves debug
    // mode 2); true on failure. A channel that found no debugger still counts as opened.
    virtual bool OpenChannel() { return true; }
    virtual bool HasChannel() const { return false; }
    // Sends collected log text over the channel.
    virtual void Send(const std::string& /*text*/) {}
    // Lets the channel and the server do their work for this frame.
    virtual void Serve() {}
};

// The request that `httpget` and `httppost` run.
class IHttp {
public:
    virtual ~IHttp() = default;
    // True when the wait is over (no request runs any more).
    virtual bool Poll() { return true; }
    // The script gave up waiting ("s.http.cancel"): the running request is closed and
    // forgotten, and its result is never stored.
    virtual void Cancel() {}
};

// The full-screen movie that the `video` tag plays while the engine waits.
class IVideo {
public:
    virtual ~IVideo() = default;
    // Once a frame, after the sound: the movie takes in the frame's time.
    virtual void Advance() {}
    virtual bool IsEnded() { return true; }
    // 0 not skippable, 1 skippable by click, 2 by the cancel role.
    virtual int SkipMode() const { return 0; }
    virtual void Stop() {}
};

// Called once when the player answers a dialog: 1 OK, 0 Cancel, and the field's UTF-8 text.
using DialogCompletion = std::function<void(int result, const std::string& text)>;

// What only the main window can do for the engine.
class IWindowHost {
public:
    virtual ~IWindowHost() = default;
    virtual void ShowMessage(const std::string& /*caption*/, const std::string& /*text*/) {}
    // Sets the window's title (UTF-8); an empty title gives the window its default title back.
    virtual void SetCaption(const std::string& /*title*/) {}
    // Opens the engine's modal dialog; a dialog still open closes without its completion. Without
    // a window there is nobody to ask: the dialog is answered with Cancel at once.
    virtual void OpenDialog(const CDialogRequest& /*request*/, DialogCompletion done) {
        done(0, "");
    }
    // Writes the constant system variables (versions, paths) into the store, strings in the
    // script character set.
    virtual void PublishSystemConstants(CCorvaneVariables& /*variables*/, int /*charset*/) {}
    virtual bool IsFullscreen() const { return false; }
    // Switches between window and full screen and lays the game out again.
    virtual void ToggleFullscreen() {}
    // Lets `hook` see the game window's events (true passes an event on), one hook per owner;
    // true when there is no window to hook.
    virtual bool AddMessageHook(const void* /*owner*/,
                                std::function<bool(const CWindowEvent&)> /*hook*/) {
        return true;
    }
    virtual void RemoveMessageHook(const void* /*owner*/) {}
    // Text input stays on while an owner asks for it; `area` is where the typing happens, in
    // client pixels, for the input method's own windows.
    virtual void RequestTextInput(const void* /*owner*/, const CWindowRect& /*area*/) {}
    virtual void ReleaseTextInput(const void* /*owner*/) {}
};

// Replay records of save data: tags that change the scene record themselves here unless they
// run with the restoring flag, and a load executes the records again.
class ILayerTagLog {
public:
    virtual ~ILayerTagLog() = default;
    // Appends `block` to the list of `layer`.
    virtual void Record(const std::string& /*layer*/, const CScriptBlock& /*block*/) {}
    virtual void Remove(const std::string& /*layer*/) {}
    // The list of `layer`, oldest first.
    virtual std::vector<CScriptBlock> Entries(const std::string& /*layer*/) const { return {}; }
    // Replaces the list of `layer`; an empty list removes it.
    virtual void Replace(const std::string& /*layer*/, std::vector<CScriptBlock> /*blocks*/) {}
};

class IMessageTagLog {
public:
    virtual ~IMessageTagLog() = default;
    virtual void Record(const CScriptBlock& /*block*/) {}
    virtual void Clear() {}
    // The recorded state of the message layer `id` as record texts (font records first when
    // `allfont`, then tag records); true when nothing is recorded for it.
    virtual bool Records(const std::string& /*id*/, bool /*allfont*/,
                         std::vector<std::string>& /*records*/) {
        return true;
    }
};

class ISoundRestoreRecords {
public:
    virtual ~ISoundRestoreRecords() = default;
    virtual void Record(const std::string& /*channel*/, const CScriptBlock& /*block*/) {}
    virtual void Remove(const std::string& /*channel*/) {}
};

// Every subsystem the engine reaches, each never null.
struct CEngineServices {
    std::shared_ptr<IMessageLayers> messages = std::make_shared<IMessageLayers>();
    std::shared_ptr<IDisplay> display = std::make_shared<IDisplay>();
    std::shared_ptr<ISoundPlayers> sound = std::make_shared<ISoundPlayers>();
    std::shared_ptr<ILuaHost> lua = std::make_shared<ILuaHost>();
    std::shared_ptr<IBacklog> backlog = std::make_shared<IBacklog>();
    std::shared_ptr<ISaveData> save = std::make_shared<ISaveData>();
    std::shared_ptr<IDebugServer> debugServer = std::make_shared<IDebugServer>();
    std::shared_ptr<IHttp> http = std::make_shared<IHttp>();
    std::shared_ptr<IVideo> video = std::make_shared<IVideo>();
    std::shared_ptr<IWindowHost> window = std::make_shared<IWindowHost>();
    std::shared_ptr<ILayerTagLog> layerTagLog = std::make_shared<ILayerTagLog>();
    std::shared_ptr<IMessageTagLog> messageTagLog = std::make_shared<IMessageTagLog>();
    std::shared_ptr<ISoundRestoreRecords> soundRecords = std::make_shared<ISoundRestoreRecords>();
};

}  // namespace corvane
