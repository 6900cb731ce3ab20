// A sound output without speakers: it mixes into memory as the engine's clock advances, so that
// playback time passes exactly as in a real run (headless runs, tests, and machines where no
// audio device opens). What it mixes can be kept and written as a WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/AudioMixer.h"

namespace corvane {

class CNullAudioDevice : public CMixerDevice {
public:
    static constexpr int RATE = 48000;
    // Of a longer gap of the clock (a stalled machine) only this much is mixed.
    static constexpr std::uint32_t MAX_ADVANCE_MS = 1000;

    CNullAudioDevice() : CMixerDevice(RATE) {}

    // The first call only fixes the start of the timeline.
    void Advance(std::uint32_t nowMs) override;
    bool StartCapture() override {
        m_capturing = true;
        return false;
    }
    bool WriteCapture(const std::string& path) override;
    // Interleaved stereo samples kept since StartCapture.
    const std::vector<std::int16_t>& Captured() const { return m_captured; }

private:
    bool m_started = false;
    std::uint32_t m_lastMs = 0;
    bool m_capturing = false;
    std::vector<std::int16_t> m_mixed;
    std::vector<std::int16_t> m_captured;
};

}  // namespace corvane
