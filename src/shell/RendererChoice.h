// Which renderer draws the game window. OpenGL when its context is hardware-accelerated, unless
// the option "fsr" or FORCE_SOFTWARE_RENDER asks for software; the software renderer when the GPU
// renderer is missing, fails to start or draws through a software rasteriser (Mesa's llvmpipe and
// softpipe, "Software Rasterizer"), where the software compositor's SIMD paths are faster and
// lighter. The option "forcegl" keeps OpenGL on a software rasteriser, for testing the GL
// renderer on machines without a GPU.
#pragma once

#include <functional>
#include <memory>
#include <string>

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
// The option "forcegl".
bool ForcesGl(const CDynamicVariables& settings);
// Whether a GL device name (GL_RENDERER) is a rasteriser running on the CPU.
bool IsSoftwareRasterizer(const std::string& deviceName);

// The GPU renderer initialised for a client of width x height on a window made with
// STYLE_OPENGL, or null when software should draw instead. `reason` says, for the log, why the
// renderer was or was not taken.
std::shared_ptr<IGraphicsRenderer> TryGpuRenderer(const CRendererFactories& factories,
                                                  INativeWindow& window, bool forceGl, int width,
                                                  int height, std::string& reason);

// The software renderer initialised for a client of width x height, or null when none starts.
std::shared_ptr<IGraphicsRenderer> MakeSoftwareRenderer(const CRendererFactories& factories,
                                                        INativeWindow& window, int width,
                                                        int height);

}  // namespace corvane
