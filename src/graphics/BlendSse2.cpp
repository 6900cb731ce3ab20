// The blend loops on SSE2, four pixels a step (every x86-64 CPU has it).
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#include "graphics/BlendKernels.h"

namespace corvane {

#if defined(__x86_64__) || defined(__i386__)
namespace {

struct CSse2Ops {
    using V = __m128i;
    using W = __m128i;
    static constexpr int PIXELS = 4;
    static V Const(int k) { return _mm_set1_epi16(short(k)); }
    static V Add(V x, V y) { return _mm_add_epi16(x, y); }
    static V Sub(V x, V y) { return _mm_sub_epi16(x, y); }
    // The 32-bit product shifted right by 8, rebuilt from its high and low halves.
    static V Mul8(V x, V y) {
        return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(x, y), 8),
                            _mm_srli_epi16(_mm_mullo_epi16(x, y), 8));
    }
    // 255 becomes 256: the comparison's all-ones lanes are -1.
    static V OpaqueWeight(V sa) {
        return _mm_sub_epi16(sa, _mm_cmpeq_epi16(sa, _mm_set1_epi16(255)));
    }
    // Products known to be non-negative and below 2^16.
    static V Mul(V x, V y) { return _mm_mullo_epi16(x, y); }
    static V Shr8(V x) { return _mm_srli_epi16(x, 8); }
    static V Mul8U(V x, V y) { return Shr8(Mul(x, y)); }
    // Lane 3 of each pixel (its alpha) cleared.
    static V ColourLanes(V x) { return _mm_and_si128(x, _mm_set1_epi64x(0x0000FFFFFFFFFFFFLL)); }
    static V Min255(V x) { return _mm_min_epi16(x, _mm_set1_epi16(255)); }
    static W Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const W*>(p)); }
    static void Store(std::uint8_t* p, W v) { _mm_storeu_si128(reinterpret_cast<W*>(p), v); }
    static W Set32(std::uint32_t v) { return _mm_set1_epi32(int(v)); }
    static W Zero() { return _mm_setzero_si128(); }
    static W And(W x, W y) { return _mm_and_si128(x, y); }
    static W AndNot(W mask, W x) { return _mm_andnot_si128(mask, x); }
    static W Or(W x, W y) { return _mm_or_si128(x, y); }
    static W Equal32(W x, W y) { return _mm_cmpeq_epi32(x, y); }
    static V WidenLow(W x) { return _mm_unpacklo_epi8(x, _mm_setzero_si128()); }
    static V WidenHigh(W x) { return _mm_unpackhi_epi8(x, _mm_setzero_si128()); }
    static W Narrow(V low, V high) { return _mm_packus_epi16(low, high); }
    // Each pixel's alpha lane copied to its four lanes.
    static V Alpha(V x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF); }
    // Each pixel's source-alpha weight in its colour lanes, 0 in its alpha lane.
    static V AlphaWeights(V x) { return ColourLanes(OpaqueWeight(Alpha(x))); }
};

}  // namespace

BlendRowFunction SelectSse2BlendRow(int mode, bool alphaSource, bool fullAlpha) {
    return SelectRow<CSimdRows<CSse2Ops>>(mode, alphaSource, fullAlpha);
}
#else
BlendRowFunction SelectSse2BlendRow(int, bool, bool) {
    return nullptr;
}
#endif

}  // namespace corvane
