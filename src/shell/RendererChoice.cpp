/*
 * Chooses between the GPU and software renderers built from factories the platform supplies.
 * TryGpuRenderer initialises the GPU one and rejects it on failure, or when its device name
 * matches a CPU rasteriser. MakeSoftwareRenderer is the fallback, and neither returns a renderer
 * whose Initialize failed. The two option checks read the command-line map and the settings.
 */
#include "shell/RendererChoice.h"

#include <algorithm>
#include <cctype>

namespace corvane {
namespace {

// Parts of the GL_RENDERER strings of the CPU rasterisers, compared without letter case.
const char* const SOFTWARE_RASTERIZERS[] = {"llvmpipe", "softpipe", "software rasterizer",
                                            "swrast"};

std::string Lower(std::string text) {
    // Cast to unsigned char first, because tolower on a negative char is undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace

bool ForcesSoftwareRender(const CDynamicVariables& settings) {
    return settings.GetMap("ApplicationArguments").count("fsr") != 0 ||
           settings.GetBool("ini.ForceSoftwareRender");
}

bool ForcesGl(const CDynamicVariables& settings) {
    return settings.GetMap("ApplicationArguments").count("forcegl") != 0;
}

bool IsSoftwareRasterizer(const std::string& deviceName) {
    const std::string name = Lower(deviceName);
    // A substring match on the lowered name, so a device string starting "LLVMPIPE (" counts.
    return std::any_of(std::begin(SOFTWARE_RASTERIZERS), std::end(SOFTWARE_RASTERIZERS),
                       [&](const char* part) { return name.find(part) != std::string::npos; });
}

std::shared_ptr<IGraphicsRenderer> TryGpuRenderer(const CRendererFactories& factories,
                                                  INativeWindow& window, bool forceGl, int width,
                                                  int height, std::string& reason) {
    if (!factories.gpu) {
        reason = "no GPU renderer here";
        return nullptr;
    }
    std::shared_ptr<IGraphicsRenderer> renderer = factories.gpu(window);
    // Initialize returns true on failure, and the renderer is dropped here.
    if (!renderer || renderer->Initialize(width, height)) {
        reason = "no OpenGL 3.3 context";
        return nullptr;
    }
    const std::string device = renderer->DeviceName();
    // -forcegl keeps even a software rasteriser.
    if (IsSoftwareRasterizer(device) && !forceGl) {
        reason = "OpenGL draws with " + device + ", a software rasteriser (-forcegl keeps it)";
        return nullptr;
    }
    reason = "OpenGL on " + device;
    return renderer;
}

std::shared_ptr<IGraphicsRenderer> MakeSoftwareRenderer(const CRendererFactories& factories,
                                                        INativeWindow& window, int width,
                                                        int height) {
    if (!factories.software) return nullptr;
    std::shared_ptr<IGraphicsRenderer> renderer = factories.software(window);
    return renderer && !renderer->Initialize(width, height) ? renderer : nullptr;
}

}  // namespace corvane
