// The software composition of one image layer onto a 32-bit target. A layer whose linear part is
// the identity, without mask and not 8-bit, is blended straight from its image (at the integer
// offset that point sampling gives); any other layer first gets a prepared copy: the part of the
// transformed image that lies inside the target, resampled into a 32-bit surface whose pixels
// outside the image are transparent. The prepared copy is kept until its inputs change.
//
// Sampling convention (the GPU renderer's shader uses the same): destination pixel (X, Y) is
// taken at its centre (X + 0.5, Y + 0.5), mapped through the inverse world matrix to (u, v) in
// image pixels; it lies in the image when 0 <= u < width and 0 <= v < height. Point sampling
// reads pixel (floor u, floor v). Bilinear sampling starts from (u - 0.5, v - 0.5), clamped at 0,
// in 16.16 fixed point: the integer part names the top-left neighbour, the top byte of the fraction
// gives the weights; a point without right and lower neighbours is point-sampled there.
// An 8-bit image reads as black with its value as alpha; a 24-bit image as opaque (byte 3 is
// ignored); a mask multiplies the alpha by (mask + 1) >> 8.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/Renderer.h"

namespace corvane {

// The content half of an image layer, shared by the software and the GPU layers.
class CImageLayerBase : public IImageLayer {
public:
    void SetImage(std::shared_ptr<ISurface> image) override;
    bool SetMask(std::shared_ptr<ISurface> mask) override;
    void SetClip(const CRect& clip) override { m_clip = clip; }
    void SetMode(int mode) override { m_mode = mode; }
    void SetColorKey(std::uint32_t key) override { m_colorKey = key; }
    const std::shared_ptr<ISurface>& GetImage() const override { return m_image; }
    const std::shared_ptr<ISurface>& GetMask() const override { return m_mask; }
    const CRect& GetClip() const override { return m_clip; }
    int GetMode() const override { return m_mode; }
    std::uint32_t GetColorKey() const override { return m_colorKey; }

protected:
    std::shared_ptr<ISurface> m_image;
    std::shared_ptr<ISurface> m_mask;
    CRect m_clip;
    int m_mode = BLEND_NORMAL;
    std::uint32_t m_colorKey = 0;
};

// The layer alpha as the blend loops take it: floor(alpha + 0.5) clamped to 0..255 (a layer alpha
// may be anything a script wrote); 0 for NaN.
int LayerAlphaByte(float alpha);

// Where the shown part of a layer comes from: `source` is the clip (or the whole image) cut to the
// image, and `world` maps its top-left pixel to the screen. False when nothing of it exists.
bool ShownPart(ISurface& image, const CRect& clip, const CMatrix2D& world, CRect& source,
               CMatrix2D& sourceWorld);

// The prepared copy of a layer and the inputs it was made from.
class CPreparedLayer {
public:
    // The resampled part of `source` (inside `image`) that lands in a target of targetWidth x
    // targetHeight, with `box` its place there; rebuilt only when an input changed. Null when
    // nothing lands in the target or memory runs out. With `pointOnly` every point is point-
    // sampled; `outside` is the pixel value where no image is.
    CSurface* Prepare(ISurface& image, ISurface* mask, const CRect& source, const CMatrix2D& world,
                      bool pointOnly, std::uint32_t outside, int targetWidth, int targetHeight,
                      CRect& box);

private:
    struct CInputs {
        const ISurface* image = nullptr;
        const ISurface* mask = nullptr;
        std::uint64_t imageVersion = 0, maskVersion = 0;
        CRect source;
        CMatrix2D world;
        bool pointOnly = false;
        std::uint32_t outside = 0;
        int targetWidth = 0, targetHeight = 0;
        bool operator==(const CInputs&) const = default;
    };
    bool m_valid = false;
    CInputs m_inputs;
    CSurface m_surface;
    CRect m_box;
};

// Composes one layer onto `target` (a 32- or 24-bit surface with addressable rows).
void ComposeLayer(ISurface& target, const IImageLayer& layer, const CMatrix2D& world, float alpha,
                  CPreparedLayer& prepared);

}  // namespace corvane
