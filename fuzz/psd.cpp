// Photoshop documents through the engine's reader: raw and run-length data, every depth and
// channel count the header can claim.
#include "graphics/PsdLoader.h"
#include "support/FuzzSupport.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CPsdLoader psd;
    CSurface surface;
    fuzz::DecodeAndTouch(psd, data, size, surface);
    return 0;
}
