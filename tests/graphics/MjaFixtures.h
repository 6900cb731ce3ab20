// .mja files made from JPEG images, and flat grey movies whose grey level tells the frame number.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/ImageFixtures.h"

namespace corvane::test {

// The record layout of the format: "MJA", the flags, the rate, then each frame's colour image
// and, with flag bit 0, its alpha image, each after its 32-bit little-endian size.
inline Bytes MakeMja(std::uint8_t flags, std::uint32_t fps,
                     const std::vector<std::pair<Bytes, Bytes>>& frames) {
    Bytes file = {'M', 'J', 'A', flags};
    const auto put32 = [&file](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) file.push_back(std::uint8_t(value >> (8 * i)));
    };
    put32(fps);
    for (const auto& [colour, alpha] : frames) {
        put32(std::uint32_t(colour.size()));
        file.insert(file.end(), colour.begin(), colour.end());
        if ((flags & 1) == 0) continue;
        put32(std::uint32_t(alpha.size()));
        file.insert(file.end(), alpha.begin(), alpha.end());
    }
    return file;
}

// Levels 6 apart survive JPEG's loss; 42 frames fit in a byte before the levels repeat.
inline int MjaLevelOfFrame(int frame) {
    return 4 + 6 * (frame % 42);
}
inline int MjaFrameOfLevel(int level) {
    return (level - 4 + 3) / 6;
}

// `count` flat grey 8 x 8 frames at `fps`.
inline Bytes GreyMja(int count, std::uint32_t fps) {
    std::vector<std::pair<Bytes, Bytes>> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back({WriteJpeg(8, 8, 1, Bytes(64, std::uint8_t(MjaLevelOfFrame(i)))), {}});
    }
    return MakeMja(0, fps, frames);
}

}  // namespace corvane::test
