// Sound figures: CPU time per second of audio mixed at 48 kHz stereo. One iteration runs one
// second of engine frames (60 device advances and player refills), so its time as a share of a
// second is the share of one core that sound takes:
//   Mixer16Voices      the mixer alone, 16 looping 48 kHz stereo buffers with volume and pan
//   StreamingOgg/1     one streaming Ogg Vorbis voice (48 kHz stereo) decoded and mixed
//   StreamingOgg/16    sixteen of them; decoding dominates
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "DemoSounds.h"
#include "platform/headless/NullAudioDevice.h"
#include "sound/SoundManager.h"
#include "storage/File.h"

namespace {

using namespace corvane;

constexpr int RATE = 48000;
constexpr int FRAMES_PER_SECOND = 60;

// One second of engine frames from `now`.
template <typename Update>
void RunSecond(CNullAudioDevice& device, std::uint32_t& now, Update update) {
    const std::uint32_t start = now;
    for (int frame = 1; frame <= FRAMES_PER_SECOND; ++frame) {
        now = start + std::uint32_t(frame * 1000 / FRAMES_PER_SECOND);
        device.Advance(now);
        update();
    }
}

void Mixer16Voices(benchmark::State& state) {
    auto device = std::make_shared<CNullAudioDevice>();
    std::mt19937 random(16);
    std::vector<std::int16_t> noise(std::size_t(RATE) * 2);
    for (auto& sample : noise) sample = std::int16_t(int(random() % 8000) - 4000);
    std::vector<std::unique_ptr<IAudioBuffer>> buffers;
    for (int i = 0; i < 16; ++i) {
        auto buffer = device->CreateBuffer({RATE, 16, 2}, noise.size() * 2);
        buffer->Write(0, noise.data(), noise.size() * 2);
        buffer->SetVolume(-600 - 50 * i);
        buffer->SetPan(i % 2 ? 300 * i : -300 * i);
        buffer->Play(true);
        buffers.push_back(std::move(buffer));
    }
    std::uint32_t now = 1;
    device->Advance(now);
    for (auto _ : state) RunSecond(*device, now, [] {});
    state.SetItemsProcessed(state.iterations() * RATE);
}
BENCHMARK(Mixer16Voices)->Unit(benchmark::kMillisecond);

// Ten seconds of 48 kHz stereo music-like sound (chords and a little noise), encoded once at
// Vorbis quality 0.4, in a scratch data folder.
void PrepareMusic() {
    static const bool done = [] {
        const auto folder = std::filesystem::temp_directory_path() / "corvane_bench_sound";
        std::filesystem::create_directories(folder);
        std::vector<float> samples(std::size_t(RATE) * 10 * 2);
        std::mt19937 random(4);
        const double tones[] = {261.63, 329.63, 392.0, 523.25};
        for (std::size_t i = 0; i < samples.size() / 2; ++i) {
            const double t = double(i) / RATE;
            double value = 0;
            for (double tone : tones) value += 0.12 * std::sin(2 * 3.141592653589793 * tone * t);
            const double hiss = (double(random() % 2001) - 1000) / 1000 * 0.02;
            samples[2 * i] = float(value + hiss);
            samples[2 * i + 1] = float(0.8 * value - hiss);
        }
        std::vector<std::uint8_t> ogg;
        demoart::EncodeOgg(samples, 2, RATE, 0.4f, ogg);
        std::ofstream(folder / "music.ogg", std::ios::binary)
            .write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
        storage::SetDataFolder(folder.string());
        return true;
    }();
    (void)done;
}

void StreamingOgg(benchmark::State& state) {
    PrepareMusic();
    auto device = std::make_shared<CNullAudioDevice>();
    CSoundManager manager(
        std::make_shared<CSoundPlayerFactory>(device),
        CSoundLoaders::CreateStandard(std::make_shared<CCorvanePackFileFactory>()),
        std::make_shared<CTweenTable>());
    for (int i = 0; i < state.range(0); ++i) {
        const int id = manager.Load("music", false);
        if (id == 0 || manager.Play(id, 0, true)) {
            state.SkipWithError("music.ogg does not play");
            return;
        }
    }
    std::uint32_t now = 1;
    device->Advance(now);
    for (auto _ : state) RunSecond(*device, now, [&manager] { manager.UpdateAll(); });
    state.SetItemsProcessed(state.iterations() * RATE);
}
BENCHMARK(StreamingOgg)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
