/*
 * Checks CPsdLoader on documents built by test::WritePsd from a CPsdLayout, whose fields are
 * version, channels, width, height, depth, colour mode, compression and image data. LoadMemory
 * returns true on failure. The merged image is compared as surface bytes, Unmatte is tested on its
 * own, and each unsupported or malformed document in a list must be refused.
 */
#include <gtest/gtest.h>

#include "graphics/ImageFixtures.h"
#include "graphics/PsdLoader.h"

namespace corvane {
namespace {

using test::Bytes;
using test::CPsdLayout;

// Run-length image data: the row-count table, then the packed rows in the same order.
Bytes PackedImage(const std::vector<Bytes>& rows) {
    // The table holds each row's packed length as two big-endian bytes, with one entry for every
    // row of every plane, planes in channel order.
    Bytes out;
    for (const Bytes& row : rows) {
        out.push_back(std::uint8_t(row.size() >> 8));
        out.push_back(std::uint8_t(row.size()));
    }
    for (const Bytes& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

TEST(Psd, DecodesTheMergedImage) {
    // Planes are stored one after another: raw 2 by 1 RGB data 10, 20, 30, 40, 50, 60 is red 10,
    // 20, green 30, 40 and blue 50, 60, so pixel 0 comes out as 50, 30, 10, 255. A run header n
    // below 128 copies n + 1 bytes, while 255 repeats the next byte twice and 252 five times.
    struct Case {
        const char* name;
        CPsdLayout layout;
        ISurface::PIXEL_BITS bits;
        Bytes pixels;
    } cases[] = {
        {"raw RGB",
         {1, 3, 2, 1, 8, 3, 0, {10, 20, 30, 40, 50, 60}},
         ISurface::PIXEL_BITS_24,
         {50, 30, 10, 255, 60, 40, 20, 255}},
        // planes red, green, blue, alpha; literal and repeat runs; a=128, c=200 un-mattes to 145
        {"run-length RGBA un-matted",
         {1, 4, 2, 1, 8, 3, 1,
          PackedImage({{1, 200, 255}, {255, 200}, {1, 0, 255}, {1, 128, 255}})},
         ISurface::PIXEL_BITS_32,
         {0, 145, 145, 128, 255, 200, 255, 255}},
        {"empty alpha plane shows opaque",
         {1, 4, 2, 1, 8, 3, 0, {200, 201, 100, 101, 50, 51, 0, 0}},
         ISurface::PIXEL_BITS_32,
         {50, 100, 200, 255, 51, 101, 201, 255}},
        // a repeat of 5 in a row of 2 is cut at the row's end; the next row starts afresh
        {"runs cut at the row end",
         {1, 3, 2, 2, 8, 3, 1,
          PackedImage({{252, 9}, {1, 1, 2}, {1, 3, 4}, {1, 5, 6}, {1, 7, 8}, {255, 0}})},
         ISurface::PIXEL_BITS_24,
         {7, 3, 9, 255, 8, 4, 9, 255, 0, 5, 1, 255, 0, 6, 2, 255}},
        // the data suffices for the image as a whole; an empty or short row leaves zeros
        {"short row leaves zeros",
         {1, 3, 2, 1, 8, 3, 1, PackedImage({{1, 1, 0}, {}, {0, 3, 128}})},
         ISurface::PIXEL_BITS_24,
         {3, 0, 1, 255, 0, 0, 0, 255}},
    };
    CPsdLoader psd;
    for (const Case& c : cases) {
        const Bytes file = test::WritePsd(c.layout);
        CSurface surface;
        ASSERT_FALSE(psd.LoadMemory(surface, file.data(), file.size())) << c.name;
        EXPECT_EQ(surface.GetPixelBits(), c.bits) << c.name;
        EXPECT_EQ(test::SurfaceBytes(surface), c.pixels) << c.name;
    }
}

// Each case pairs a colour and an alpha with the expected result: 200 at alpha 128 gives 145, and
// 128 at alpha 200 gives 93. At alpha 1 the extremes stay at 0 and 255, so results outside a byte
// are clamped into it.
TEST(Psd, UnmattingTruncatesAndClamps) {
    struct Case {
        int colour, alpha, expected;
    } cases[] = {{200, 128, 145}, {255, 1, 255},   {0, 1, 0},
                 {0, 128, 0},     {254, 254, 254}, {128, 200, 93}};
    for (const Case& c : cases) {
        EXPECT_EQ(CPsdLoader::Unmatte(std::uint8_t(c.colour), std::uint8_t(c.alpha)), c.expected)
            << "c=" << c.colour << " a=" << c.alpha;
    }
}

TEST(Psd, UnsupportedOrBrokenDocumentsFail) {
    const Bytes raw = {1, 2, 3, 4, 5, 6};
    // A valid 2 by 1 raw RGB document, which the broken cases below cut or patch.
    const Bytes good = test::WritePsd({1, 3, 2, 1, 8, 3, 0, raw});
    Bytes badSignature = good;
    // Byte 0 starts the four-byte signature.
    badSignature[0] = '9';
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"depth 16", test::WritePsd({1, 3, 2, 1, 16, 3, 0, Bytes(12)})},
        {"bitmap mode", test::WritePsd({1, 3, 2, 1, 8, 0, 0, raw})},
        {"greyscale mode", test::WritePsd({1, 3, 2, 1, 8, 1, 0, raw})},
        {"CMYK mode", test::WritePsd({1, 4, 2, 1, 8, 4, 0, Bytes(8)})},
        {"compression 2", test::WritePsd({1, 3, 2, 1, 8, 3, 2, raw})},
        {"large document", test::WritePsd({2, 3, 2, 1, 8, 3, 0, raw})},
        {"five channels", test::WritePsd({1, 5, 2, 1, 8, 3, 0, Bytes(10)})},
        {"zero width", test::WritePsd({1, 3, 0, 1, 8, 3, 0, raw})},
        {"raw data short", Bytes(good.begin(), good.end() - 1)},
        {"header cut", Bytes(good.begin(), good.begin() + 30)},
        {"section length beyond the file",
         [&] {
             Bytes b = good;
             // The 26-byte header is followed by the four-byte colour-mode data length, so byte 30
             // is the most significant byte of the image-resources length, which now points far
             // beyond the end of the file.
             b[30] = 0x7F;  // image resources length
             return b;
         }()},
        {"run-length table cut", test::WritePsd({1, 3, 2, 1, 8, 3, 1, {0, 1, 0}})},
        {"run-length counts beyond the data",
         test::WritePsd({1, 3, 2, 1, 8, 3, 1, {0, 2, 0, 2, 0, 9, 1, 1, 2, 1, 3, 4}})},
        {"huge size with little data", test::WritePsd({1, 3, 30000, 30000, 8, 3, 0, raw})},
        {"run-length rows of no bytes", test::WritePsd({1, 3, 16000, 2, 8, 3, 1, Bytes(12, 0)})},
        {"run-length rows too short for their width",
         test::WritePsd({1, 3, 300, 1, 8, 3, 1, {0, 5, 0, 5, 0, 5, 2, 0, 1, 2, 0, 1, 2, 0, 1}})},
        {"bad signature", badSignature},
    };
    CPsdLoader psd;
    for (const Case& c : cases) {
        CSurface surface;
        EXPECT_TRUE(psd.LoadMemory(surface, c.file.data(), c.file.size())) << c.name;
    }
}

}  // namespace
}  // namespace corvane
