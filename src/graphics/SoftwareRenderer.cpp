/*
 * Software renderers draw by composing each layer into the renderer's current draw target. The
 * base renderer is itself the 32-bit back buffer and gives each layer a shared pointer to itself;
 * CSoftwareRenderer also hands finished frames to its presenter and copies them out.
 */
#include "graphics/SoftwareRenderer.h"

#include <cstring>

namespace corvane {
namespace {

class CSoftwareLayer : public CImageLayerBase {
public:
    explicit CSoftwareLayer(std::shared_ptr<CSoftwareRendererBase> renderer)
        : m_renderer(std::move(renderer)) {}

    void Draw(const CMatrix2D& world, float alpha) override {
        // The target is looked up on every draw, so a SetTarget between draws takes effect.
        ComposeLayer(m_renderer->DrawTarget(), *this, world, alpha, m_prepared);
    }

private:
    std::shared_ptr<CSoftwareRendererBase> m_renderer;
    CPreparedLayer m_prepared;
};

}  // namespace

bool CSoftwareRendererBase::Initialize(int clientWidth, int clientHeight) {
    return clientWidth <= 0 || clientHeight <= 0 ||
           Create(clientWidth, clientHeight, PIXEL_BITS_32, 0);
}

std::shared_ptr<ISurface> CSoftwareRendererBase::GetTarget() {
    if (m_target) return m_target;
    // shared_from_this needs the renderer to be owned by a shared_ptr.
    return shared_from_this();
}

std::shared_ptr<IImageLayer> CSoftwareRendererBase::CreateLayer() {
    return std::make_shared<CSoftwareLayer>(shared_from_this());
}

bool CSoftwareRenderer::Initialize(int clientWidth, int clientHeight) {
    if (CSoftwareRendererBase::Initialize(clientWidth, clientHeight)) return true;
    // Having no presenter counts as success.
    return m_presenter && m_presenter->Initialize(clientWidth, clientHeight);
}

void CSoftwareRenderer::Present() {
    if (m_presenter && GetLine(0))
        m_presenter->Present(GetLine(0), GetWidth(), GetHeight(), GetPitch());
}

void CSoftwareRenderer::CaptureScreen(ISurface& surface) {
    if (surface.Create(GetWidth(), GetHeight(), PIXEL_BITS_24, 0)) return;
    surface.Lock();
    // Copies the back buffer even while another target is set; both formats use 4 bytes per pixel,
    // so rows are the same length.
    for (int y = 0; y < GetHeight(); ++y) std::memcpy(surface.GetLine(y), GetLine(y), GetPitch());
    surface.Unlock();
}

}  // namespace corvane
