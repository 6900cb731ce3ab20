// Which renderer draws the game window: the GPU renderer first, unless the command line option
// "fsr" or FORCE_SOFTWARE_RENDER asks for software; the software renderer when the GPU one is
// missing or fails to start.
#pragma once

#include <functional>
#include <memory>

#include "graphics/Renderer.h"
#include "shell/DynamicVariables.h"
#include "shell/WindowSystem.h"

namespace corvane {

// The renderers a platform can make for a window, not yet initialised.
struct CRendererFactories {
    using Factory = std::function<std::shared_ptr<IGraphicsRenderer>(INativeWindow& window)>;
    Factory gpu;       // empty where the platform has no GPU renderer
    Factory software;  // empty: the window draws nothing (tests of the window alone)
};

// The option "fsr" (written -fsr or /fsr; a bare word fsr is a positional value) or
// ini.ForceSoftwareRender.
bool ForcesSoftwareRender(const CDynamicVariables& settings);

// An initialised renderer for a client of width x height, or null when none starts.
std::shared_ptr<IGraphicsRenderer> ChooseRenderer(const CRendererFactories& factories,
                                                  INativeWindow& window, bool forceSoftware,
                                                  int width, int height);

}  // namespace corvane
