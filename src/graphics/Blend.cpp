/*
 * Chooses the row blend loop for a layer: GetBlendRow hands the mode and the source flags to the
 * selector of one instruction set, and its short form uses the best set this CPU supports, tested
 * once and kept in a static. Builds for other CPUs always take the plain loops.
 */
#include "graphics/Blend.h"

#include "graphics/BlendKernels.h"

namespace corvane {

BlendRowFunction SelectPlainBlendRow(int mode, bool alphaSource, bool fullAlpha) {
    return SelectRow<CPlainRows>(mode, alphaSource, fullAlpha);
}

BLEND_ISA BestBlendIsa() {
#if defined(__x86_64__) || defined(__i386__)
    static const BLEND_ISA best = __builtin_cpu_supports("avx2") ? BLEND_ISA_AVX2 : BLEND_ISA_SSE2;
    return best;
#else
    return BLEND_ISA_PLAIN;
#endif
}

BlendRowFunction GetBlendRow(int mode, bool alphaSource, bool fullAlpha, BLEND_ISA isa) {
    switch (isa) {
        case BLEND_ISA_PLAIN:
            return SelectPlainBlendRow(mode, alphaSource, fullAlpha);
        case BLEND_ISA_SSE2:
            return SelectSse2BlendRow(mode, alphaSource, fullAlpha);
        case BLEND_ISA_AVX2:
            return SelectAvx2BlendRow(mode, alphaSource, fullAlpha);
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

BlendRowFunction GetBlendRow(int mode, bool alphaSource, bool fullAlpha) {
    return GetBlendRow(mode, alphaSource, fullAlpha, BestBlendIsa());
}

}  // namespace corvane
