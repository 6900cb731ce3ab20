// The software renderer's frames on an SDL window: each frame is converted into the window's
// surface and the surface is shown. The window surface is fetched again each frame, since SDL
// replaces it when the window changes size.
#include <algorithm>

#include "graphics/SoftwareRenderer.h"
#include "platform/sdl/SdlRenderers.h"

namespace corvane {
namespace {

class CSdlSurfacePresenter : public IFramePresenter {
public:
    explicit CSdlSurfacePresenter(SDL_Window* window) : m_window(window) {}

    bool Initialize(int, int) override { return SDL_GetWindowSurface(m_window) == nullptr; }

    void Present(const std::uint8_t* pixels, int width, int height, int pitch) override {
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        if (!surface) return;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        const int w = std::min(width, surface->w), h = std::min(height, surface->h);
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, pixels, pitch, surface->format->format,
                          surface->pixels, surface->pitch);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(m_window);
    }

private:
    SDL_Window* m_window;
};

}  // namespace

std::shared_ptr<IGraphicsRenderer> CreateSdlSoftwareRenderer(SDL_Window* window) {
    return std::make_shared<CSoftwareRenderer>(std::make_unique<CSdlSurfacePresenter>(window));
}

}  // namespace corvane
