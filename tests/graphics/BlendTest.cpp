/*
 * Tests for the row loops from GetBlendRow, each of which blends a source row into a destination
 * row in place, given a pixel count, a global alpha and a colour key. The tests cover every mode
 * against hand-worked pixels on each instruction set the machine runs, check the SIMD loops
 * against the plain loop on random rows, and check that an unknown mode gets no loop.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "graphics/Blend.h"

namespace corvane {
namespace {

using Pixel = std::array<std::uint8_t, 4>;  // blue, green, red, alpha

const BLEND_ISA kIsas[] = {BLEND_ISA_PLAIN, BLEND_ISA_SSE2, BLEND_ISA_AVX2};

// SSE2 is taken to run everywhere. AVX2 runs only when BestBlendIsa picks it.
bool IsaRuns(BLEND_ISA isa) {
    return isa != BLEND_ISA_AVX2 || BestBlendIsa() == BLEND_ISA_AVX2;
}

// Expected pixels worked out by hand from the integer arithmetic; the destination's byte 3 (77)
// must survive every mode but the opaque copy.
TEST(Blend, TableOfHandComputedPixels) {
    // Worked example for "normal opaque half": 100 + ((10 - 100) * 128 >> 8) = 100 - 45 = 55.
    const Pixel dst = {100, 150, 200, 77};
    struct Case {
        const char* name;
        int mode;
        bool alphaSource;
        int alpha;
        Pixel src;
        Pixel expected;
    } cases[] = {
        {"normal opaque copy", BLEND_NORMAL, false, 255, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"normal opaque half", BLEND_NORMAL, false, 128, {10, 20, 30, 0}, {55, 85, 115, 77}},
        {"normal alpha 255 covers", BLEND_NORMAL, true, 255, {10, 20, 30, 255}, {10, 20, 30, 77}},
        {"normal alpha 255 half", BLEND_NORMAL, true, 128, {10, 20, 30, 255}, {55, 85, 115, 77}},
        {"add alpha 255", BLEND_ADD, true, 255, {100, 200, 30, 255}, {200, 255, 230, 77}},
        {"normal alpha source", BLEND_NORMAL, true, 255, {10, 20, 30, 128}, {55, 85, 115, 77}},
        // Arithmetic shifts floor: -45 * 128 >> 8 is -23.
        {"normal alpha both", BLEND_NORMAL, true, 128, {10, 20, 30, 128}, {77, 117, 157, 77}},
        {"normal alpha 0 skipped", BLEND_NORMAL, true, 255, {0, 0, 0, 0}, {100, 150, 200, 77}},
        {"add saturates", BLEND_ADD, false, 255, {100, 200, 30, 0}, {200, 255, 230, 77}},
        {"add opaque half", BLEND_ADD, false, 128, {100, 200, 30, 0}, {150, 250, 215, 77}},
        {"add alpha source", BLEND_ADD, true, 255, {100, 200, 30, 64}, {125, 200, 207, 77}},
        {"add alpha both", BLEND_ADD, true, 128, {100, 200, 30, 128}, {125, 200, 207, 77}},
        {"multiply by white keeps", BLEND_MULTIPLY, false, 255, {255, 255, 255, 0}, dst},
        {"multiply by black", BLEND_MULTIPLY, false, 255, {0, 0, 0, 0}, {0, 0, 0, 77}},
        {"multiply grey", BLEND_MULTIPLY, false, 255, {128, 64, 0, 0}, {50, 38, 0, 77}},
        {"multiply opaque half", BLEND_MULTIPLY, false, 128, {0, 0, 0, 0}, {50, 75, 100, 77}},
        {"multiply alpha source", BLEND_MULTIPLY, true, 255, {0, 0, 0, 128}, {50, 75, 100, 77}},
        {"multiply alpha 0 skipped", BLEND_MULTIPLY, true, 255, {0, 0, 0, 0}, dst},
        {"multiply white half alpha", BLEND_MULTIPLY, true, 100, {255, 255, 255, 9}, dst},
        {"screen by black keeps", BLEND_SCREEN, false, 255, {0, 0, 0, 0}, dst},
        {"screen grey", BLEND_SCREEN, false, 255, {100, 100, 100, 0}, {161, 192, 222, 77}},
        {"screen white saturates",
         BLEND_SCREEN,
         false,
         255,
         {255, 255, 255, 0},
         {255, 255, 255, 77}},
        {"screen opaque half", BLEND_SCREEN, false, 128, {200, 200, 200, 0}, {161, 192, 222, 77}},
        {"screen alpha source", BLEND_SCREEN, true, 255, {200, 200, 200, 128}, {161, 192, 222, 77}},
        {"screen alpha both", BLEND_SCREEN, true, 128, {200, 200, 200, 128}, {131, 171, 211, 77}},
        {"colour key matches", BLEND_COLOR_KEY, false, 255, {0x33, 0x22, 0x11, 0}, dst},
        {"colour key copies", BLEND_COLOR_KEY, false, 255, {10, 20, 30, 0}, {10, 20, 30, 77}},
        {"colour key half", BLEND_COLOR_KEY, true, 128, {10, 20, 30, 0}, {55, 85, 115, 77}},
    };
    constexpr int kCount = 19;  // whole SIMD steps and a plain tail
    for (const Case& c : cases) {
        for (BLEND_ISA isa : kIsas) {
            if (!IsaRuns(isa)) continue;
            // Only an alpha of exactly 255 selects the full-alpha loop.
            const BlendRowFunction row = GetBlendRow(c.mode, c.alphaSource, c.alpha == 255, isa);
            ASSERT_NE(row, nullptr) << c.name;
            std::vector<Pixel> d(kCount, dst), s(kCount, c.src);
            // Source bytes 0x33, 0x22 and 0x11, in blue, green, red order, are the low three bytes
            // of this key. That is why "colour key matches" leaves the destination unchanged.
            row(d[0].data(), s[0].data(), kCount, c.alpha, 0x00112233u);
            for (int i = 0; i < kCount; ++i) {
                EXPECT_EQ(d[i], c.expected) << c.name << ", isa " << isa << ", pixel " << i;
            }
        }
    }
}

TEST(Blend, SimdLoopsMatchThePlainLoopOverRandomPixels) {
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 45);
    for (int mode = BLEND_NORMAL; mode <= BLEND_SCREEN; ++mode) {
        for (int variant = 0; variant < 4; ++variant) {
            const bool alphaSource = variant & 1, full = variant & 2;
            for (int round = 0; round < 40; ++round) {
                // Counts run from 0 to 45. The spare pixel in each buffer keeps the pointers valid
                // when the count is 0.
                const int count = length(random);
                const int alpha = full ? 255 : byte(random);
                std::vector<std::uint8_t> src(4 * count + 4), dst(4 * count + 4);
                for (auto& b : src) b = std::uint8_t(byte(random));
                for (auto& b : dst) b = std::uint8_t(byte(random));
                // Exact key hits and alpha-0 pixels must turn up.
                if (count > 2) {
                    // Pixel 0 is set to the key colour, and byte 7, pixel 1's alpha, is set to
                    // zero.
                    src[0] = 0x33, src[1] = 0x22, src[2] = 0x11;
                    src[7] = 0;
                }
                std::vector<std::uint8_t> expected = dst;
                // The plain loop's output is the reference, and each runnable SIMD loop must match
                // it byte for byte, the spare pixel included.
                GetBlendRow(mode, alphaSource, full, BLEND_ISA_PLAIN)(expected.data(), src.data(),
                                                                      count, alpha, 0x112233);
                for (BLEND_ISA isa : {BLEND_ISA_SSE2, BLEND_ISA_AVX2}) {
                    if (!IsaRuns(isa)) continue;
                    std::vector<std::uint8_t> got = dst;
                    GetBlendRow(mode, alphaSource, full, isa)(got.data(), src.data(), count, alpha,
                                                              0x112233);
                    ASSERT_EQ(got, expected)
                        << "mode " << mode << " alpha source " << alphaSource << " alpha " << alpha
                        << " isa " << isa << " count " << count;
                }
            }
        }
    }
}

TEST(Blend, UnknownModeHasNoLoop) {
    EXPECT_EQ(GetBlendRow(5, false, true, BLEND_ISA_PLAIN), nullptr);
    // This call leaves out the instruction-set argument and takes its default.
    EXPECT_EQ(GetBlendRow(-1, true, false), nullptr);
}

}  // namespace
}  // namespace corvane
