/*
 * Mixes PCM buffers into signed 16-bit stereo. Each CVoice owns its source bytes and an
 * SDL_AudioStream that turns them into float stereo at the output rate. CBuffer is the handle that
 * CreateBuffer gives out: it locks the device around every call and takes its voice off the
 * device's list when it is destroyed. Mix zeroes a float sum and has every playing voice feed its
 * stream from its cursor and add the converted frames, scaled by its gains; it then rounds and
 * clamps the sum into the caller's samples.
 */
#include "platform/sdl/AudioMixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvane {
namespace {

// Levels at or below this, -100 dB, give an amplitude of exactly zero.
constexpr int SILENT = -10000;
constexpr int FRAME_BYTES = CMixerDevice::CHANNELS * int(sizeof(float));

// Turns hundredths of a decibel into the linear factor 10^(x/2000). For example, -600 gives
// 10^-0.3, about 0.50. Positive values count as 0, so a gain never exceeds 1.
float Amplitude(int hundredthsOfDb) {
    if (hundredthsOfDb <= SILENT) return 0.0f;
    return float(std::pow(10.0, std::min(hundredthsOfDb, 0) / 2000.0));
}

}  // namespace

class CMixerDevice::CVoice {
public:
    // The bytes start as silence for their format: 0x80 for 8-bit unsigned and 0 otherwise. Any
    // bit depth other than 8 is read as signed 16-bit little-endian.
    CVoice(const CAudioFormat& format, std::size_t bytes, int outputRate)
        : m_format(format),
          m_data(bytes, format.bits == 8 ? 0x80 : 0),
          m_outputRate(outputRate),
          m_stream(SDL_NewAudioStream(format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB,
                                      Uint8(format.channels), format.rate, AUDIO_F32SYS, CHANNELS,
                                      outputRate)) {}
    ~CVoice() {
        if (m_stream) SDL_FreeAudioStream(m_stream);
    }
    CVoice(const CVoice&) = delete;
    CVoice& operator=(const CVoice&) = delete;

    bool Failed() const { return m_stream == nullptr; }
    std::vector<std::uint8_t>& Data() { return m_data; }
    bool IsPlaying() const { return m_playing; }
    // The offset of the next source byte to put into the stream, so it runs ahead of what has been
    // heard by whatever the stream still holds.
    std::size_t Position() const { return m_cursor; }

    // The cursor is not moved, so a voice that played once to its end drains again at once on its
    // next Feed unless SetPosition rewinds it first.
    void Play(bool looping) {
        m_looping = looping;
        m_playing = true;
        m_draining = false;
    }
    void Stop() { m_playing = false; }
    void SetPosition(std::size_t offset) {
        const std::size_t block = std::size_t(m_format.BlockAlign());
        // Rounds down to a whole block and clamps to the data, e.g. block 4 and offset 10 give 8;
        // clearing the stream drops output converted from the old place.
        m_cursor = std::min(offset - offset % block, m_data.size());
        m_draining = false;
        SDL_AudioStreamClear(m_stream);
    }
    void SetVolume(int hundredthsOfDb) {
        m_volume = hundredthsOfDb;
        UpdateGains();
    }
    void SetPan(int hundredthsOfDb) {
        m_pan = hundredthsOfDb;
        UpdateGains();
    }

    // Adds the next `frames` frames of this voice to `sum`.
    void MixInto(float* sum, int frames, std::vector<float>& converted) {
        const int wanted = frames * FRAME_BYTES;
        if (Feed(wanted)) {
            m_playing = false;
            return;
        }
        converted.resize(std::size_t(frames) * CHANNELS);
        const int got = SDL_AudioStreamGet(m_stream, converted.data(), wanted);
        if (got < 0) {
            m_playing = false;
            return;
        }
        // Fewer than `frames` frames arrive when a one-shot voice is near its end; the rest of
        // `sum` is left as it was.
        const int count = got / FRAME_BYTES;
        for (int i = 0; i < count; ++i) {
            sum[2 * i] += converted[2 * i] * m_left;
            sum[2 * i + 1] += converted[2 * i + 1] * m_right;
        }
        // A buffer played once ends when its last converted frame has been taken.
        if (m_draining && SDL_AudioStreamAvailable(m_stream) == 0) m_playing = false;
    }

private:
    // Puts source bytes into the stream until it holds `wanted` output bytes or the data ends;
    // true on a failure of the stream.
    bool Feed(int wanted) {
        const std::size_t block = std::size_t(m_format.BlockAlign());
        while (!m_draining) {
            const int available = SDL_AudioStreamAvailable(m_stream);
            if (available >= wanted) return false;
            if (m_cursor >= m_data.size()) {
                if (m_looping) {
                    m_cursor = 0;
                    continue;
                }
                m_draining = true;
                return SDL_AudioStreamFlush(m_stream) != 0;
            }
            // About the source that the missing output needs: no rate ratio makes one put large.
            const std::int64_t missing = (wanted - available) / FRAME_BYTES;
            // E.g. 4096 wanted bytes with none available are 512 output frames, which at 22050 Hz
            // into 44100 Hz need 512*22050/44100+1 = 257 source frames. The +1 covers the
            // truncated division, and the loop puts again if the stream still holds too little.
            const std::int64_t frames = missing * m_format.rate / m_outputRate + 1;
            // The chunk is capped at what is left. Because the data size is whole blocks and the
            // cursor stays block aligned, every chunk is whole blocks.
            const std::size_t chunk =
                std::min<std::size_t>(m_data.size() - m_cursor, std::size_t(frames) * block);
            if (SDL_AudioStreamPut(m_stream, m_data.data() + m_cursor, int(chunk)) != 0) {
                return true;
            }
            m_cursor += chunk;
        }
        return false;
    }

    // A positive pan attenuates only the left side and a negative one only the right, e.g. pan 600
    // at volume 0 gives left about 0.50 and right 1.
    void UpdateGains() {
        const float volume = Amplitude(m_volume);
        m_left = volume * (m_pan > 0 ? Amplitude(-m_pan) : 1.0f);
        m_right = volume * (m_pan < 0 ? Amplitude(m_pan) : 1.0f);
    }

    CAudioFormat m_format;
    std::vector<std::uint8_t> m_data;
    int m_outputRate;
    SDL_AudioStream* m_stream;
    std::size_t m_cursor = 0;
    bool m_playing = false;
    bool m_looping = false;
    bool m_draining = false;
    int m_volume = 0;
    int m_pan = 0;
    float m_left = 1.0f;
    float m_right = 1.0f;
};

class CMixerDevice::CBuffer : public IAudioBuffer {
public:
    CBuffer(std::shared_ptr<CMixerDevice> device, std::shared_ptr<CVoice> voice)
        : m_device(std::move(device)), m_voice(std::move(voice)) {}
    // Taking the voice off the list under the lock keeps Mix from using it afterwards.
    ~CBuffer() override {
        CGuard guard(*m_device);
        auto& voices = m_device->m_voices;
        voices.erase(std::find(voices.begin(), voices.end(), m_voice));
    }

    bool Write(std::size_t offset, const void* data, std::size_t size) override {
        std::vector<std::uint8_t>& bytes = m_voice->Data();
        // True means failure; the check is written as size > bytes.size() - offset so that offset
        // + size cannot overflow.
        if (offset > bytes.size() || size > bytes.size() - offset) return true;
        CGuard guard(*m_device);
        std::memcpy(bytes.data() + offset, data, size);
        return false;
    }
    void Play(bool looping) override {
        CGuard guard(*m_device);
        m_voice->Play(looping);
    }
    void Stop() override {
        CGuard guard(*m_device);
        m_voice->Stop();
    }
    bool IsPlaying() const override {
        CGuard guard(*m_device);
        return m_voice->IsPlaying();
    }
    std::size_t GetPosition() const override {
        CGuard guard(*m_device);
        return m_voice->Position();
    }
    void SetPosition(std::size_t offset) override {
        CGuard guard(*m_device);
        m_voice->SetPosition(offset);
    }
    void SetVolume(int hundredthsOfDb) override {
        CGuard guard(*m_device);
        m_voice->SetVolume(hundredthsOfDb);
    }
    void SetPan(int hundredthsOfDb) override {
        CGuard guard(*m_device);
        m_voice->SetPan(hundredthsOfDb);
    }

private:
    struct CGuard {
        explicit CGuard(CMixerDevice& device) : device(device) { device.Lock(); }
        ~CGuard() { device.Unlock(); }
        CMixerDevice& device;
    };

    std::shared_ptr<CMixerDevice> m_device;
    std::shared_ptr<CVoice> m_voice;
};

CMixerDevice::~CMixerDevice() = default;

std::unique_ptr<IAudioBuffer> CMixerDevice::CreateBuffer(const CAudioFormat& format,
                                                         std::size_t bytes) {
    const std::size_t block = std::size_t(std::max(format.BlockAlign(), 0));
    // Returns null for an empty buffer, a non-positive block, a size that is not whole blocks or a
    // non-positive rate; max turns a negative block into 0.
    if (bytes == 0 || block == 0 || bytes % block != 0 || format.rate <= 0) return nullptr;
    auto voice = std::make_shared<CVoice>(format, bytes, m_outputRate);
    if (voice->Failed()) return nullptr;
    Lock();
    m_voices.push_back(voice);
    Unlock();
    return std::make_unique<CBuffer>(shared_from_this(), std::move(voice));
}

void CMixerDevice::Mix(std::int16_t* out, int frames) {
    m_sum.assign(std::size_t(frames) * CHANNELS, 0.0f);
    for (const auto& voice : m_voices) {
        if (voice->IsPlaying()) voice->MixInto(m_sum.data(), frames, m_converted);
    }
    for (std::size_t i = 0; i < m_sum.size(); ++i) {
        // Rounds half up and then clamps: a sum of 1.0 gives 32768, which clamps to 32767, and
        // -1.0 gives -32768.
        const float sample = std::floor(m_sum[i] * 32768.0f + 0.5f);
        out[i] = std::int16_t(std::clamp(sample, -32768.0f, 32767.0f));
    }
}

}  // namespace corvane
