/*
 * Checks CPng against PNG files built byte by byte from a CPngLayout by test::WritePng. Each file
 * goes through LoadMemory, which returns true on failure, and the resulting surface's format, size
 * and bytes from test::SurfaceBytes are compared with what is expected. The cases cover every
 * colour type and bit depth, Adam7 interlacing against the plain encoding, Encode followed by
 * LoadMemory at several levels, and truncated or corrupted files.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "graphics/ImageFixtures.h"
#include "graphics/Png.h"

namespace corvane {
namespace {

using test::Bytes;
using test::CPngLayout;

// Expected bytes run blue, green, red, alpha for each pixel, with four bytes per pixel even on
// 24-bit surfaces, which carry 255 in the fourth; 8-bit surfaces hold one byte per pixel. Grey
// below 8 bits is stretched to 0..255: the 2-bit row 0x1B is 00 01 10 11, which gives 0, 85, 170,
// 255.
TEST(Png, DecodesEveryColourTypeIntoItsFormat) {
    // Three RGB entries; index 2 is (70, 80, 90), which lands as 90, 80, 70 in the surface's
    // blue-first order.
    const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Layout fields are width, height, colour type, depth, interlaced, palette, transparency chunk
    // and raw samples. A transparency entry gives matching pixels alpha 0 and makes the surface
    // 32-bit. 16-bit samples keep only their high byte, so 0x12FF becomes 0x12. The key matches on
    // the full sample: 0x1234 is transparent but 0x1235 is not, though both show 0x12.
    struct Case {
        const char* name;
        CPngLayout layout;
        ISurface::PIXEL_BITS bits;
        Bytes pixels;
    } cases[] = {
        {"grey 1-bit",
         {4, 1, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {0xA0}},
         ISurface::PIXEL_BITS_8,
         {255, 0, 255, 0}},
        {"grey 2-bit",
         {4, 1, PNG_COLOR_TYPE_GRAY, 2, false, {}, {}, {0x1B}},
         ISurface::PIXEL_BITS_8,
         {0, 85, 170, 255}},
        {"grey 4-bit",
         {2, 2, PNG_COLOR_TYPE_GRAY, 4, false, {}, {}, {0x1F, 0x80}},
         ISurface::PIXEL_BITS_8,
         {17, 255, 136, 0}},
        {"grey 8-bit",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, {7, 200}},
         ISurface::PIXEL_BITS_8,
         {7, 200}},
        {"grey 16-bit",
         {2, 1, PNG_COLOR_TYPE_GRAY, 16, false, {}, {}, {0x12, 0xFF, 0xAB, 0x01}},
         ISurface::PIXEL_BITS_8,
         {0x12, 0xAB}},
        {"grey with transparency",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, {0, 7}, {7, 200}},
         ISurface::PIXEL_BITS_32,
         {7, 7, 7, 0, 200, 200, 200, 255}},
        {"grey 16-bit with transparency",
         {1, 2, PNG_COLOR_TYPE_GRAY, 16, false, {}, {0x12, 0x34}, {0x12, 0x34, 0x12, 0x35}},
         ISurface::PIXEL_BITS_32,
         {0x12, 0x12, 0x12, 0, 0x12, 0x12, 0x12, 255}},
        {"palette",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, palette, {}, {2, 0, 1}},
         ISurface::PIXEL_BITS_24,
         {90, 80, 70, 255, 30, 20, 10, 255, 60, 50, 40, 255}},
        {"palette 4-bit with transparency",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 4, false, palette, {0, 128}, {0x21, 0x00}},
         ISurface::PIXEL_BITS_32,
         {90, 80, 70, 255, 60, 50, 40, 128, 30, 20, 10, 0}},
        {"grey with alpha",
         {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, {5, 6, 7, 8}},
         ISurface::PIXEL_BITS_32,
         {5, 5, 5, 6, 7, 7, 7, 8}},
        {"RGB",
         {1, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {1, 2, 3}},
         ISurface::PIXEL_BITS_24,
         {3, 2, 1, 255}},
        {"RGB with transparency",
         {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {0, 1, 0, 2, 0, 3}, {1, 2, 3, 1, 2, 4}},
         ISurface::PIXEL_BITS_32,
         {3, 2, 1, 0, 4, 2, 1, 255}},
        {"RGB 16-bit",
         {1, 1, PNG_COLOR_TYPE_RGB, 16, false, {}, {}, {1, 9, 2, 9, 3, 9}},
         ISurface::PIXEL_BITS_24,
         {3, 2, 1, 255}},
        {"RGBA",
         {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {1, 2, 3, 4}},
         ISurface::PIXEL_BITS_32,
         {3, 2, 1, 4}},
        {"RGBA 16-bit",
         {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {}, {}, {1, 0, 2, 0, 3, 0, 4, 0}},
         ISurface::PIXEL_BITS_32,
         {3, 2, 1, 4}},
    };
    // One decoder serves every case, so no load may depend on the one before it.
    CPng png;
    for (const Case& c : cases) {
        const Bytes file = test::WritePng(c.layout);
        CSurface surface;
        ASSERT_FALSE(png.LoadMemory(surface, file.data(), file.size())) << c.name;
        EXPECT_EQ(surface.GetPixelBits(), c.bits) << c.name;
        EXPECT_EQ(surface.GetWidth(), c.layout.width) << c.name;
        EXPECT_EQ(surface.GetHeight(), c.layout.height) << c.name;
        EXPECT_EQ(test::SurfaceBytes(surface), c.pixels) << c.name;
    }
}

// Deterministic bytes of any size. The seed changes bytes only from index 7 on, and the sum wraps
// into a byte: seed 3 at index 10 gives 370 + 3 = 373, stored as 117.
Bytes Pattern(std::size_t size, int seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 37 + seed * (i / 7));
    return bytes;
}

TEST(Png, InterlacedDecodesLikeNonInterlaced) {
    struct Case {
        int colourType, depth, channels;
    } cases[] = {
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, 4}, {PNG_COLOR_TYPE_GRAY, 8, 1}, {PNG_COLOR_TYPE_RGB, 16, 6}};
    CPng png;
    for (const Case& c : cases) {
        // 11 by 9 is not a multiple of 8, so the Adam7 passes cover uneven counts of pixels.
        // Channels here means bytes per pixel, 6 for 16-bit RGB.
        CPngLayout layout{11,    9,  c.colourType, c.depth,
                          false, {}, {},           Pattern(11 * 9 * c.channels, 3)};
        const Bytes plain = test::WritePng(layout);
        layout.interlaced = true;
        const Bytes adam7 = test::WritePng(layout);
        CSurface a, b;
        ASSERT_FALSE(png.LoadMemory(a, plain.data(), plain.size())) << c.colourType;
        ASSERT_FALSE(png.LoadMemory(b, adam7.data(), adam7.size())) << c.colourType;
        EXPECT_EQ(test::SurfaceBytes(a), test::SurfaceBytes(b)) << "colour type " << c.colourType;
    }
}

TEST(Png, EncodeThenDecodeGivesTheSamePixels) {
    const ISurface::PIXEL_BITS formats[] = {ISurface::PIXEL_BITS_8, ISurface::PIXEL_BITS_24,
                                            ISurface::PIXEL_BITS_32};
    CPng png;
    for (ISurface::PIXEL_BITS bits : formats) {
        CSurface source;
        ASSERT_FALSE(source.Create(13, 5, bits, 0));
        // The format value doubles as the seed, so each format gets a different pattern.
        Bytes pattern = Pattern(source.GetByteSize(), int(bits));
        // An opaque pixel's fourth byte is not stored; it decodes as 255.
        if (bits == ISurface::PIXEL_BITS_24) {
            for (std::size_t i = 3; i < pattern.size(); i += 4) pattern[i] = 255;
        }
        source.Lock();
        std::memcpy(source.GetLine(0), pattern.data(), pattern.size());
        source.Unlock();
        for (int level : {-1, 0, 9}) {
            // The output already starts with two bytes. Decoding from offset 2 checks that Encode
            // appends after them rather than replacing them.
            Bytes file = {1, 2};
            ASSERT_FALSE(png.Encode(source, file, level)) << bits;
            CSurface decoded;
            ASSERT_FALSE(png.LoadMemory(decoded, file.data() + 2, file.size() - 2)) << bits;
            EXPECT_EQ(decoded.GetPixelBits(), bits) << "format " << bits << " level " << level;
            EXPECT_EQ(test::SurfaceBytes(decoded), pattern)
                << "format " << bits << " level " << level;
        }
    }
    // A surface that was never created cannot be encoded: Encode reports failure and writes
    // nothing.
    CSurface empty;
    Bytes file;
    EXPECT_TRUE(png.Encode(empty, file, -1));
    EXPECT_TRUE(file.empty());
}

TEST(Png, BadFilesFail) {
    const Bytes good = test::WritePng({4, 4, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, Pattern(48, 1)});
    Bytes badCrc = good;
    // The signature and IHDR's length and type take bytes 0 to 15, so byte 20 lies in the height
    // field and the stored checksum no longer matches.
    badCrc[20] ^= 1;  // inside IHDR
    Bytes badData = good;
    // The file ends with IDAT's 4-byte checksum and the 12-byte IEND chunk, so 20 bytes from the
    // end falls in IDAT's compressed data.
    badData[good.size() - 20] ^= 0xFF;  // inside IDAT
    Bytes notPng = good;
    // Byte 1 is the 'P' of the eight-byte signature.
    notPng[1] = 'X';
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"header cut", Bytes(good.begin(), good.begin() + 20)},
        {"data cut", Bytes(good.begin(), good.end() - 30)},
        {"end missing", Bytes(good.begin(), good.end() - 12)},
        {"IHDR checksum", badCrc},
        {"corrupt data", badData},
        {"not a PNG", notPng},
    };
    CPng png;
    for (const Case& c : cases) {
        CSurface surface;
        EXPECT_TRUE(png.LoadMemory(surface, c.file.data(), c.file.size())) << c.name;
    }
    // The content version staying 0 shows that LoadMemory gave up before creating or writing the
    // surface. The return value was already checked in the loop above.
    CSurface untouched;
    png.LoadMemory(untouched, notPng.data(), notPng.size());
    EXPECT_EQ(untouched.GetContentVersion(), 0u) << "a non-PNG never reaches the surface";
}

}  // namespace
}  // namespace corvane
