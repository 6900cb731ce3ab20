// The software renderers: each is a 32-bit surface that is its own back buffer, composes layers
// with the software compositor and makes plain memory surfaces. CSoftwareRenderer shows each frame
// through a presenter that the platform gives (none in headless runs) and captures its own
// pixels; CNullRenderer never shows anything and composes off-screen.
#pragma once

#include <memory>

#include "graphics/Compositor.h"
#include "graphics/Renderer.h"

namespace corvane {

// Puts a finished frame on the window.
class IFramePresenter {
public:
    virtual ~IFramePresenter() = default;
    // Readies the window for frames of width x height; true on failure.
    virtual bool Initialize(int width, int height) = 0;
    // Shows `height` rows of `width` pixels (0xAARRGGBB words), rows `pitch` bytes apart.
    virtual void Present(const std::uint8_t* pixels, int width, int height, int pitch) = 0;
};

class CSoftwareRendererBase : public CSurface,
                              public IGraphicsRenderer,
                              public std::enable_shared_from_this<CSoftwareRendererBase> {
public:
    bool Initialize(int clientWidth, int clientHeight) override;
    void BeginFrame() override {}
    void Present() override {}
    void ClearTarget() override { DrawTarget().Clear(); }
    int GetBackBufferWidth() const override { return GetWidth(); }
    int GetBackBufferHeight() const override { return GetHeight(); }
    std::shared_ptr<ISurface> GetTarget() override;
    void SetTarget(std::shared_ptr<ISurface> target) override { m_target = std::move(target); }
    void CaptureScreen(ISurface&) override {}
    std::shared_ptr<IImageLayer> CreateLayer() override;
    std::shared_ptr<ISurface> CreateSurface() override { return std::make_shared<CSurface>(); }
    bool IsSoftware() const override { return true; }

    // The surface layers compose onto now.
    ISurface& DrawTarget() { return m_target ? *m_target : static_cast<ISurface&>(*this); }

private:
    std::shared_ptr<ISurface> m_target;
};

class CSoftwareRenderer : public CSoftwareRendererBase {
public:
    // Without a presenter the frames stay in memory (the headless runner).
    explicit CSoftwareRenderer(std::unique_ptr<IFramePresenter> presenter = nullptr)
        : m_presenter(std::move(presenter)) {}

    bool Initialize(int clientWidth, int clientHeight) override;
    void Present() override;
    void CaptureScreen(ISurface& surface) override;

private:
    std::unique_ptr<IFramePresenter> m_presenter;
};

class CNullRenderer : public CSoftwareRendererBase {};

}  // namespace corvane
