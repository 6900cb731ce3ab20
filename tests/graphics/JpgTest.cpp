/*
 * Checks CJpg. Colour and grey JPEGs decode to 24- and 8-bit surfaces, and a separate grey JPEG
 * becomes the alpha channel of a 32-bit surface. Progressive files with too many scans are refused
 * without a size refusal, and truncated, mismatched or non-JPEG input fails. Images are flat, so
 * lossy decoding stays within ExpectNear's tolerance.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/ImagePatches.h"
#include "graphics/ImageFixtures.h"
#include "graphics/Jpg.h"

namespace corvane {
namespace {

using test::Bytes;

// Flat images survive JPEG's loss within a step or two.
Bytes Flat(int width, int height, Bytes pixel) {
    // Repeats the pixel's bytes width times height times; a pixel may be one byte or three.
    Bytes out;
    for (int i = 0; i < width * height; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

void ExpectNear(int actual, int expected, const std::string& what) {
    // Allows at most 2 levels of difference either way.
    EXPECT_LE(std::abs(actual - expected), 2) << what << ": " << actual << " vs " << expected;
}

TEST(Jpg, ColourAndGreyImagesLandInTheirFormats) {
    CJpg jpg;
    const Bytes colour = test::WriteJpeg(16, 8, 3, Flat(16, 8, {200, 100, 50}));
    CSurface surface;
    // LoadMemory returns false on success.
    ASSERT_FALSE(jpg.LoadMemory(surface, colour.data(), colour.size()));
    EXPECT_EQ(surface.GetPixelBits(), ISurface::PIXEL_BITS_24);
    EXPECT_EQ(surface.GetWidth(), 16);
    EXPECT_EQ(surface.GetHeight(), 8);
    // Read as 32 bits: blue is the low byte, then green and red, then the spare top byte, which
    // must be 255 on a 24-bit surface.
    const std::uint32_t pixel = surface.GetPixel({15, 7});
    ExpectNear(pixel & 0xFF, 50, "blue");
    ExpectNear((pixel >> 8) & 0xFF, 100, "green");
    ExpectNear((pixel >> 16) & 0xFF, 200, "red");
    EXPECT_EQ(pixel >> 24, 255u) << "the spare byte of an opaque pixel is defined";

    // A size that is not made of whole 8 x 8 blocks, decoded by the same CJpg into the surface
    // already used.
    const Bytes grey = test::WriteJpeg(5, 3, 1, Flat(5, 3, {77}));
    ASSERT_FALSE(jpg.LoadMemory(surface, grey.data(), grey.size()));
    EXPECT_EQ(surface.GetPixelBits(), ISurface::PIXEL_BITS_8);
    ExpectNear(int(surface.GetPixel({4, 2})), 77, "grey");
}

TEST(Jpg, AlphaImageBecomesTheAlphaChannel) {
    CJpg jpg;
    // Left half fully transparent, right half opaque.
    Bytes alphaSamples(16 * 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) alphaSamples[y * 16 + x] = x < 8 ? 0 : 255;
    }
    const Bytes colour = test::WriteJpeg(16, 8, 3, Flat(16, 8, {10, 20, 30}));
    const Bytes alpha = test::WriteJpeg(16, 8, 1, alphaSamples);
    // Twice: the second decode reuses the kept alpha buffer.
    for (int round = 0; round < 2; ++round) {
        CSurface surface;
        ASSERT_FALSE(
            jpg.DecodeMemory(surface, colour.data(), colour.size(), alpha.data(), alpha.size()));
        EXPECT_EQ(surface.GetPixelBits(), ISurface::PIXEL_BITS_32);
        // Alpha is the top byte, and colour stays in the lower three, so blue reads 30 beside an
        // alpha of 255.
        ExpectNear(int(surface.GetPixel({0, 3}) >> 24), 0, "left alpha");
        ExpectNear(int(surface.GetPixel({15, 3}) >> 24), 255, "right alpha");
        ExpectNear(int(surface.GetPixel({15, 3}) & 0xFF), 30, "blue beside alpha");
    }
}

// Each scan of a progressive file can cost a pass over the whole image, so a file with more
// scans than real images have ends the decode; libjpeg's usual progressive script decodes.
TEST(Jpg, ProgressiveFilesDecodeUpToTheScanLimit) {
    // PROGRESSIVE uses libjpeg's usual script; SCAN_PER_COEFFICIENT gives 190 scans for three
    // components.
    struct Case {
        test::JPEG_CODING coding;
        bool fails;
    } cases[] = {
        {test::JPEG_CODING::PROGRESSIVE, false},
        {test::JPEG_CODING::SCAN_PER_COEFFICIENT, true},
    };
    for (const Case& c : cases) {
        const Bytes file = test::WriteJpeg(16, 8, 3, Flat(16, 8, {200, 100, 50}), 90, c.coding);
        CJpg jpg;
        CSurface surface;
        EXPECT_EQ(jpg.LoadMemory(surface, file.data(), file.size()), c.fails) << int(c.coding);
        // A scan-count refusal is not a size refusal, so the refusal stays empty in both cases.
        EXPECT_TRUE(jpg.GetRefusal().IsEmpty());
        // Red is bits 16 to 23.
        if (!c.fails) ExpectNear(int(surface.GetPixel({3, 3}) >> 16 & 0xFF), 200, "red");
    }
}

TEST(Jpg, BadInputFails) {
    const Bytes colour = test::WriteJpeg(16, 8, 3, Flat(16, 8, {1, 2, 3}));
    const Bytes grey = test::WriteJpeg(16, 8, 1, Flat(16, 8, {9}));
    const Bytes smallAlpha = test::WriteJpeg(8, 8, 1, Flat(8, 8, {9}));
    const Bytes tallAlpha = test::WriteJpeg(16, 16, 1, Flat(16, 16, {9}));
    // Three bytes with no JPEG marker.
    const Bytes notJpeg = {0x00, 0x01, 0x02};
    Bytes claimsMore = colour;
    // The frame header now claims 4096 x 4096, while the data covers only 16 x 8.
    ASSERT_TRUE(test::SetJpegSize(claimsMore, 4096, 4096));
    struct Case {
        const char* name;
        Bytes data;
        const Bytes* alpha;
    } cases[] = {
        {"empty", {}, nullptr},
        {"one byte", {0xFF}, nullptr},
        {"no start marker", {0xFF, 0xD9, 0, 0}, nullptr},
        {"header only", Bytes(colour.begin(), colour.begin() + 20), nullptr},
        // libjpeg would fill the rest with grey: a few bytes would make it decode for seconds
        {"image data cut short", Bytes(colour.begin(), colour.end() - 8), nullptr},
        {"frame larger than its data", claimsMore, nullptr},
        {"alpha narrower than the image", colour, &smallAlpha},
        {"alpha taller than the image", colour, &tallAlpha},
        {"grey image with alpha", grey, &grey},
        {"alpha not a JPEG", colour, &notJpeg},
    };
    CJpg jpg;
    for (const Case& c : cases) {
        const Bytes* alpha = c.alpha;
        CSurface surface;
        // DecodeMemory returns true on failure; a null alpha with size 0 means no alpha image.
        EXPECT_TRUE(jpg.DecodeMemory(surface, c.data.data(), c.data.size(),
                                     alpha ? alpha->data() : nullptr, alpha ? alpha->size() : 0))
            << c.name;
    }
    CSurface surface;
    // Null data with a nonzero size must also fail.
    EXPECT_TRUE(jpg.DecodeMemory(surface, nullptr, 100, nullptr, 0));
}

}  // namespace
}  // namespace corvane
