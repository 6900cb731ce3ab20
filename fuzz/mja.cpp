// Movies in the engine's own format: the header, the frame index and each frame's JPEG records,
// decoded as the clock runs through the movie and loops it.
#include "graphics/Mja.h"
#include "support/FuzzSupport.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto file = std::make_shared<fuzz::CMemoryFile>("movie.mja", bytes);
    if (file->Open("movie.mja")) return 0;
    std::uint32_t now = 0;
    CMja movie([&now] { return now; });
    if (movie.Open(std::make_shared<CSurface>(), file, true)) return 0;
    for (int update = 0; update < 8; ++update) {
        movie.Update();
        now += 150;
    }
    return 0;
}
