/*
 * Draws one fixed scene through any IGraphicsRenderer and reads it back. Image fills a surface
 * made by the renderer from a pixel function. DrawTestScene begins a frame, clears, draws the
 * layers in array order so that each blends over what came before, and presents. CaptureColours
 * turns the captured screen into 0xRRGGBB words. Only the renderer interface is used, so every
 * renderer is asked for the same pixels.
 */
#include "graphics/RenderScene.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace corvane {
namespace {

// A surface of the renderer's kind whose pixel (x, y) is pixel(x, y) (8-bit: the low byte).
std::shared_ptr<ISurface> Image(IGraphicsRenderer& renderer, int width, int height,
                                ISurface::PIXEL_BITS bits,
                                const std::function<std::uint32_t(int x, int y)>& pixel) {
    std::shared_ptr<ISurface> surface = renderer.CreateSurface();
    // Create returns true on failure, and the surface then comes back with none of its pixels
    // written.
    if (surface->Create(width, height, bits, 0)) return surface;
    surface->Lock();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = surface->GetLine(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t value = pixel(x, y);
            // 8-bit surfaces take one byte per pixel, the low byte of the value. Every other
            // format takes the whole 32-bit word, copied in the machine's byte order.
            if (bits == ISurface::PIXEL_BITS_8) {
                row[x] = std::uint8_t(value);
            } else {
                std::memcpy(row + 4 * x, &value, 4);
            }
        }
    }
    surface->Unlock();
    return surface;
}

// True on the outermost ring of pixels, which the resampled layers set to 0.
bool Border(int x, int y, int width, int height) {
    return x == 0 || y == 0 || x == width - 1 || y == height - 1;
}

// A transform that only moves the image to (x, y).
CMatrix2D At(float x, float y) {
    CMatrix2D m;
    m.Translate(x, y);
    return m;
}

}  // namespace

void DrawTestScene(IGraphicsRenderer& renderer) {
    using P = ISurface;
    renderer.BeginFrame();
    renderer.SetTarget(nullptr);
    renderer.ClearTarget();
    struct CSceneLayer {
        std::shared_ptr<ISurface> image;
        std::shared_ptr<ISurface> mask;
        int mode;
        CMatrix2D world;
        float alpha;
        CRect clip;
    };
    const int W = kSceneWidth, H = kSceneHeight;
    CMatrix2D rotated = At(44, 30);
    // Rotates by 30 degrees; the translation by -8, -6 is half of the rotated 16 by 12 image.
    rotated.Rotate(float(M_PI / 6));
    rotated.Translate(-8, -6);
    CMatrix2D scaled = At(2, 2);
    scaled.Scale(1.5f, 1.25f);
    CMatrix2D mirrored = At(60, 2);
    mirrored.Scale(-1, 1);
    // The background's channels stay within a byte across the 64 by 48 scene: red x * 4 peaks at
    // 252 and green y * 5 at 235, with blue fixed at 0x40 and alpha 0xFF. In the alpha ramp below,
    // x * 12 reaches 228 at x = 19.
    const CSceneLayer layers[] = {
        // Opaque background: a copy.
        {Image(renderer, W, H, P::PIXEL_BITS_24,
               [](int x, int y) { return 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | 0x40; }),
         nullptr,
         BLEND_NORMAL,
         At(0, 0),
         255,
         {}},
        // Straight alpha ramp, partial layer alpha.
        {Image(renderer, 20, 12, P::PIXEL_BITS_32,
               [](int x, int y) { return std::uint32_t(x * 12) << 24 | 0xE0 << 16 | y * 20; }),
         nullptr,
         BLEND_NORMAL,
         At(22, 1),
         200,
         {}},
        {Image(renderer, 14, 10, P::PIXEL_BITS_24,
               [](int x, int y) { return std::uint32_t(x * 9 << 16 | y * 13 << 8 | 0x60); }),
         nullptr,
         BLEND_ADD,
         At(46, 16),
         255,
         {}},
        {Image(renderer, 12, 12, P::PIXEL_BITS_32,
               [](int x, int y) { return 0x80000000u | (x * 20) << 8 | (255 - y * 20); }),
         nullptr,
         BLEND_MULTIPLY,
         At(4, 20),
         255,
         {}},
        {Image(renderer, 16, 8, P::PIXEL_BITS_24,
               [](int x, int y) { return std::uint32_t((x * 15) << 16 | 0x3000 | y * 30); }),
         nullptr,
         BLEND_SCREEN,
         At(18, 38),
         160,
         {}},
        // Rotated, bilinear.
        {Image(renderer, 16, 12, P::PIXEL_BITS_32,
               [](int x, int y) {
                   if (Border(x, y, 16, 12)) return 0u;
                   // Opaque 3 by 3 checks in two alternating colours.
                   return 0xFF000000u | ((x / 3 + y / 3) % 2 ? 0xF0F020u : 0x2040C0u);
               }),
         nullptr,
         BLEND_NORMAL,
         rotated,
         255,
         {}},
        // Scaled 24-bit image under an 8-bit mask.
        {Image(renderer, 12, 10, P::PIXEL_BITS_24,
               [](int x, int y) { return std::uint32_t(0xC0 << 16 | x * 20 << 8 | y * 25); }),
         Image(renderer, 12, 10, P::PIXEL_BITS_8,
               [](int x, int y) { return Border(x, y, 12, 10) ? 0u : std::uint32_t(x * 22); }),
         BLEND_NORMAL,
         scaled,
         230,
         {}},
        // Mirrored and clipped.
        {Image(renderer, 12, 8, P::PIXEL_BITS_24,
               [](int x, int y) { return std::uint32_t(x < 6 ? 0xFF4000 : 0x0040F0) + y; }),
         nullptr, BLEND_NORMAL, mirrored, 255, CRect(2, 1, 8, 6)},
        // Colour key: magenta is not drawn.
        {Image(renderer, 8, 8, P::PIXEL_BITS_24,
               [](int x, int y) { return (x + y) % 3 ? 0xFF00FFu : 0x10E010u; }),
         nullptr,
         BLEND_COLOR_KEY,
         At(36, 38),
         255,
         {}},
        // An 8-bit image: black with its value as alpha.
        {Image(renderer, 10, 6, P::PIXEL_BITS_8,
               [](int x, int y) { return std::uint32_t(x * 25 + y); }),
         nullptr,
         BLEND_NORMAL,
         At(52, 40),
         255,
         {}},
    };
    // Each entry gets a fresh IImageLayer. The colour key 0xFF00FF is set on all of them, and
    // every layer but the mirrored one gets the empty CRect as its clip.
    for (const CSceneLayer& entry : layers) {
        std::shared_ptr<IImageLayer> layer = renderer.CreateLayer();
        layer->SetImage(entry.image);
        if (entry.mask) layer->SetMask(entry.mask);
        layer->SetMode(entry.mode);
        layer->SetColorKey(0xFF00FF);
        layer->SetClip(entry.clip);
        // Draw takes the layer's world transform and its layer alpha, where 255 is full.
        layer->Draw(entry.world, entry.alpha);
    }
    renderer.Present();
}

std::vector<std::uint32_t> CaptureColours(IGraphicsRenderer& renderer) {
    std::shared_ptr<ISurface> shot = renderer.CreateSurface();
    renderer.CaptureScreen(*shot);
    std::vector<std::uint32_t> colours;
    shot->Lock();
    // The loop stops at the first row GetLine cannot give, so a failed capture yields an empty
    // vector.
    for (int y = 0; y < shot->GetHeight() && shot->GetLine(y); ++y) {
        const std::uint8_t* row = shot->GetLine(y);
        for (int x = 0; x < shot->GetWidth(); ++x) {
            // Bytes 0, 1 and 2 of each four-byte pixel become the low, middle and high bytes of
            // the word; the fourth byte is dropped.
            colours.push_back(row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16);
        }
    }
    shot->Unlock();
    return colours;
}

std::string GoldenScenePath() {
    // Adjacent string literals join at compile time with the source directory the build defines.
    return CORVANE_SOURCE_DIR "/tests/graphics/fixtures/render_scene.png";
}

}  // namespace corvane
