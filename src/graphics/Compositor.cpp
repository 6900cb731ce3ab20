/*
 * Draws one image layer onto a 32-bit target. ComposeLayer turns the layer alpha into a byte and
 * finds the shown part of the image with ShownPart. A layer that is only shifted, has no mask and
 * is not 8-bit is blended straight from the image by whole pixels. Any other layer is first
 * resampled through the inverse matrix by CPreparedLayer into a 32-bit surface with alpha, which
 * is reused while the inputs and content versions stay the same, and that surface is blended.
 * SetImage and SetMask keep the mask matched to the image it belongs to.
 */
#include "graphics/Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace corvane {
namespace {

// The shown part of the image as 32-bit pixels (8-bit is black with alpha, 24-bit opaque), its
// rows looked up once per preparation.
template <ISurface::PIXEL_BITS BITS>
struct CSourceView {
    std::vector<const std::uint8_t*> rows;      // the shown part's rows, from its left edge
    std::vector<const std::uint8_t*> maskRows;  // empty without a mask

    // 24-bit images are read as four bytes a pixel too, with byte 3 forced to 255, so every format
    // reaches the blend as colour plus alpha.
    void Fetch(int x, int y, std::uint8_t out[4]) const {
        const std::uint8_t* row = rows[y];
        if (BITS == ISurface::PIXEL_BITS_8) {
            out[0] = out[1] = out[2] = 0;
            out[3] = row[x];
        } else {
            std::memcpy(out, row + 4 * x, 4);
            if (BITS == ISurface::PIXEL_BITS_24) out[3] = 255;
        }
    }
    int FetchMask(int x, int y) const { return maskRows[y][x]; }
};

// Bilinear weights of the four neighbours for the fraction bytes fx, fy.
void Weights(int fx, int fy, int w[4]) {
    // Example: fx = fy = 0 gives 256, 1, 1, 1, so the top-left neighbour alone decides the result:
    // 255 * 256 >> 8 is 255 and each other term is 0.
    w[0] = (((255 - fx) * (256 - fy)) >> 8) + 1;
    w[1] = ((fx * (256 - fy)) >> 8) + 1;
    w[2] = (((255 - fx) * (fy + 1)) >> 8) + 1;
    w[3] = ((fx * (fy + 1)) >> 8) + 1;
}

// One prepared pixel from the 16.16 image position (u, v), known to lie in the image.
template <class View>
void Sample(const View& view, int width, int height, std::int64_t u, std::int64_t v, bool pointOnly,
            std::uint8_t out[4]) {
    const bool masked = !view.maskRows.empty();
    if (pointOnly) {
        const int x = int(u >> 16), y = int(v >> 16);
        view.Fetch(x, y, out);
        // Mask 255 keeps the alpha as it is ((a * 256) >> 8), and mask 0 gives 0.
        if (masked) out[3] = std::uint8_t((out[3] * (view.FetchMask(x, y) + 1)) >> 8);
        return;
    }
    // Bilinear sampling works on pixel centres, so half a pixel is taken off; at the top and left
    // edges the position is held at 0.
    const std::int64_t su = std::max<std::int64_t>(u - 0x8000, 0);
    const std::int64_t sv = std::max<std::int64_t>(v - 0x8000, 0);
    const int x = int(su >> 16), y = int(sv >> 16);
    // On the last column or row there is no right or lower neighbour, so the nearest pixel is used
    // as it is.
    if (x + 1 >= width || y + 1 >= height) {
        view.Fetch(x, y, out);
        if (masked) out[3] = std::uint8_t((out[3] * (view.FetchMask(x, y) + 1)) >> 8);
        return;
    }
    int w[4];
    // The fraction bytes are bits 8 to 15 of the 16.16 positions.
    Weights(int((su >> 8) & 0xFF), int((sv >> 8) & 0xFF), w);
    std::uint8_t p[4][4];
    const int nx[4] = {x, x + 1, x, x + 1}, ny[4] = {y, y, y + 1, y + 1};
    for (int k = 0; k < 4; ++k) view.Fetch(nx[k], ny[k], p[k]);
    for (int c = 0; c < 4; ++c) {
        int sum = 0;
        // Each weighted term is shifted on its own before the sum.
        for (int k = 0; k < 4; ++k) sum += (w[k] * p[k][c]) >> 8;
        out[c] = std::uint8_t(sum);
    }
    if (masked) {
        int m = 0;
        // The mask is interpolated with the same weights as the colours.
        for (int k = 0; k < 4; ++k) m += (w[k] * view.FetchMask(nx[k], ny[k])) >> 8;
        out[3] = std::uint8_t((out[3] * (m + 1)) >> 8);
    }
}

// Walks the box with the inverse matrix in 16.16 fixed point, one prepared pixel each.
template <ISurface::PIXEL_BITS BITS>
void Resample(ISurface& image, ISurface* mask, const CRect& source, const CMatrix2D& inverse,
              bool pointOnly, std::uint32_t outside, const CRect& box, CSurface& out) {
    CSourceView<BITS> view;
    const int bytes = BITS == ISurface::PIXEL_BITS_8 ? 1 : 4;
    for (int y = 0; y < source.GetHeight(); ++y) {
        // The rows start at the shown part's top-left, so Fetch takes coordinates within the shown
        // part.
        view.rows.push_back(image.GetLine(source.GetTop() + y) + bytes * source.GetLeft());
        if (mask) view.maskRows.push_back(mask->GetLine(source.GetTop() + y) + source.GetLeft());
    }
    const int width = source.GetWidth(), height = source.GetHeight();
    const std::int64_t limitU = std::int64_t(width) << 16, limitV = std::int64_t(height) << 16;
    // 16.16 positions, kept far from overflow: beyond 2^30 pixels every point is outside anyway,
    // and a NaN from a degenerate matrix lands outside too.
    auto fixed = [](double value) {
        constexpr double kLimit = 70368744177664.0;  // 2^46
        const double scaled = std::floor(value * 65536.0 + 0.5);
        if (!(scaled > -kLimit)) return -std::int64_t(kLimit);
        return std::int64_t(std::min(scaled, kLimit));
    };
    // Moving one pixel right in the box adds the inverse matrix's first column to (u, v).
    const std::int64_t stepU = fixed(inverse.a), stepV = fixed(inverse.c);
    for (int y = 0; y < box.GetHeight(); ++y) {
        // Each row starts at the centre of the box's left pixel; the other pixels are reached by
        // the steps.
        const double cx = box.GetLeft() + 0.5, cy = box.GetTop() + y + 0.5;
        std::int64_t u = fixed(double(inverse.a) * cx + double(inverse.b) * cy + inverse.tx);
        std::int64_t v = fixed(double(inverse.c) * cx + double(inverse.d) * cy + inverse.ty);
        std::uint8_t* pixel = out.GetLine(y);
        for (int x = 0; x < box.GetWidth(); ++x, u += stepU, v += stepV, pixel += 4) {
            // Pixels that map outside the image get `outside` in its native byte order.
            if (u < 0 || v < 0 || u >= limitU || v >= limitV) {
                std::memcpy(pixel, &outside, 4);
                continue;
            }
            Sample(view, width, height, u, v, pointOnly, pixel);
        }
    }
}

// Floors a float into an int range without overflow (a huge scale gives huge boxes).
int ClampToInt(float value, int low, int high) {
    // NaN and anything at or below `low` give `low`; callers pass floored or ceiled values, so the
    // truncation loses nothing.
    if (!(value > float(low))) return low;
    if (value >= float(high)) return high;
    return int(value);
}

}  // namespace

// A mask matched the old image's size, so a new image drops it.
void CImageLayerBase::SetImage(std::shared_ptr<ISurface> image) {
    m_image = std::move(image);
    m_mask.reset();
}

// Returns true when the mask is rejected, and the previous mask then stays. A null mask clears the
// mask and reports success.
bool CImageLayerBase::SetMask(std::shared_ptr<ISurface> mask) {
    if (!mask) {
        m_mask.reset();
        return false;
    }
    if (!m_image || m_image->GetPixelBits() == ISurface::PIXEL_BITS_8 ||
        mask->GetPixelBits() != ISurface::PIXEL_BITS_8 || mask->GetWidth() != m_image->GetWidth() ||
        mask->GetHeight() != m_image->GetHeight()) {
        return true;
    }
    m_mask = std::move(mask);
    return false;
}

// NaN and values at or below 0 give 0; otherwise it rounds half up, so 127.5 gives 128.
int LayerAlphaByte(float alpha) {
    if (!(alpha > 0.0f)) return 0;
    if (alpha >= 255.0f) return 255;
    return int(std::floor(alpha + 0.5f));
}

bool ShownPart(ISurface& image, const CRect& clip, const CMatrix2D& world, CRect& source,
               CMatrix2D& sourceWorld) {
    const CRect whole(0, 0, image.GetWidth(), image.GetHeight());
    sourceWorld = world;
    // An empty clip shows the whole image.
    if (clip.IsEmpty()) {
        source = whole;
    } else {
        // The clip's top-left sits at the layer origin; where the clip starts outside the image,
        // the shown pixels move by as much.
        source = clip.Intersect(whole);
        // Example: a clip at (-10, -5) on a 50 x 50 image leaves source (0, 0, 50, 50), and
        // sourceWorld is translated by (10, 5).
        if (source.GetLeft() != clip.GetLeft() || source.GetTop() != clip.GetTop()) {
            sourceWorld.Translate(float(source.GetLeft() - clip.GetLeft()),
                                  float(source.GetTop() - clip.GetTop()));
        }
    }
    return !source.IsEmpty();
}

CSurface* CPreparedLayer::Prepare(ISurface& image, ISurface* mask, const CRect& source,
                                  const CMatrix2D& world, bool pointOnly, std::uint32_t outside,
                                  int targetWidth, int targetHeight, CRect& box) {
    CInputs inputs{&image,
                   mask,
                   image.GetContentVersion(),
                   mask ? mask->GetContentVersion() : 0,
                   source,
                   world,
                   pointOnly,
                   outside,
                   targetWidth,
                   targetHeight};
    // Equal inputs, including both content versions, return the previous result, even an empty
    // one.
    if (m_valid && inputs == m_inputs) {
        box = m_box;
        return m_box.IsEmpty() ? nullptr : &m_surface;
    }
    // The inputs are recorded before any early return, so a degenerate or off-target result is
    // cached as empty too.
    m_valid = true;
    m_inputs = inputs;
    m_box = CRect();
    box = m_box;
    const float w = float(source.GetWidth()), h = float(source.GetHeight());
    const CMatrix2D inverse(world, true);
    // A zero determinant has no inverse, so nothing is drawn.
    if (world.a * world.d - world.b * world.c == 0.0f) return nullptr;  // a degenerate line

    // The box of the transformed image edges, cut to the target before anything is allocated.
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    for (int i = 0; i < 4; ++i) {
        float x, y;
        world.TransformPoint(corners[i][0], corners[i][1], x, y);
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    // Floor and ceil take in pixels the edges only partly cover, and the box is cut to the target
    // before the surface is allocated.
    const int left = ClampToInt(std::floor(minX), 0, targetWidth);
    const int top = ClampToInt(std::floor(minY), 0, targetHeight);
    const int right = ClampToInt(std::ceil(maxX), 0, targetWidth);
    const int bottom = ClampToInt(std::ceil(maxY), 0, targetHeight);
    if (right <= left || bottom <= top) return nullptr;
    // A non-zero result from Create means no surface, and the box stays empty.
    if (m_surface.Create(right - left, bottom - top, ISurface::PIXEL_BITS_32, 0)) return nullptr;
    m_box = CRect(left, top, right - left, bottom - top);
    box = m_box;

    switch (image.GetPixelBits()) {
        case ISurface::PIXEL_BITS_8:
            Resample<ISurface::PIXEL_BITS_8>(image, mask, source, inverse, pointOnly, outside,
                                             m_box, m_surface);
            break;
        case ISurface::PIXEL_BITS_24:
            Resample<ISurface::PIXEL_BITS_24>(image, mask, source, inverse, pointOnly, outside,
                                              m_box, m_surface);
            break;
        case ISurface::PIXEL_BITS_32:
            Resample<ISurface::PIXEL_BITS_32>(image, mask, source, inverse, pointOnly, outside,
                                              m_box, m_surface);
            break;
    }
    m_surface.ContentWritten();
    return &m_surface;
}

void ComposeLayer(ISurface& target, const IImageLayer& layer, const CMatrix2D& world, float alpha,
                  CPreparedLayer& prepared) {
    const int a = LayerAlphaByte(alpha);
    ISurface* image = layer.GetImage().get();
    // Nothing is drawn at alpha 0, without an image, on a target that is not 4 bytes a pixel, or
    // when the target or image gives no pixel rows.
    if (a == 0 || !image || target.GetBytesPerPixel() != 4 || !target.GetLine(0) ||
        !image->GetLine(0)) {
        return;
    }
    CRect source;
    CMatrix2D sourceWorld;
    if (!ShownPart(*image, layer.GetClip(), world, source, sourceWorld)) return;
    ISurface* mask = layer.GetMask().get();
    // A mask without pixel rows is ignored.
    if (mask && !mask->GetLine(0)) mask = nullptr;
    const int mode = layer.GetMode();
    const CRect targetRect(0, 0, target.GetWidth(), target.GetHeight());

    ISurface* from = image;
    bool alphaSource = image->GetPixelBits() == ISurface::PIXEL_BITS_32;
    CRect box;
    int fromX = 0, fromY = 0;  // the pixel of `from` that goes to box's top-left
    if (sourceWorld.IsLinearIdentity() && !mask &&
        image->GetPixelBits() != ISurface::PIXEL_BITS_8) {
        // Point sampling at an untransformed layer is a shift by whole pixels.
        constexpr int kFar = 1 << 30;  // any offset beyond lands outside every target
        // tx is rounded to a whole pixel, with halves going down: tx 3.4 gives dx 3, tx 3.6 gives
        // 4 and tx 3.5 gives 3.
        const int dx = -ClampToInt(std::floor(0.5f - sourceWorld.tx), -kFar, kFar);
        const int dy = -ClampToInt(std::floor(0.5f - sourceWorld.ty), -kFar, kFar);
        box = CRect(dx, dy, source.GetWidth(), source.GetHeight()).Intersect(targetRect);
        // Example: dx = -5 with the source starting at 0 gives a box starting at target column 0
        // that reads from image column 5.
        fromX = source.GetLeft() + box.GetLeft() - dx;
        fromY = source.GetTop() + box.GetTop() - dy;
    } else {
        // Colour keys are matched on exact image pixels, and the outside must not match nothing.
        const bool keyed = mode == BLEND_COLOR_KEY;
        // Outside pixels carry the key and are skipped as keyed; in other modes they are 0, whose
        // alpha byte of 0 leaves the target as it is.
        const std::uint32_t outside = keyed ? (layer.GetColorKey() & 0xFFFFFFu) : 0;
        from = prepared.Prepare(*image, mask, source, sourceWorld,
                                keyed || sourceWorld.IsLinearIdentity(), outside, target.GetWidth(),
                                target.GetHeight(), box);
        // The prepared surface is always 32-bit with alpha.
        alphaSource = true;
    }
    if (!from || box.IsEmpty()) return;
    // A full layer alpha selects the loops that do not scale by it.
    const BlendRowFunction blend = GetBlendRow(mode, alphaSource, a == 255);
    if (!blend) return;
    for (int y = 0; y < box.GetHeight(); ++y) {
        // The colour key is passed for every mode, and only the colour-key loops use it.
        blend(target.GetLine(box.GetTop() + y) + 4 * box.GetLeft(),
              from->GetLine(fromY + y) + 4 * fromX, box.GetWidth(), a, layer.GetColorKey());
    }
    target.ContentWritten();
}

}  // namespace corvane
