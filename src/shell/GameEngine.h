// What the main window needs of the script engine: the window owns one engine for the whole run,
// boots it once, steps it every frame and draws it. Booting reports failure as true.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/Layout.h"

namespace corvane {

class CMainWindow;

class IGameEngine {
public:
    virtual ~IGameEngine() = default;
    // Resets the engine and loads the boot script; true on failure.
    virtual bool Boot() = 0;
    // Advances every running tween to the frame's time.
    virtual void AdvanceTweens(std::uint32_t nowMs) = 0;
    // One frame step at the frame's time.
    virtual void Step(std::uint32_t nowMs) = 0;
    virtual void Draw() = 0;
    // Whether anything visible changed since the last Draw; when not, the window shows the last
    // composed frame again instead of composing a new one.
    virtual bool HasVisibleChanges() { return true; }
    // The run is over (status Ended): the window closes.
    virtual bool IsEnded() const = 0;
    // A modal dialog is open (status Dialog): input is not sampled.
    virtual bool IsDialogOpen() const = 0;
    // A skip mode runs: frames go back to back.
    virtual bool IsSkipping() const = 0;
    // The window is closing before the engine ended: autosave and global data.
    virtual void ExitSave() = 0;
    // Whether the display draws with the software renderer, which never resizes.
    virtual bool UsesSoftwareRenderer() const = 0;
    // The logical screen's place in a client of clientWidth x clientHeight.
    virtual void Layout(const CScreenLayout& layout, int clientWidth, int clientHeight) = 0;
    // Writes one line of the shell's (ASCII) to the debug log at `level`.
    virtual void WriteLog(int /*level*/, const std::string& /*line*/) {}
    // Every variable as "name<TAB>value" lines in name byte order, in UTF-8.
    virtual std::string VariableDump() const = 0;
};

// Makes the engine for a window; the engine may keep the window for its whole life.
using GameEngineFactory = std::function<std::unique_ptr<IGameEngine>(CMainWindow& window)>;

}  // namespace corvane
