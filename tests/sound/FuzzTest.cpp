// Mutated WAV and Ogg Vorbis files through the loaders, the sources and a player: under the
// sanitizers every one must load or fail cleanly, and every loaded one must read to its end.
#include <gtest/gtest.h>

#include <random>

#include "platform/headless/NullAudioDevice.h"
#include "sound/SoundFixtures.h"
#include "sound/SoundPlayer.h"

namespace corvane {
namespace {

using test_sound::ConstantWave;
using test_sound::ReadFile;

// Applies 1 to 8 edits, each at a random position: overwrite a byte, flip one bit, truncate there,
// insert 1 to 16 copies of one byte, or set up to four bytes to 0xff or 0x7f. The same generator
// state always gives the same output, so a failing iteration can be reproduced.
std::string Mutate(std::string bytes, std::mt19937& random) {
    const int edits = 1 + int(random() % 8);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = random() % bytes.size();
        switch (random() % 5) {
            case 0:
                bytes[at] = char(random());
                break;
            case 1:
                bytes[at] ^= char(1 << (random() % 8));
                break;
            case 2:
                // Truncating at position 0 empties the string, which ends the edit loop early.
                bytes.resize(at);
                break;
            case 3:
                bytes.insert(at, std::string(1 + random() % 16, char(random())));
                break;
            case 4:
                // A size or count field pushed towards its extremes.
                for (std::size_t i = at; i < std::min(bytes.size(), at + 4); ++i) {
                    bytes[i] = random() % 2 ? '\xff' : '\x7f';
                }
                break;
        }
    }
    return bytes;
}

class SoundFuzz : public test_sound::SoundFolderTest {
protected:
    // Loads the bytes as `name`, reads every byte and plays a few frames of it.
    void Exercise(const std::string& name, const std::string& bytes) {
        Put(name, bytes);
        storage::Reset();
        std::shared_ptr<ISound> sound;
        // LoadByName returns nonzero on failure; a rejected file ends this iteration, which counts
        // as failing cleanly.
        if (m_loaders->LoadByName(sound, name)) return;
        std::vector<std::uint8_t> buffer(4096);
        const int block = sound->Format().BlockAlign();
        ASSERT_GT(block, 0);
        long total = 0;
        for (int n;
             total < (8 << 20) && (n = sound->Read(buffer.data(), 4096 - 4096 % block)) > 0;) {
            ASSERT_EQ(n % block, 0);
            total += n;
        }
        // Loop size, rewind and a read after the end are exercised only for crashes; their results
        // go unchecked.
        sound->GetLoopDataSize();
        sound->Rewind();
        sound->Read(buffer.data(), block);
        for (const bool isStatic : {true, false}) {
            CSoundPlayer player(m_device);
            // Each source is tried on a static and a streaming player; if Open or Play returns
            // nonzero that variant is skipped.
            if (player.Open(sound, isStatic) || player.Play(false)) continue;
            for (int frame = 0; frame < 2; ++frame) {
                // Each frame moves the device's clock 16 ms forward and mixes up to it before the
                // player refills.
                m_device->Advance(m_now += 16);
                player.Update();
            }
        }
    }

    std::uint32_t m_now = 1;
    std::shared_ptr<CNullAudioDevice> m_device = std::make_shared<CNullAudioDevice>();
    std::shared_ptr<CSoundLoaders> m_loaders =
        CSoundLoaders::CreateStandard(std::make_shared<CCorvanePackFileFactory>());
};

TEST_F(SoundFuzz, MutatedWaveFilesLoadOrFailCleanly) {
    const std::string seeds[] = {
        ConstantWave({22050, 16, 2}, 1000, 300),
        ConstantWave({8000, 8, 1}, 200, 301),
    };
    // A fixed seed makes the 1000 inputs the same on every run; the streamed index names the one
    // that failed.
    std::mt19937 random(21);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_NO_FATAL_FAILURE(Exercise("fuzz.wav", Mutate(seeds[i % 2], random))) << i;
    }
}

TEST_F(SoundFuzz, MutatedOggFilesLoadOrFailCleanly) {
    const std::string seed = ReadFile(test_sound::DEMO / "click.ogg");
    ASSERT_FALSE(seed.empty());
    std::mt19937 random(9);
    for (int i = 0; i < 400; ++i) {
        ASSERT_NO_FATAL_FAILURE(Exercise("fuzz.ogg", Mutate(seed, random))) << i;
    }
}

}  // namespace
}  // namespace corvane
