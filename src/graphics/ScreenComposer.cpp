/*
 * Composes frames on the renderer's back buffer: DrawFrame clears when needed, runs the scene
 * callback, draws the bar layers that SetBars made, presents and counts the frame; PresentAgain
 * presents with nothing drawn.
 */
#include "graphics/ScreenComposer.h"

namespace corvane {

void CScreenComposer::SetBars(std::shared_ptr<ISurface> bar, int secondX, int secondY) {
    m_barsChanged = true;
    if (!bar) {
        m_bars[0].reset();
        m_bars[1].reset();
        return;
    }
    m_barPlaces[1] = CMatrix2D();
    m_barPlaces[1].Translate(float(secondX), float(secondY));
    for (auto& layer : m_bars) {
        // Each call replaces both layers with new ones showing the new bar.
        layer = m_renderer->CreateLayer();
        layer->SetImage(bar);
    }
}

void CScreenComposer::DrawFrame(bool covered, const std::function<void()>& drawScene) {
    m_renderer->BeginFrame();
    m_renderer->SetTarget(nullptr);
    if (m_frames < 2 || !covered) m_renderer->ClearTarget();
    drawScene();
    // The scene may leave another target set; this puts the bars on the back buffer.
    m_renderer->SetTarget(nullptr);
    for (int i = 0; i < 2; ++i) {
        if (m_bars[i]) m_bars[i]->Draw(m_barPlaces[i], 255.0f);
    }
    m_renderer->Present();
    ++m_frames;
    m_barsChanged = false;
}

void CScreenComposer::PresentAgain() {
    m_renderer->BeginFrame();
    m_renderer->Present();
}

}  // namespace corvane
