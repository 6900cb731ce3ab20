/*
 * Checks the decoders' size limits. Headers that claim huge sizes must fail with a refusal that
 * records the claimed width and height, before any surface is made. Each decoder in the standard
 * set must follow the set's side and byte limits, at the limit and one past it. A JPEG alpha image
 * is checked on its own. LoadMemory and DecodeMemory return true on failure.
 */
#include <gtest/gtest.h>
#include <png.h>

#include "common/ImagePatches.h"
#include "graphics/ImageFixtures.h"
#include "graphics/ImageLoaders.h"
#include "graphics/Jpg.h"

namespace corvane {
namespace {

using test::Bytes;

// Deterministic, non-flat bytes: byte i is the low byte of i * 13.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 13);
    return bytes;
}

Bytes RgbaPng(int width, int height) {
    return test::WritePng(
        {width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, Pattern(width * height * 4)});
}

// A real 4 x 4 image whose header is then rewritten to claim width by height, so only the header
// lies. Colour type 0 gives a grey file; any other value, the default 6 included, gives an RGBA
// one.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height, int colourType = 6) {
    Bytes png = colourType == PNG_COLOR_TYPE_GRAY
                    ? test::WritePng({4, 4, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, Pattern(16)})
                    : RgbaPng(4, 4);
    test::SetPngSize(png, width, height);
    return png;
}

// A 16 x 16 JPEG at quality 80 whose frame size is rewritten to width by height; the rewrite must
// report true.
Bytes JpegClaiming(std::uint16_t width, std::uint16_t height, int components,
                   test::JPEG_CODING coding) {
    Bytes jpeg = test::WriteJpeg(16, 16, components, Pattern(16 * 16 * components), 80, coding);
    EXPECT_TRUE(test::SetJpegSize(jpeg, width, height));
    return jpeg;
}

// The standard decoders over the plain file reader.
std::shared_ptr<CImageLoaders> StandardSet() {
    auto loaders = std::make_shared<CImageLoaders>(CImageLoaders::CFileReader{});
    loaders->AddStandardLoaders();
    return loaders;
}

// A few bytes can claim gigabytes: every decoder tells the size its header gives and fails
// before it makes the surface.
TEST(ImageLimits, OversizedHeadersAreRefusedBeforeAnythingIsAllocated) {
    using test::JPEG_CODING;
    // In the RGBA case, 9000 x 9000 at four bytes a pixel is 324,000,000 bytes. The grey case
    // claims 16385 rows, one past a side of 16384.
    struct Case {
        const char* name;
        Bytes file;
        std::int64_t width, height;
    } cases[] = {
        {"PNG wider than any side", PngClaiming(20000, 1), 20000, 1},
        {"PNG of 324 MB in RGBA", PngClaiming(9000, 9000), 9000, 9000},
        {"grey PNG one row past the side", PngClaiming(16384, 16385, 0), 16384, 16385},
        {"PNG at the format's largest size", PngClaiming(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF,
         0x7FFFFFFF},
        {"baseline JPEG of 324 MB", JpegClaiming(9000, 9000, 3, JPEG_CODING::BASELINE), 9000, 9000},
        {"progressive JPEG of 60000 x 60000",
         JpegClaiming(60000, 60000, 1, JPEG_CODING::PROGRESSIVE), 60000, 60000},
        {"run-length PSD of 9000 x 9000 in four channels",
         test::WritePsd({1, 4, 9000, 9000, 8, 3, 1, {}}), 9000, 9000},
        {"raw PSD of 200 million pixels a row", test::WritePsd({1, 3, 200000000, 2, 8, 3, 0, {}}),
         200000000, 2},
    };
    auto loaders = StandardSet();
    for (const Case& c : cases) {
        CSurface surface;
        // The load must fail, and the refusal must carry the header's claim unchanged, even
        // 0x7FFFFFFF or 200,000,000.
        EXPECT_TRUE(loaders->LoadMemory(surface, c.file.data(), c.file.size())) << c.name;
        EXPECT_EQ(loaders->GetRefusal().width, c.width) << c.name;
        EXPECT_EQ(loaders->GetRefusal().height, c.height) << c.name;
        // Width 0 shows that no surface was created.
        EXPECT_EQ(surface.GetWidth(), 0) << c.name << ": the surface was made";
    }
    // A load that is not refused forgets the last refusal.
    const Bytes good = RgbaPng(2, 2);
    CSurface surface;
    // A successful load returns false and must clear the refusal left by the cases above.
    EXPECT_FALSE(loaders->LoadMemory(surface, good.data(), good.size()));
    EXPECT_TRUE(loaders->GetRefusal().IsEmpty());
}

// The set hands its limits to each decoder; an image at a limit loads, one past it does not.
TEST(ImageLimits, EveryDecoderKeepsToTheSetsLimits) {
    // The same 30 x 20 picture in all three formats; the PSD holds four planes of 600 bytes each.
    const Bytes files[] = {
        RgbaPng(30, 20),
        test::WriteJpeg(30, 20, 3, Pattern(30 * 20 * 3), 80),
        test::WritePsd({1, 4, 30, 20, 8, 3, 0, Pattern(30 * 20 * 4)}),
    };
    // Limits are {maxSide, maxBytes}, and 30 * 20 * 4 = 2400 bytes. The second case sets the side
    // below the width of 30, the third sets the bytes to 2399. The 3-component JPEG must be
    // refused at 2399 as well, so it too is counted at four bytes a pixel.
    struct Case {
        CImageLimits limits;
        bool refused;
    } cases[] = {
        {{30, 30 * 20 * 4}, false},
        {{29, 30 * 20 * 4}, true},
        {{30, 30 * 20 * 4 - 1}, true},
    };
    auto loaders = StandardSet();
    for (const Case& c : cases) {
        // Limits set on the set must reach the decoders already added by StandardSet.
        loaders->SetLimits(c.limits);
        for (const Bytes& file : files) {
            CSurface surface;
            const bool failed = loaders->LoadMemory(surface, file.data(), file.size());
            EXPECT_EQ(failed, c.refused) << "side " << c.limits.maxSide << ", bytes "
                                         << c.limits.maxBytes << ", file of " << file.size();
            // The refusal width is 30 after a refusal and 0 after a load that succeeded.
            EXPECT_EQ(loaders->GetRefusal().width, c.refused ? 30 : 0);
        }
    }
}

// The 16 x 16 colour image fits the 1024-byte limit. The alpha image claims 16000 x 16000, which
// is under the side limit of 16384 but far over the bytes. The refusal must give the alpha image's
// width and its 8-bit format.
TEST(ImageLimits, JpegAlphaImageIsCheckedBeforeItsBufferGrows) {
    const Bytes colour = test::WriteJpeg(16, 16, 3, Pattern(16 * 16 * 3), 80);
    const Bytes alpha = JpegClaiming(16000, 16000, 1, test::JPEG_CODING::PROGRESSIVE);
    CJpg jpg;
    jpg.SetLimits({16384, 16 * 16 * 4});
    CSurface surface;
    EXPECT_TRUE(
        jpg.DecodeMemory(surface, colour.data(), colour.size(), alpha.data(), alpha.size()));
    EXPECT_EQ(jpg.GetRefusal().width, 16000);
    EXPECT_EQ(jpg.GetRefusal().bits, ISurface::PIXEL_BITS_8);
}

}  // namespace
}  // namespace corvane
