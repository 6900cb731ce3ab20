// Draws whole frames through a renderer: begins the frame, clears the target while the scene may
// leave pixels unpainted (always in the first two frames), lets the scene draw, puts the letterbox
// bars over everything in back-buffer coordinates at full alpha, and presents. The two bars are
// two layers showing one surface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "graphics/Renderer.h"

namespace corvane {

class CScreenComposer {
public:
    explicit CScreenComposer(std::shared_ptr<IGraphicsRenderer> renderer)
        : m_renderer(std::move(renderer)) {}

    IGraphicsRenderer& Renderer() { return *m_renderer; }
    const std::shared_ptr<IGraphicsRenderer>& SharedRenderer() const { return m_renderer; }
    // Shows `bar` at (0, 0) and at (secondX, secondY); null removes the bars.
    void SetBars(std::shared_ptr<ISurface> bar, int secondX, int secondY);
    // One frame; `covered` says the scene paints every pixel of the target.
    void DrawFrame(bool covered, const std::function<void()>& drawScene);
    // Whether the next frame must be composed whatever the scene says: the first two frames, and
    // after the bars changed.
    bool NeedsCompose() const { return m_frames < 2 || m_barsChanged; }
    // Shows the last composed frame again without blending anything (the window system lost it).
    void PresentAgain();
    std::uint64_t FramesDrawn() const { return m_frames; }

private:
    std::shared_ptr<IGraphicsRenderer> m_renderer;
    std::shared_ptr<IImageLayer> m_bars[2];
    CMatrix2D m_barPlaces[2];
    std::uint64_t m_frames = 0;
    bool m_barsChanged = true;
};

}  // namespace corvane
