// Renderers: a renderer owns the drawing target of the game window, manufactures the surfaces and
// image layers that match it, and puts image layers on the target with the engine's blend modes.
// A frame is BeginFrame, an optional ClearTarget, one Draw per visible image layer, Present.
// The software compositor is the reference for every mode's pixels; the GPU renderer follows it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Blend.h"
#include "graphics/Geometry.h"
#include "graphics/Surface.h"
#include "graphics/SurfaceManager.h"

namespace corvane {

// The renderer's half of an image layer: what it shows (image, mask, clip, mode, key colour) and
// how it is put on the renderer's current target. The display's layer holds one of these.
class IImageLayer {
public:
    virtual ~IImageLayer() = default;
    // Replaces the image and drops the mask.
    virtual void SetImage(std::shared_ptr<ISurface> image) = 0;
    // Takes an empty mask (removes it) or an 8-bit mask of exactly the image's size over a 24- or
    // 32-bit image; returns true and keeps the old mask for any other.
    virtual bool SetMask(std::shared_ptr<ISurface> mask) = 0;
    // The part of the image shown, drawn with its top-left at the layer's origin; an empty
    // rectangle shows the whole image.
    virtual void SetClip(const CRect& clip) = 0;
    virtual void SetMode(int mode) = 0;
    // Pixels whose low 24 bits equal the key are not drawn in BLEND_COLOR_KEY mode.
    virtual void SetColorKey(std::uint32_t key) = 0;
    virtual const std::shared_ptr<ISurface>& GetImage() const = 0;
    virtual const std::shared_ptr<ISurface>& GetMask() const = 0;
    virtual const CRect& GetClip() const = 0;
    virtual int GetMode() const = 0;
    virtual std::uint32_t GetColorKey() const = 0;
    // Draws onto the renderer's current target: image pixel (x, y) of the shown part goes through
    // `world`; `alpha` is 0.0 to 255.0 (values beyond are clamped; nothing is drawn at 0).
    virtual void Draw(const CMatrix2D& world, float alpha) = 0;
};

class IGraphicsRenderer : public ISurfaceFactory {
public:
    ~IGraphicsRenderer() override = default;
    // Sizes the back buffer to the window's client area; true on failure (the renderer is then
    // unusable and is discarded).
    virtual bool Initialize(int clientWidth, int clientHeight) = 0;
    virtual void BeginFrame() = 0;
    virtual void Present() = 0;
    // The current target becomes all zero.
    virtual void ClearTarget() = 0;
    virtual int GetBackBufferWidth() const = 0;
    virtual int GetBackBufferHeight() const = 0;
    // The surface draws go to; the software renderers return themselves for the back buffer.
    virtual std::shared_ptr<ISurface> GetTarget() = 0;
    // Later draws go to `target` (a surface this renderer made); null means the back buffer.
    virtual void SetTarget(std::shared_ptr<ISurface> target) = 0;
    // `surface` is re-created as PIXEL_BITS_24 at the back-buffer size with a copy of the last
    // composed frame.
    virtual void CaptureScreen(ISurface& surface) = 0;
    virtual std::shared_ptr<IImageLayer> CreateLayer() = 0;
    // Whether this is one of the software renderers (they never resize).
    virtual bool IsSoftware() const = 0;
    // The device that draws, as its driver names it; empty for the software renderers.
    virtual std::string DeviceName() const { return ""; }
};

}  // namespace corvane
