#include "shell/RendererChoice.h"

namespace corvane {

bool ForcesSoftwareRender(const CDynamicVariables& settings) {
    return settings.GetMap("ApplicationArguments").count("fsr") != 0 ||
           settings.GetBool("ini.ForceSoftwareRender");
}

std::shared_ptr<IGraphicsRenderer> ChooseRenderer(const CRendererFactories& factories,
                                                  INativeWindow& window, bool forceSoftware,
                                                  int width, int height) {
    for (const auto* factory : {forceSoftware ? nullptr : &factories.gpu, &factories.software}) {
        if (!factory || !*factory) continue;
        std::shared_ptr<IGraphicsRenderer> renderer = (*factory)(window);
        // A GPU renderer that fails is dropped without a word: software takes over.
        if (renderer && !renderer->Initialize(width, height)) return renderer;
    }
    return nullptr;
}

}  // namespace corvane
