// How the engine is built into the application shell: the main window's services (message
// boxes, the published constants), the debug log file of the command line, and the variable
// dump of the headless runner.
#pragma once

#include <memory>
#include <string>

#include "engine/Corvane.h"
#include "graphics/Renderer.h"
#include "shell/Window.h"
#include "shell/WindowSystem.h"
#include "sound/AudioDevice.h"

namespace corvane {

// The engine for the main window, wired to the window system, the `-log` file, the Lua host, a
// display drawing through `renderer` (null: composed off-screen) and sound playing on `audio`
// (null: no sound tags, and movies play without their sound). The input state must exist;
// `windows`, `clock` and `window` (which reports and switches full-screen mode; may be null) must
// outlive the engine.
std::unique_ptr<CCorvane> CreateGameEngine(IWindowSystem& windows, IClock& clock,
                                           CGameWindow* window = nullptr,
                                           std::shared_ptr<IGraphicsRenderer> renderer = nullptr,
                                           std::shared_ptr<IAudioDevice> audio = nullptr);

// Writes `dump` to the OS file `path` through a temporary file; true on failure.
bool WriteVariableDump(const std::string& path, const std::string& dump);

}  // namespace corvane
