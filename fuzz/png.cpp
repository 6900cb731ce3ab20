// PNG through the engine's decoder: any bytes, every colour type, depth and interlace.
#include "graphics/Png.h"

#include "support/FuzzSupport.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CPng png;
    CSurface surface;
    fuzz::DecodeAndTouch(png, data, size, surface);
    return 0;
}
