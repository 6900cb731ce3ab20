// The blend loops on AVX2, eight pixels a step; chosen at run time on CPUs that have it. The whole
// file is compiled for AVX2 and shares nothing with other files but the selector.
#if defined(__x86_64__) || defined(__i386__)
// clang takes no target pragma; it gives the same attribute to every function that follows.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif
#include <immintrin.h>
#endif

#include "graphics/BlendKernels.h"

namespace corvane {

#if defined(__x86_64__) || defined(__i386__)
namespace {

struct CAvx2Ops {
    using V = __m256i;
    using W = __m256i;
    static constexpr int PIXELS = 8;
    static V Const(int k) { return _mm256_set1_epi16(short(k)); }
    static V Add(V x, V y) { return _mm256_add_epi16(x, y); }
    static V Sub(V x, V y) { return _mm256_sub_epi16(x, y); }
    static V Mul8(V x, V y) {
        return _mm256_or_si256(_mm256_slli_epi16(_mm256_mulhi_epi16(x, y), 8),
                               _mm256_srli_epi16(_mm256_mullo_epi16(x, y), 8));
    }
    // 255 becomes 256: the comparison's all-ones lanes are -1.
    static V OpaqueWeight(V sa) {
        return _mm256_sub_epi16(sa, _mm256_cmpeq_epi16(sa, _mm256_set1_epi16(255)));
    }
    // Products known to be non-negative and below 2^16.
    static V Mul(V x, V y) { return _mm256_mullo_epi16(x, y); }
    static V Shr8(V x) { return _mm256_srli_epi16(x, 8); }
    static V Mul8U(V x, V y) { return Shr8(Mul(x, y)); }
    // Lane 3 of each pixel (its alpha) cleared.
    static V ColourLanes(V x) {
        return _mm256_and_si256(x, _mm256_set1_epi64x(0x0000FFFFFFFFFFFFLL));
    }
    static V Min255(V x) { return _mm256_min_epi16(x, _mm256_set1_epi16(255)); }
    static W Load(const std::uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const W*>(p));
    }
    static void Store(std::uint8_t* p, W v) { _mm256_storeu_si256(reinterpret_cast<W*>(p), v); }
    static W Set32(std::uint32_t v) { return _mm256_set1_epi32(int(v)); }
    static W Zero() { return _mm256_setzero_si256(); }
    static W And(W x, W y) { return _mm256_and_si256(x, y); }
    static W AndNot(W mask, W x) { return _mm256_andnot_si256(mask, x); }
    static W Or(W x, W y) { return _mm256_or_si256(x, y); }
    static W Equal32(W x, W y) { return _mm256_cmpeq_epi32(x, y); }
    // Unpacking and packing both work within 128-bit halves, so they undo each other.
    static V WidenLow(W x) { return _mm256_unpacklo_epi8(x, _mm256_setzero_si256()); }
    static V WidenHigh(W x) { return _mm256_unpackhi_epi8(x, _mm256_setzero_si256()); }
    static W Narrow(V low, V high) { return _mm256_packus_epi16(low, high); }
    // Each pixel's source-alpha weight in its colour lanes, 0 in its alpha lane: one byte
    // shuffle copies the alpha lane into the colour lanes and clears the alpha lane (index 0x80).
    static V AlphaWeights(V x) {
        const V pick =
            _mm256_setr_epi8(6, 7, 6, 7, 6, 7, -128, -128, 14, 15, 14, 15, 14, 15, -128, -128, 6, 7,
                             6, 7, 6, 7, -128, -128, 14, 15, 14, 15, 14, 15, -128, -128);
        return OpaqueWeight(_mm256_shuffle_epi8(x, pick));
    }
};

}  // namespace

BlendRowFunction SelectAvx2BlendRow(int mode, bool alphaSource, bool fullAlpha) {
    return SelectRow<CSimdRows<CAvx2Ops>>(mode, alphaSource, fullAlpha);
}
#if defined(__clang__)
#pragma clang attribute pop
#endif
#else
BlendRowFunction SelectAvx2BlendRow(int, bool, bool) {
    return nullptr;
}
#endif

}  // namespace corvane
