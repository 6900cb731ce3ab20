// The blend loops of the software compositor: one function per blend mode, source class (opaque
// or with alpha) and whether the layer alpha is full, each blending one row of 32-bit pixels.
// Colour bytes follow the engine's integer arithmetic exactly; the destination's byte 3 is kept,
// except by the opaque normal copy. SIMD versions give the same bytes as the plain ones.
#pragma once

#include <cstdint>

namespace corvane {

// A layer's blend mode; scripts name 0, 1, 2 and 4.
enum BLEND_MODE : int {
    BLEND_NORMAL = 0,
    BLEND_ADD = 1,
    BLEND_MULTIPLY = 2,
    BLEND_COLOR_KEY = 3,
    BLEND_SCREEN = 4,
};

// dst and src hold `count` pixels; `alpha` is the layer alpha 0..255; `key` the colour key.
using BlendRowFunction = void (*)(std::uint8_t* dst, const std::uint8_t* src, int count, int alpha,
                                  std::uint32_t key);

enum BLEND_ISA : int { BLEND_ISA_PLAIN, BLEND_ISA_SSE2, BLEND_ISA_AVX2 };

// The best instruction set this CPU runs.
BLEND_ISA BestBlendIsa();
// The row function for a blend mode (BLEND_MODE), or null for an unknown mode or an instruction
// set this build lacks. A colour-key row treats every source as opaque.
BlendRowFunction GetBlendRow(int mode, bool alphaSource, bool fullAlpha, BLEND_ISA isa);
// The same for the best instruction set of this CPU.
BlendRowFunction GetBlendRow(int mode, bool alphaSource, bool fullAlpha);

}  // namespace corvane
