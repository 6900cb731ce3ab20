/*
 * Tests for the software compositor, which draws an image layer onto a renderer's back buffer or
 * onto another target surface, under a world matrix and a layer alpha. Solid and SetPixel build
 * the source images. CScene prepares a renderer and one layer. Each test sets an image and, where
 * needed, a clip, mask, mode or colour key on the layer, then calls Draw once and reads pixels
 * back with their alpha byte masked off. The tests cover bilinear sampling, rotation, mirroring,
 * clipping, alpha clamping, extreme or degenerate matrices, 8-bit and masked images, colour keys,
 * image changes between draws, render targets and screen capture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "graphics/SoftwareRenderer.h"

namespace corvane {
namespace {

// The tests treat a false return from Create, Initialize and SetMask as success. The surface keeps
// the size and depth it is given, and every pixel is set to `value`.
std::shared_ptr<CSurface> Solid(int width, int height, ISurface::PIXEL_BITS bits,
                                std::uint32_t value) {
    auto surface = std::make_shared<CSurface>();
    EXPECT_FALSE(surface->Create(width, height, bits, 0));
    surface->Fill(value);
    return surface;
}

// Writes a whole 4-byte word at byte 4*x of row y. The tests use it on both 24- and 32-bit images.
// ContentWritten then reports the raw write to the surface.
void SetPixel(ISurface& surface, int x, int y, std::uint32_t value) {
    std::memcpy(surface.GetLine(y) + 4 * x, &value, 4);
    surface.ContentWritten();
}

// A renderer with a width x height back buffer filled with `background`, and one layer on it.
struct CScene {
    std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
    std::shared_ptr<IImageLayer> layer;

    CScene(int width, int height, std::uint32_t background) {
        EXPECT_FALSE(renderer->Initialize(width, height));
        renderer->Fill(background);
        layer = renderer->CreateLayer();
    }
    // Drops the top byte, so expected values compare colour only.
    std::uint32_t At(int x, int y) { return renderer->GetPixel({x, y}) & 0xFFFFFFu; }
};

TEST(Compositor, BilinearSamplesAtPixelCentres) {
    CScene scene(4, 2, 0);
    // Column 0 stays opaque black and column 1 becomes white, so each sample reads the bilinear
    // weight of the right column.
    auto image = Solid(2, 2, ISurface::PIXEL_BITS_24, 0xFF000000);
    for (int y = 0; y < 2; ++y) SetPixel(*image, 1, y, 0xFFFFFFFF);
    scene.layer->SetImage(image);
    CMatrix2D twice;
    twice.Scale(2, 1);
    scene.layer->Draw(twice, 255);
    // Centres 0.5, 1.5, 2.5, 3.5 map to 0.25, 0.75, 1.25, 1.75: clamped, a quarter, three
    // quarters, and the last column without a right neighbour.
    const std::uint32_t expected[] = {0x000000, 0x404040, 0xC0C0C0, 0xFFFFFF};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(scene.At(x, 0), expected[x]) << "x " << x;
}

// The three steps apply last-first: the image centre (5,5) goes to the origin, turns 45 degrees,
// and lands on (10,10). Its half diagonal of 5*sqrt(2), about 7.07, gives the span noted below.
TEST(Compositor, RotatedLayerLeavesTheCornersOfItsBoxAlone) {
    CScene scene(20, 20, 0x0000FF);
    scene.layer->SetImage(Solid(10, 10, ISurface::PIXEL_BITS_24, 0x00FF0000));
    CMatrix2D world;
    world.Translate(10, 10);
    world.Rotate(float(M_PI / 4));
    world.Translate(-5, -5);
    scene.layer->Draw(world, 255);
    // Inside, the bilinear weights sum a constant colour (and its alpha) to 253..255.
    EXPECT_LE(scene.At(10, 10) & 0xFF, 2u);
    EXPECT_GE(scene.At(10, 10) >> 16, 250u);
    // The rotated square spans about 2.9 to 17.1 on both axes; its box corners stay blue.
    for (auto [x, y] : {std::pair{3, 3}, {16, 3}, {3, 16}, {16, 16}}) {
        EXPECT_EQ(scene.At(x, y), 0x0000FFu) << x << "," << y;
    }
    // The centre of (10,4) is (10.5,4.5), only 0.5+5.5 = 6 from the middle in |dx|+|dy|, below
    // 7.07, so it lies inside near the top vertex.
    EXPECT_GE(scene.At(10, 4) >> 16, 250u);
}

TEST(Compositor, MirroredAndClippedLayers) {
    // Pixel 0 is blue (low byte), pixel 1 is black and pixel 2 is red, all opaque.
    auto image = Solid(3, 1, ISurface::PIXEL_BITS_32, 0xFF000000);
    SetPixel(*image, 0, 0, 0xFF0000FF);
    SetPixel(*image, 2, 0, 0xFFFF0000);
    {
        CScene scene(3, 1, 0);
        scene.layer->SetImage(image);
        CMatrix2D mirror;
        // The matrix maps x to 3 - x, so image column 0, blue, ends at x 2, and column 2, red,
        // ends at x 0.
        mirror.Translate(3, 0);
        mirror.Scale(-1, 1);
        scene.layer->Draw(mirror, 255);
        EXPECT_EQ(scene.At(0, 0), 0xFF0000u);
        EXPECT_EQ(scene.At(2, 0), 0x0000FFu);
    }
    {
        // The clip's top-left goes to the layer origin; a fractional offset rounds to the pixel
        // whose centre it covers.
        CScene scene(4, 1, 0x123456);
        scene.layer->SetImage(image);
        // The clip keeps image columns 1 and 2 (black, red). An offset of 1.6 puts them at x 2 and
        // 3, so x 0 and 1 keep the background.
        scene.layer->SetClip(CRect(1, 0, 2, 1));
        CMatrix2D world;
        world.Translate(1.6f, 0);
        scene.layer->Draw(world, 255);
        const std::uint32_t expected[] = {0x123456, 0x123456, 0x000000, 0xFF0000};
        for (int x = 0; x < 4; ++x) EXPECT_EQ(scene.At(x, 0), expected[x]) << "x " << x;
    }
}

TEST(Compositor, LayerAlphaIsClampedBeforeBlending) {
    struct Case {
        float alpha;
        std::uint32_t expected;
    } cases[] = {{300.0f, 0x0000C8}, {255.0f, 0x0000C8}, {-5.0f, 0x640000},
                 {0.4f, 0x640000},   {NAN, 0x640000},    {127.6f, 0x320064}};
    for (const Case& c : cases) {
        CScene scene(2, 2, 0x640000);
        scene.layer->SetImage(Solid(2, 2, ISurface::PIXEL_BITS_24, 0x0000C8));
        scene.layer->Draw(CMatrix2D(), c.alpha);
        EXPECT_EQ(scene.At(1, 1), c.expected) << "alpha " << c.alpha;
    }
}

TEST(Compositor, HugeScaleResamplesOnlyWhatTheTargetShows) {
    CScene scene(8, 8, 0);
    auto image = Solid(2, 2, ISurface::PIXEL_BITS_32, 0xFF00FF00);
    SetPixel(*image, 1, 1, 0xFFFF0000);
    scene.layer->SetImage(image);
    CMatrix2D world;
    // Pixel (7,7) maps back to about 7.5e-6 in the image, deep inside the green top-left pixel, so
    // the red pixel at (1,1) never shows.
    world.Scale(1e6f, 1e6f);  // a box of 2e6 x 2e6 pixels, far beyond any allocation
    scene.layer->Draw(world, 255);
    EXPECT_EQ(scene.At(0, 0), 0x00FF00u);
    EXPECT_EQ(scene.At(7, 7), 0x00FF00u);
}

TEST(Compositor, DegenerateMatricesDrawNothingOrStayInside) {
    struct Case {
        const char* name;
        // Arguments run row by row as (a, b, tx, c, d, ty), as the rotation check in
        // MatrixOperations shows.
        CMatrix2D world;
    } cases[] = {
        {"scale 0", CMatrix2D(0, 0, 1, 0, 0, 1)},
        {"NaN", CMatrix2D(NAN, 0, 0, 0, 1, 0)},
        {"infinite offset", CMatrix2D(1, 0, INFINITY, 0, 1, 0)},
        {"far offset", CMatrix2D(1, 0, 3e9f, 0, 1, -3e9f)},
        {"tiny scale", CMatrix2D(1e-30f, 0, 0, 0, 1e-30f, 0)},
        {"far and rotated", CMatrix2D(0, 1, -1e20f, 1, 0, 1e20f)},
    };
    for (const Case& c : cases) {
        CScene scene(4, 4, 0x123456);
        scene.layer->SetImage(Solid(2, 2, ISurface::PIXEL_BITS_32, 0xFFFFFFFF));
        scene.layer->Draw(c.world, 255);
        // A 2x2 image drawn at the origin never covers (3,3), so this pixel must keep the
        // background whether a case draws nothing or draws in place.
        EXPECT_EQ(scene.At(3, 3), 0x123456u) << c.name;
    }
}

TEST(Compositor, EightBitAndMaskedImages) {
    {
        // An 8-bit image is black with its value as alpha.
        CScene scene(1, 1, 0xFFFFFF);
        scene.layer->SetImage(Solid(1, 1, ISurface::PIXEL_BITS_8, 128));
        scene.layer->Draw(CMatrix2D(), 255);
        // 255 * (255 - 128) / 255 = 127, i.e. 0x7F per channel.
        EXPECT_EQ(scene.At(0, 0), 0x7F7F7Fu);
    }
    // A 24-bit image with byte 3 = 0 (as a solid colour image has) is opaque under its mask.
    for (auto [maskValue, expected] : {std::pair{255, 0x00FF00u}, {0, 0x0000FFu}}) {
        CScene scene(2, 1, 0x0000FF);
        auto image = Solid(2, 1, ISurface::PIXEL_BITS_24, 0x0000FF00);
        scene.layer->SetImage(image);
        EXPECT_FALSE(scene.layer->SetMask(Solid(2, 1, ISurface::PIXEL_BITS_8, maskValue)));
        scene.layer->Draw(CMatrix2D(), 255);
        EXPECT_EQ(scene.At(1, 0), expected) << "mask " << maskValue;
    }
    CScene scene(1, 1, 0);
    scene.layer->SetImage(Solid(2, 2, ISurface::PIXEL_BITS_32, 0));
    // A 2x1 mask on a 2x2 image is expected to be rejected. So is the 32-bit mask after it, and no
    // mask is left on the layer.
    EXPECT_TRUE(scene.layer->SetMask(Solid(2, 1, ISurface::PIXEL_BITS_8, 0)));
    EXPECT_TRUE(scene.layer->SetMask(Solid(2, 2, ISurface::PIXEL_BITS_32, 0)));
    EXPECT_EQ(scene.layer->GetMask(), nullptr);
}

TEST(Compositor, ColourKeyOnATransformedLayer) {
    CScene scene(4, 4, 0x000080);
    // Every pixel is the key colour except the white one at (0,0), which scaling by 2 spreads over
    // target pixels (0,0) to (1,1).
    auto image = Solid(2, 2, ISurface::PIXEL_BITS_24, 0x00FF00FF);
    SetPixel(*image, 0, 0, 0x00FFFFFF);
    scene.layer->SetImage(image);
    scene.layer->SetMode(BLEND_COLOR_KEY);
    scene.layer->SetColorKey(0xFF00FF);
    CMatrix2D world;
    world.Scale(2, 2);
    scene.layer->Draw(world, 255);
    EXPECT_EQ(scene.At(0, 0), 0xFFFFFFu);
    // (1,1) samples image position 0.75, next to keyed pixels, yet it must stay pure white: no key
    // colour may bleed into the kept pixel.
    EXPECT_EQ(scene.At(1, 1), 0xFFFFFFu);
    EXPECT_EQ(scene.At(2, 2), 0x000080u);
    EXPECT_EQ(scene.At(3, 0), 0x000080u);
}

TEST(Compositor, PreparedCopyFollowsImageChanges) {
    CScene scene(2, 2, 0);
    auto image = Solid(1, 1, ISurface::PIXEL_BITS_32, 0xFF0000FF);
    scene.layer->SetImage(image);
    CMatrix2D world;
    world.Scale(2, 2);
    scene.layer->Draw(world, 255);
    EXPECT_EQ(scene.At(1, 1), 0x0000FFu);
    // The image is filled again without a new SetImage call. The second draw must still pick up
    // the new colour.
    image->Fill(0xFFFF0000);
    scene.layer->Draw(world, 255);
    EXPECT_EQ(scene.At(1, 1), 0xFF0000u);
}

TEST(Compositor, RenderersTargetsAndCapture) {
    auto renderer = std::make_shared<CSoftwareRenderer>();
    ASSERT_FALSE(renderer->Initialize(3, 2));
    EXPECT_TRUE(renderer->IsSoftware());
    // Until SetTarget is called, a renderer draws into itself, since it is a surface too.
    EXPECT_EQ(renderer->GetTarget().get(), static_cast<ISurface*>(renderer.get()));
    auto offscreen = renderer->CreateSurface();
    ASSERT_FALSE(offscreen->Create(3, 2, ISurface::PIXEL_BITS_32, 0));
    renderer->SetTarget(offscreen);
    auto layer = renderer->CreateLayer();
    layer->SetImage(Solid(1, 1, ISurface::PIXEL_BITS_24, 0x00ABCDEF));
    layer->Draw(CMatrix2D(), 255);
    EXPECT_EQ(offscreen->GetPixel({0, 0}) & 0xFFFFFF, 0xABCDEFu);
    renderer->ClearTarget();
    // ClearTarget zeroes the offscreen target, alpha included.
    EXPECT_EQ(offscreen->GetPixel({0, 0}), 0u);
    // A null target sends drawing back to the renderer's own buffer, which CaptureScreen copies as
    // a 24-bit surface of the renderer's size.
    renderer->SetTarget(nullptr);
    CMatrix2D world;
    world.Translate(2, 1);
    layer->Draw(world, 255);
    CSurface shot;
    renderer->CaptureScreen(shot);
    EXPECT_EQ(shot.GetPixelBits(), ISurface::PIXEL_BITS_24);
    EXPECT_EQ(shot.GetWidth(), 3);
    EXPECT_EQ(shot.GetPixel({2, 1}) & 0xFFFFFF, 0xABCDEFu);
    // A zero width is expected to fail.
    EXPECT_TRUE(renderer->Initialize(0, 5));

    auto null = std::make_shared<CNullRenderer>();
    ASSERT_FALSE(null->Initialize(2, 2));
    CSurface untouched;
    // The null renderer's capture is expected to leave the destination empty.
    null->CaptureScreen(untouched);
    EXPECT_EQ(untouched.GetWidth(), 0);
}

}  // namespace
}  // namespace corvane
