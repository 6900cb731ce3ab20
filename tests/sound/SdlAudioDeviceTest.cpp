// The desktop's audio device for real: SDL's disk driver writes what the device plays to a file,
// which must hold the demo's music for about as long as it played.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/sdl/SdlAudioDevice.h"
#include "sound/SoundFixtures.h"
#include "sound/SoundManager.h"

namespace corvane {
namespace {

TEST(SdlAudioDevice, TheDemoMusicReachesTheDeviceForTheTimePlayed) {
    const std::filesystem::path output =
        std::filesystem::path(::testing::TempDir()) / "corvane_disk_audio.raw";
    std::filesystem::remove(output);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    storage::SetDataFolder(test_sound::DEMO.string());
    storage::Reset();

    const auto start = std::chrono::steady_clock::now();
    std::string error;
    std::shared_ptr<CSdlAudioDevice> device = CSdlAudioDevice::Open(error);
    ASSERT_NE(device, nullptr) << error;
    const int rate = device->OutputRate();
    {
        CSoundManager music(
            std::make_shared<CSoundPlayerFactory>(device),
            CSoundLoaders::CreateStandard(std::make_shared<CCorvanePackFileFactory>()),
            std::make_shared<CTweenTable>());
        const int id = music.Load("theme_a", false);
        ASSERT_NE(id, 0);
        ASSERT_FALSE(music.Play(id, 0, true));
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
            music.UpdateAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        EXPECT_EQ(music.GetState(id), ISoundPlayer::LOOPING);
    }
    device.reset();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    storage::SetDataFolder("");
    storage::Reset();

    const std::string written = test_sound::ReadFile(output);
    const double expected = seconds * rate * 4;  // 16-bit stereo
    // The driver writes at the pace of real time, a little slower on a busy machine.
    EXPECT_GT(double(written.size()), 0.5 * expected) << seconds << " s";
    EXPECT_LT(double(written.size()), 1.1 * expected) << seconds << " s";
    std::size_t loud = 0;
    const std::size_t samples = written.size() / 2;
    for (std::size_t i = 0; i < samples; ++i) {
        const int value =
            std::int16_t(std::uint8_t(written[2 * i]) | std::uint8_t(written[2 * i + 1]) << 8);
        loud += value > 200 || value < -200;
    }
    EXPECT_GT(loud, samples / 5) << "the music is heard";
}

}  // namespace
}  // namespace corvane
