// The sound output the players write into: one device for the process that mixes every playing
// buffer into the speakers (or into memory), applying each buffer's volume and pan. Engine code
// sees only these interfaces; the platform implements them (src/platform/). Buffers hold raw PCM
// in the format of their sound and are played from a byte position, either once or wrapping
// around; the device converts format and rate as it mixes. Every call returns at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace corvane {

// Little-endian signed 16-bit or unsigned 8-bit samples, channels interleaved.
struct CAudioFormat {
    int rate = 0;
    int bits = 16;
    int channels = 2;

    int BlockAlign() const { return channels * (bits / 8); }
    int BytesPerSecond() const { return rate * BlockAlign(); }
    bool operator==(const CAudioFormat& other) const = default;
};

// One buffer of the device, silent until written and stopped until played.
class IAudioBuffer {
public:
    virtual ~IAudioBuffer() = default;
    // Copies `size` bytes to `offset`; true when the range does not fit the buffer.
    virtual bool Write(std::size_t offset, const void* data, std::size_t size) = 0;
    // Plays from the current position. A looping buffer wraps around at its end; any other stops
    // by itself once its last byte has been heard (and IsPlaying turns false).
    virtual void Play(bool looping) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    // The offset of the next byte the mixer takes: bytes before it (since the last wrap) are
    // spent and may be written again.
    virtual std::size_t GetPosition() const = 0;
    virtual void SetPosition(std::size_t offset) = 0;
    // Attenuation in hundredths of a decibel: 0 unchanged, -10000 silent.
    virtual void SetVolume(int hundredthsOfDb) = 0;
    // Hundredths of a decibel taken off one side: negative values lower the right channel,
    // positive ones the left; +-10000 silences that side.
    virtual void SetPan(int hundredthsOfDb) = 0;
};

class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
    // A new buffer of `bytes` bytes in `format`; null when the device cannot make one (a size
    // of 0, a format it cannot convert). A buffer keeps its device alive.
    virtual std::unique_ptr<IAudioBuffer> CreateBuffer(const CAudioFormat& format,
                                                       std::size_t bytes) = 0;
    // Called once a frame with the engine's time. A device with a clock of its own ignores it;
    // one that mixes into memory mixes everything due up to `nowMs`.
    virtual void Advance(std::uint32_t /*nowMs*/) {}
    // Memory devices only: keep every sample mixed from now on; true when the device cannot.
    virtual bool StartCapture() { return true; }
    // Writes the kept samples to the OS file `path` as a WAV file; true on failure.
    virtual bool WriteCapture(const std::string& /*path*/) { return true; }
};

}  // namespace corvane
