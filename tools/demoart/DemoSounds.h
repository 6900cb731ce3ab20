// The demo game's sounds, synthesised from note tables and encoded as Ogg Vorbis. Like the
// pictures they depend on nothing but this code: samples come from additions and
// multiplications only, and the encoder is given a fixed stream serial number, so that every
// run writes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demoart {

struct CDemoSound {
    const char* file;
    // Mono samples at SOUND_RATE, within -1 ... 1.
    std::vector<float> (*synthesise)();
};

inline constexpr int SOUND_RATE = 22050;

const std::vector<CDemoSound>& DemoSounds();

// Encodes interleaved samples of `channels` channels at `rate` with Vorbis's quality setting
// (-0.1 ... 1); true on failure.
bool EncodeOgg(const std::vector<float>& samples, int channels, int rate, float quality,
               std::vector<std::uint8_t>& ogg);
// The demo's own setting: mono at SOUND_RATE.
inline bool EncodeOgg(const std::vector<float>& samples, std::vector<std::uint8_t>& ogg) {
    return EncodeOgg(samples, 1, SOUND_RATE, 0.0f, ogg);
}

}  // namespace demoart
