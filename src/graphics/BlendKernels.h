// The blend arithmetic written once over a lane type, for the plain loop and the SIMD loops. Each
// instruction set's file includes this header, so everything in it has internal linkage and uses
// no library templates: an AVX2 copy of a shared inline function must never be picked by the
// linker for a caller on a CPU without AVX2.
#pragma once

#include <cstdint>

#include "graphics/Blend.h"

namespace corvane {

// One selector per instruction set; null when the build lacks it.
BlendRowFunction SelectPlainBlendRow(int mode, bool alphaSource, bool fullAlpha);
BlendRowFunction SelectSse2BlendRow(int mode, bool alphaSource, bool fullAlpha);
BlendRowFunction SelectAvx2BlendRow(int mode, bool alphaSource, bool fullAlpha);

namespace {

// Every mode is "term of s and d, scaled by the layer alpha when it is not full and then by the
// source alpha when the source has one, combined with d". Mul8 is (x * y) >> 8 with an arithmetic
// shift, which is also x * y / 256 for the non-negative products of the table. A source alpha of
// 255 scales by 256 (callers pass OpaqueWeight), so a fully opaque pixel of an image with alpha is
// drawn exactly as the same pixel of an opaque image instead of one step short of it.
template <class Ops, int MODE, bool PARTIAL, bool ALPHA>
inline typename Ops::V BlendChannels(typename Ops::V d, typename Ops::V s, typename Ops::V a,
                                     typename Ops::V sa) {
    using V = typename Ops::V;
    const V k255 = Ops::Const(255);
    const V k256 = Ops::Const(256);
    // Every product but the nested one of normal mode is non-negative and below 2^16.
    auto scale = [&](V t) {
        if (PARTIAL) t = Ops::Mul8U(a, t);
        if (ALPHA) t = Ops::Mul8U(t, sa);
        return t;
    };
    if (MODE == BLEND_NORMAL || MODE == BLEND_COLOR_KEY) {
        if (PARTIAL && ALPHA) {
            return Ops::Add(d, Ops::Mul8(Ops::Mul8(a, Ops::Sub(s, d)), sa));
        }
        // d + ((s - d) * w >> 8) is exactly (s * w + d * (256 - w)) >> 8: the 256 * d that the
        // second form adds is a whole multiple of 256, and all of it stays below 2^16.
        const V w = PARTIAL ? a : sa;
        return Ops::Shr8(Ops::Add(Ops::Mul(s, w), Ops::Mul(d, Ops::Sub(k256, w))));
    }
    if (MODE == BLEND_ADD) return Ops::Min255(Ops::Add(d, scale(s)));
    // d * (256 - x) >> 8 rather than d * (255 - x) >> 8, so that a white source keeps the
    // destination exactly and a black one still gives black.
    if (MODE == BLEND_MULTIPLY) return Ops::Mul8U(d, Ops::Sub(k256, scale(Ops::Sub(k255, s))));
    const V t = scale(s);  // screen
    return Ops::Min255(Ops::Add(d, Ops::Sub(t, Ops::Mul8U(t, d))));
}

struct CPlainOps {
    using V = int;
    static int Const(int k) { return k; }
    static int Add(int x, int y) { return x + y; }
    static int Sub(int x, int y) { return x - y; }
    static int Mul8(int x, int y) { return (x * y) >> 8; }
    static int Mul8U(int x, int y) { return (x * y) >> 8; }
    static int Mul(int x, int y) { return x * y; }
    static int Shr8(int x) { return x >> 8; }
    static int ColourLanes(int x) { return x; }
    static int Min255(int x) { return x > 255 ? 255 : x; }
    static int OpaqueWeight(int sa) { return sa == 255 ? 256 : sa; }
};

struct CPlainRows {
    template <int MODE, bool PARTIAL, bool ALPHA>
    static void Row(std::uint8_t* dst, const std::uint8_t* src, int count, int alpha,
                    std::uint32_t key) {
        for (int i = 0; i < count; ++i, dst += 4, src += 4) {
            if (MODE == BLEND_COLOR_KEY) {
                const std::uint32_t low = src[0] | (src[1] << 8) | (std::uint32_t(src[2]) << 16);
                if (low == (key & 0xFFFFFFu)) continue;
                for (int c = 0; c < 3; ++c) {
                    dst[c] = PARTIAL
                                 ? std::uint8_t(BlendChannels<CPlainOps, BLEND_NORMAL, true, false>(
                                       dst[c], src[c], alpha, 0))
                                 : src[c];
                }
                continue;
            }
            if (MODE == BLEND_NORMAL && !PARTIAL && !ALPHA) {
                for (int c = 0; c < 4; ++c) dst[c] = src[c];
                continue;
            }
            if (ALPHA && src[3] == 0) continue;
            for (int c = 0; c < 3; ++c) {
                dst[c] = std::uint8_t(BlendChannels<CPlainOps, MODE, PARTIAL, ALPHA>(
                    dst[c], src[c], alpha, CPlainOps::OpaqueWeight(src[3])));
            }
        }
    }
};

// The SIMD loop over an instruction set's lane operations: Ops::PIXELS pixels a step, widened to
// 16-bit lanes in two halves, the plain loop for the rest of the row.
template <class Ops>
struct CSimdRows {
    template <int MODE, bool PARTIAL, bool ALPHA>
    static void Row(std::uint8_t* dst, const std::uint8_t* src, int count, int alpha,
                    std::uint32_t key) {
        using W = typename Ops::W;
        const W alphaByte = Ops::Set32(0xFF000000u);
        const W keyColor = Ops::Set32(key & 0xFFFFFFu);
        const W colorBytes = Ops::Set32(0x00FFFFFFu);
        // Weights of 0 in the alpha lanes make every weighted formula give d's byte 3 back, so
        // only the unweighted ones (opaque source at full alpha) need it put back.
        const W layerAlpha = Ops::ColourLanes(Ops::Const(alpha));
        int i = 0;
        for (; i + Ops::PIXELS <= count; i += Ops::PIXELS) {
            std::uint8_t* d8 = dst + 4 * i;
            const W s = Ops::Load(src + 4 * i);
            const W d = Ops::Load(d8);
            if (MODE == BLEND_NORMAL && !PARTIAL && !ALPHA) {
                Ops::Store(d8, s);
                continue;
            }
            W result;
            if (MODE == BLEND_COLOR_KEY && !PARTIAL) {
                result = s;
            } else {
                constexpr int M = MODE == BLEND_COLOR_KEY ? BLEND_NORMAL : MODE;
                const W sl = Ops::WidenLow(s), sh = Ops::WidenHigh(s);
                const W low = BlendChannels<Ops, M, PARTIAL, ALPHA>(
                    Ops::WidenLow(d), sl, layerAlpha, Ops::AlphaWeights(sl));
                const W high = BlendChannels<Ops, M, PARTIAL, ALPHA>(
                    Ops::WidenHigh(d), sh, layerAlpha, Ops::AlphaWeights(sh));
                result = Ops::Narrow(low, high);
            }
            if (!PARTIAL && !ALPHA) {
                result = Ops::Or(Ops::AndNot(alphaByte, result), Ops::And(alphaByte, d));
            }
            // A source alpha of 0 leaves d as it is in every formula, so only the key needs a mask.
            if (MODE == BLEND_COLOR_KEY) {
                const W keep = Ops::Equal32(Ops::And(s, colorBytes), keyColor);
                result = Ops::Or(Ops::And(keep, d), Ops::AndNot(keep, result));
            }
            Ops::Store(d8, result);
        }
        CPlainRows::Row<MODE, PARTIAL, ALPHA>(dst + 4 * i, src + 4 * i, count - i, alpha, key);
    }
};

template <class Rows, int MODE>
BlendRowFunction PickRow(bool alphaSource, bool fullAlpha) {
    if (alphaSource && MODE != BLEND_COLOR_KEY) {
        return fullAlpha ? &Rows::template Row<MODE, false, true>
                         : &Rows::template Row<MODE, true, true>;
    }
    return fullAlpha ? &Rows::template Row<MODE, false, false>
                     : &Rows::template Row<MODE, true, false>;
}

template <class Rows>
BlendRowFunction SelectRow(int mode, bool alphaSource, bool fullAlpha) {
    switch (mode) {
        case BLEND_NORMAL:
            return PickRow<Rows, BLEND_NORMAL>(alphaSource, fullAlpha);
        case BLEND_ADD:
            return PickRow<Rows, BLEND_ADD>(alphaSource, fullAlpha);
        case BLEND_MULTIPLY:
            return PickRow<Rows, BLEND_MULTIPLY>(alphaSource, fullAlpha);
        case BLEND_COLOR_KEY:
            return PickRow<Rows, BLEND_COLOR_KEY>(alphaSource, fullAlpha);
        case BLEND_SCREEN:
            return PickRow<Rows, BLEND_SCREEN>(alphaSource, fullAlpha);
        default:
            return nullptr;
    }
}

}  // namespace
}  // namespace corvane
