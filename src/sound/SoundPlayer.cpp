/*
 * Converts per-mille volumes and pans into the device's attenuations and drives one device buffer
 * for one sound. OpenBuffered sizes the buffer and Play fills it from the start. For streaming
 * buffers, Update watches the play cursor and has RefillHalf rewrite the half the cursor is not
 * in; static buffers are only watched for their end. When a one-shot sound runs out, a countdown
 * of silent refills lets the last samples drain before Finish stops the player and runs its
 * callback.
 */
#include "sound/SoundPlayer.h"

#include <cmath>
#include <cstring>

namespace corvane {
namespace {

constexpr int SILENT = -10000;
// Refills of silence after the data ran out before a sound played once ends: the last real
// samples drain from the ring in the meantime.
constexpr int END_COUNTDOWN = 2;

// Amplitude ratio to hundredths of a decibel (20 log10, times 100): 0.5 gives -602.06, which
// rounds to -602.
int Decibels(double ratio) {
    return int(std::floor(2000.0 * std::log10(ratio) + 0.5));
}

}  // namespace

int VolumeToAttenuation(int volume) {
    if (volume >= 1000) return 0;
    if (volume <= 0) return SILENT;
    return Decibels(volume / 1000.0);
}

int PanToAttenuation(int pan) {
    // The extremes get the same magnitude as silence; pan 500 gives -Decibels(0.5) = 602 and pan
    // -500 gives -602, so the sign tells which side is lowered.
    if (pan >= 1000) return -SILENT;
    if (pan <= -1000) return SILENT;
    if (pan > 0) return -Decibels((1000 - pan) / 1000.0);
    if (pan < 0) return Decibels((1000 + pan) / 1000.0);
    return 0;
}

bool CSoundPlayer::OpenBuffered(std::shared_ptr<ISound> sound, bool isStatic, int halfMs) {
    // Closing first leaves the player closed after any failed open below.
    Close();
    if (!sound) return true;
    const CAudioFormat format = sound->Format();
    const int block = format.BlockAlign();
    if (block <= 0 || halfMs <= 0) return true;
    // Bytes for halfMs, rounded down to whole frames: 44100 Hz 16-bit stereo is 176400 bytes a
    // second in 4-byte frames, so 1000 ms gives a 176400-byte half and a 352800-byte ring. The
    // 64-bit product keeps bytes times milliseconds from overflowing.
    std::int64_t half = std::int64_t(format.BytesPerSecond()) * halfMs / 1000;
    half -= half % block;
    if (half <= 0) return true;
    std::int64_t size = 2 * half;
    if (isStatic) {
        // A static buffer holds the sound's data and its loop data; above the limit the sound is
        // streamed instead.
        const std::int64_t whole = std::int64_t(sound->GetDataSize()) + sound->GetLoopDataSize();
        if (whole <= MAX_STATIC_BUFFER_BYTES) {
            size = whole;
        } else {
            isStatic = false;
        }
    }
    m_buffer = m_device->CreateBuffer(format, std::size_t(size));
    if (!m_buffer) return true;
    m_format = format;
    m_halfSize = std::size_t(half);
    m_bufferSize = std::size_t(size);
    m_sound = std::move(sound);
    m_static = isStatic;
    // Volume and pan set before Open live in the fields and are applied to the new buffer here.
    m_buffer->SetVolume(VolumeToAttenuation(m_volume));
    m_buffer->SetPan(PanToAttenuation(m_pan));
    return false;
}

void CSoundPlayer::Close() {
    m_buffer.reset();
    m_sound.reset();
    m_state = STOPPED;
    m_static = false;
    m_nextHalf = 0;
    m_endCountdown = 0;
    m_halfSize = m_bufferSize = 0;
}

int CSoundPlayer::Fill(std::size_t area, bool loop) {
    // The scratch vector is reused across fills and only grows.
    m_scratch.resize(area);
    std::size_t filled = 0;
    bool justRewound = false;
    while (filled < area) {
        const int n = m_sound->Read(m_scratch.data() + filled, int(area - filled));
        if (n < 0) return -1;
        if (n > 0) {
            filled += std::size_t(n);
            justRewound = false;
            continue;
        }
        // A loop that yields nothing even from its start would never fill the area.
        if (!loop || justRewound) break;
        m_sound->Rewind();
        justRewound = true;
    }
    // The unread tail becomes silence: 8-bit PCM is unsigned and centred on 0x80, while wider
    // samples are signed and centred on 0.
    std::memset(m_scratch.data() + filled, m_format.bits == 8 ? 0x80 : 0, area - filled);
    return int(filled);
}

bool CSoundPlayer::Play(bool loop) {
    if (!m_buffer) return true;
    if (m_state != STOPPED) return false;
    m_sound->Rewind();
    // A static buffer is filled whole at once; a streaming one gets only its first half, and the
    // first Update writes the second.
    const std::size_t area = m_static ? m_bufferSize : m_halfSize;
    const int filled = Fill(area, loop);
    if (filled <= 0 || m_buffer->Write(0, m_scratch.data(), area)) {
        Close();
        return true;
    }
    // When a one-shot sound already ended within this first area, the countdown starts now rather
    // than at the first short refill.
    m_endCountdown = !loop && std::size_t(filled) < area ? END_COUNTDOWN : 0;
    m_buffer->SetPosition(0);
    // A streaming buffer always loops on the device so the ring wraps; a static buffer loops only
    // when the sound does.
    m_buffer->Play(!m_static || loop);
    m_state = loop ? LOOPING : PLAYING_ONCE;
    // Half 0 was just written, so half 1 is the next to fill.
    m_nextHalf = 1;
    return false;
}

void CSoundPlayer::Stop() {
    m_state = STOPPED;
    if (!m_buffer) return;
    m_buffer->Stop();
    m_buffer->SetPosition(0);
}

void CSoundPlayer::Finish() {
    Stop();
    if (!m_finish) return;
    // The callback may replace or clear itself, or close this player.
    const FinishCallback callback = m_finish;
    // Calling a copy keeps the callable alive even when the call assigns or clears m_finish.
    callback();
}

void CSoundPlayer::Update() {
    if (!m_buffer || m_state == STOPPED) return;
    if (m_static) {
        if (m_state == PLAYING_ONCE && !m_buffer->IsPlaying()) Finish();
        return;
    }
    // The half to fill is the one the device is not taking bytes from.
    const std::size_t cursor = m_buffer->GetPosition();
    // With half 1 next, the refill waits while the cursor is at or past m_halfSize; with half 0
    // next, while it is still within half 0. Right after Play the cursor is near 0, so the first
    // Update fills half 1. Each call refills at most one half.
    if (m_nextHalf == 0 ? cursor <= m_halfSize : cursor >= m_halfSize) return;
    RefillHalf();
}

void CSoundPlayer::RefillHalf() {
    const bool loop = m_state == LOOPING;
    const int filled = Fill(m_halfSize, loop);
    // A decoding error stops playback but keeps the buffer and sound; a write error closes the
    // player.
    if (filled < 0) {
        Stop();
        return;
    }
    if (m_buffer->Write(std::size_t(m_nextHalf) * m_halfSize, m_scratch.data(), m_halfSize)) {
        Close();
        return;
    }
    m_nextHalf ^= 1;
    // A looping sound or a full half means the data goes on. The first short half sets the
    // countdown to 2, the next refill takes it to 1, and the one after that finishes the sound,
    // once the ring has played out the last real bytes.
    if (loop || std::size_t(filled) == m_halfSize) return;
    if (m_endCountdown == 0) {
        m_endCountdown = END_COUNTDOWN;
    } else if (--m_endCountdown == 0) {
        Finish();
    }
}

void CSoundPlayer::SetVolume(int volume) {
    // Stored even without a buffer, so a later open applies it.
    m_volume = volume;
    if (m_buffer) m_buffer->SetVolume(VolumeToAttenuation(volume));
}

void CSoundPlayer::SetPan(int pan) {
    m_pan = pan;
    if (m_buffer) m_buffer->SetPan(PanToAttenuation(pan));
}

}  // namespace corvane
