// A sound player owns one buffer of the audio device and feeds it from one source: either the
// whole sound at once into a static buffer, or streamed through a ring of two halves that
// Update refills once a frame, the half the device is not playing. Volumes are per mille
// (1000 unchanged) and pans -1000 (left) ... 1000 (right); the device gets them in hundredths
// of a decibel. A sound played once reports state 1 until its last samples have been heard,
// then stops and calls its finish callback once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sound/AudioDevice.h"
#include "sound/Sound.h"

namespace corvane {

// Per mille to hundredths of a decibel: 1000 and above 0, 0 and below -10000.
int VolumeToAttenuation(int volume);
// Pan to hundredths of a decibel: negative pans lower the right side, positive the left.
int PanToAttenuation(int pan);

// A static buffer larger than this (sound plus loop) is streamed instead, so that a header
// that claims hours of audio cannot claim the memory for them.
inline constexpr int MAX_STATIC_BUFFER_BYTES = 64 << 20;

class ISoundPlayer {
public:
    using FinishCallback = std::function<void()>;

    // 0 stopped, 1 playing once, 2 playing in a loop.
    enum STATE : int { STOPPED = 0, PLAYING_ONCE = 1, LOOPING = 2 };

    virtual ~ISoundPlayer() = default;
    // Opens with a 1000 ms half-buffer; true on failure.
    virtual bool Open(std::shared_ptr<ISound> sound, bool isStatic) = 0;
    // Releases the buffer and the sound; the player is closed and stopped.
    virtual void Close() = 0;
    // Refills the ring (streaming) or notices the end (static); once a frame while playing.
    virtual void Update() = 0;
    // From the sound's start; true on failure (closed, or the sound yields nothing), which
    // closes the player. Playing already is success.
    virtual bool Play(bool loop) = 0;
    virtual void Stop() = 0;
    virtual int GetState() const = 0;
    virtual int GetVolume() const = 0;
    virtual int GetPan() const = 0;
    virtual const FinishCallback& GetFinishCallback() const = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void SetPan(int pan) = 0;
    virtual void SetFinishCallback(FinishCallback callback) = 0;
    virtual void ClearFinishCallback() = 0;
};

class CSoundPlayer : public ISoundPlayer {
public:
    static constexpr int HALF_BUFFER_MS = 1000;

    explicit CSoundPlayer(std::shared_ptr<IAudioDevice> device) : m_device(std::move(device)) {}
    ~CSoundPlayer() override { Close(); }

    bool Open(std::shared_ptr<ISound> sound, bool isStatic) override {
        return OpenBuffered(std::move(sound), isStatic, HALF_BUFFER_MS);
    }
    void Close() override;
    void Update() override;
    bool Play(bool loop) override;
    void Stop() override;
    int GetState() const override { return m_state; }
    int GetVolume() const override { return m_volume; }
    int GetPan() const override { return m_pan; }
    const FinishCallback& GetFinishCallback() const override { return m_finish; }
    void SetVolume(int volume) override;
    void SetPan(int pan) override;
    void SetFinishCallback(FinishCallback callback) override { m_finish = std::move(callback); }
    void ClearFinishCallback() override { m_finish = nullptr; }
    // `halfMs` is the length of one half of the streaming ring; true on failure.
    bool OpenBuffered(std::shared_ptr<ISound> sound, bool isStatic, int halfMs);

private:
    // Fills `area` bytes from the sound; `loop` rewinds at the end. Returns the bytes of real
    // data (the rest is silence), -1 on a decoding error.
    int Fill(std::size_t area, bool loop);
    void RefillHalf();
    // Stops and runs the finish callback; the player may be closed by the callback.
    void Finish();

    std::shared_ptr<IAudioDevice> m_device;
    std::unique_ptr<IAudioBuffer> m_buffer;
    std::shared_ptr<ISound> m_sound;
    CAudioFormat m_format;
    std::size_t m_halfSize = 0;
    std::size_t m_bufferSize = 0;
    int m_state = STOPPED;
    int m_volume = 1000;
    int m_pan = 0;
    FinishCallback m_finish;
    bool m_static = false;
    int m_nextHalf = 0;
    int m_endCountdown = 0;
    std::vector<std::uint8_t> m_scratch;
};

class ISoundPlayerFactory {
public:
    virtual ~ISoundPlayerFactory() = default;
    virtual std::shared_ptr<ISoundPlayer> Create() = 0;
};

// Players on one device.
class CSoundPlayerFactory : public ISoundPlayerFactory {
public:
    explicit CSoundPlayerFactory(std::shared_ptr<IAudioDevice> device)
        : m_device(std::move(device)) {}
    std::shared_ptr<ISoundPlayer> Create() override {
        return std::make_shared<CSoundPlayer>(m_device);
    }

private:
    std::shared_ptr<IAudioDevice> m_device;
};

}  // namespace corvane
