// The mixer behind every audio device of ours: buffers of PCM in any accepted format, each
// converted to the output's rate and layout by its own SDL_AudioStream as it plays, scaled by
// its volume and pan and summed into signed 16-bit stereo frames. A device that mixes on another
// thread overrides Lock and Unlock; every call on a buffer holds that lock while it runs, and
// Mix expects the caller to hold it. Buffers keep their device alive.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sound/AudioDevice.h"

namespace corvane {

class CMixerDevice : public IAudioDevice, public std::enable_shared_from_this<CMixerDevice> {
public:
    static constexpr int CHANNELS = 2;

    explicit CMixerDevice(int outputRate) : m_outputRate(outputRate) {}
    ~CMixerDevice() override;
    CMixerDevice(const CMixerDevice&) = delete;
    CMixerDevice& operator=(const CMixerDevice&) = delete;

    // The device must be owned by a std::shared_ptr.
    std::unique_ptr<IAudioBuffer> CreateBuffer(const CAudioFormat& format,
                                               std::size_t bytes) override;
    // Mixes the next `frames` stereo frames of every playing buffer into `out`.
    void Mix(std::int16_t* out, int frames);
    int OutputRate() const { return m_outputRate; }

protected:
    // Before the first buffer only.
    void SetOutputRate(int rate) { m_outputRate = rate; }
    virtual void Lock() {}
    virtual void Unlock() {}

private:
    class CVoice;
    class CBuffer;
    friend class CBuffer;

    int m_outputRate;
    std::vector<std::shared_ptr<CVoice>> m_voices;
    std::vector<float> m_sum;
    std::vector<float> m_converted;
};

}  // namespace corvane
