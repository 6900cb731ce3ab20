// JPEG through the engine's decoder: the input alone, then the input as a colour image with
// itself as its alpha image, as the movie frames combine them.
#include "graphics/Jpg.h"
#include "support/FuzzSupport.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CJpg jpg;
    CSurface surface;
    if (fuzz::DecodeAndTouch(jpg, data, size, surface)) return 0;
    CSurface withAlpha;
    jpg.DecodeMemory(withAlpha, data, size, data, size);
    return 0;
}
