// The platform a run uses, made once by start-up: the window system, the input source, the clock,
// the frame pacer, the renderers and the sound output. The desktop platform sits on SDL2; the
// headless one runs without a display on a virtual clock with scripted input. The pacer refers to
// the clock and the input source, so members are destroyed in reverse order of declaration.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "input/InputSource.h"
#include "shell/Fps.h"
#include "shell/RendererChoice.h"
#include "shell/WindowSystem.h"
#include "sound/AudioDevice.h"

namespace corvane {

struct CPlatform {
    std::unique_ptr<IWindowSystem> windows;
    std::unique_ptr<IInputSource> input;
    std::unique_ptr<IClock> clock;
    std::shared_ptr<IFramePacer> pacer;
    CRendererFactories renderers;
    // Never null: without a sound device the game runs silent on one that mixes into memory.
    std::shared_ptr<IAudioDevice> audio;
    // Told the client size once the game window exists.
    std::function<void(int width, int height)> windowCreated;
};

// Starts SDL's video; null with `error` set when there is no usable display.
std::unique_ptr<CPlatform> CreateDesktopPlatform(std::string& error);

// `inputScript` is the text of an input script ("" for none); `frameLimit` 0 runs until the
// engine ends. Null with `error` set when the input script is malformed.
std::unique_ptr<CPlatform> CreateHeadlessPlatform(const std::string& inputScript,
                                                  std::uint64_t frameLimit, std::string& error);

}  // namespace corvane
