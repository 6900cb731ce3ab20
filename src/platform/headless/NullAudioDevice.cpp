/*
 * Mixes sound into memory as the engine's clock moves, so playback time passes as on a real
 * device. Each Advance turns the milliseconds since the previous call into frames at RATE, mixes
 * that many, and appends them to the capture while capturing is on. WriteCapture wraps everything
 * captured so far in a 16-bit WAV file.
 */
#include "platform/headless/NullAudioDevice.h"

#include <algorithm>
#include <bit>
#include <memory>

#include "sound/Sound.h"
#include "storage/OsFiles.h"

namespace corvane {

static_assert(CNullAudioDevice::RATE % 1000 == 0, "a millisecond is a whole number of frames");
static_assert(std::endian::native == std::endian::little, "WAV samples are little-endian");

void CNullAudioDevice::Advance(std::uint32_t nowMs) {
    if (!m_started) {
        m_started = true;
        m_lastMs = nowMs;
        return;
    }
    // The unsigned subtraction stays correct when the millisecond clock wraps. For example, 16 ms
    // gives 16 * 48 = 768 stereo frames, or 1536 samples. Any gap over MAX_ADVANCE_MS is cut to
    // 1000 ms.
    const std::uint32_t elapsed = std::min(nowMs - m_lastMs, MAX_ADVANCE_MS);
    m_lastMs = nowMs;
    const int frames = int(elapsed) * (RATE / 1000);
    if (frames == 0) return;
    m_mixed.resize(std::size_t(frames) * CHANNELS);
    Mix(m_mixed.data(), frames);
    if (m_capturing) m_captured.insert(m_captured.end(), m_mixed.begin(), m_mixed.end());
}

bool CNullAudioDevice::WriteCapture(const std::string& path) {
    const std::vector<std::uint8_t> bytes = MakeWaveFile({RATE, 16, CHANNELS}, m_captured.data(),
                                                         m_captured.size() * sizeof(std::int16_t));
    std::unique_ptr<IOsWriteFile> file = CreateOsFile(path);
    // The result is true when the file cannot be created, or when Write or Commit returns true.
    // Commit is skipped once Write has returned true.
    return !file || file->Write(bytes.data(), bytes.size()) || file->Commit();
}

}  // namespace corvane
