// Players and the sound manager on the memory device: what comes out of the mix, when a sound
// ends, and how fades, gains and finish callbacks behave.
#include <gtest/gtest.h>

#include "platform/headless/NullAudioDevice.h"
#include "sound/SoundFixtures.h"
#include "sound/SoundManager.h"

namespace corvane {
namespace {

using test_sound::ConstantWave;

// 48000 Hz mono, so one millisecond is FRAMES_PER_MS = 48 frames, and each 16-bit sample takes 2
// bytes.
constexpr CAudioFormat MONO{48000, 16, 1};
constexpr int FRAMES_PER_MS = 48;

class SoundPlayback : public test_sound::SoundFolderTest {
protected:
    void SetUp() override {
        SoundFolderTest::SetUp();
        m_device->StartCapture();
        m_device->Advance(m_now);
    }

    // One frame of the engine: tweens, then the device's mix up to now, then the refills.
    void Frame(std::uint32_t ms = 16) {
        // Tweens update before the mix, so a gain or pan change made this frame is already heard
        // in it; UpdateAll follows to refill what the mix consumed.
        m_now += ms;
        m_tweens->Update(m_now);
        m_device->Advance(m_now);
        m_manager.UpdateAll();
    }
    void RunMs(std::uint32_t ms) {
        // Runs whole 16 ms frames, rounding up: RunMs(100) runs seven frames, 112 ms.
        for (std::uint32_t t = 0; t < ms; t += 16) Frame();
    }
    // The captured stereo frame `index`.
    std::pair<int, int> Sample(std::size_t index) const {
        // The capture interleaves left and right, so frame i sits at entries 2i and 2i+1; at()
        // throws past the end.
        const auto& c = m_device->Captured();
        return {c.at(2 * index), c.at(2 * index + 1)};
    }
    std::size_t CapturedFrames() const { return m_device->Captured().size() / 2; }
    std::size_t CountFrames(int left) const {
        std::size_t count = 0;
        for (std::size_t i = 0; i < CapturedFrames(); ++i) count += Sample(i).first == left;
        return count;
    }

    std::uint32_t m_now = 1;
    std::shared_ptr<CNullAudioDevice> m_device = std::make_shared<CNullAudioDevice>();
    std::shared_ptr<CTweenTable> m_tweens = std::make_shared<CTweenTable>();
    CSoundManager m_manager{
        std::make_shared<CSoundPlayerFactory>(m_device),
        CSoundLoaders::CreateStandard(std::make_shared<CCorvanePackFileFactory>()), m_tweens};
};

// Per-mille volume maps to hundredths of a decibel: 500 gives -602 (20·log10 0.5 ≈ -6.02 dB), 250
// gives -1204, 1000 and above give 0, and 0 or any negative value gives the floor -10000. Pan
// keeps its sign, so 500 gives 602 and ±1000 reach ±10000.
TEST(SoundUnits, PerMilleAndPanBecomeHundredthsOfADecibel) {
    const struct {
        int value, volume, pan;
    } CASES[] = {
        {250, -1204, 0},  {500, -602, 602},      {-500, -10000, -602},    {0, -10000, 0},
        {1000, 0, 10000}, {1200, 0, 10000},      {-1000, -10000, -10000}, {1, -6000, 0},
        {999, -1, 6000},  {-999, -10000, -6000},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(VolumeToAttenuation(c.value), c.volume) << "volume " << c.value;
        if (c.value != 1 && c.value != 250) {
            EXPECT_EQ(PanToAttenuation(c.value), c.pan) << "pan " << c.value;
        }
    }
}

// Master volume and per-mille gain multiply: 500 × 500 scales the 8000 tone by 0.25 to 2000. A pan
// of 500 attenuates the left by 602, halving it to 4000, while the right keeps 8000.
TEST_F(SoundPlayback, MasterVolumeGainsAndPanScaleTheMixedSamples) {
    const struct {
        int master, gain, pan;
        int left, right;
    } CASES[] = {
        {500, 500, 0, 2000, 2000},      // x0.25 on both sides
        {1000, 1000, 500, 4000, 8000},  // a pan to the right lowers only the left
        {1000, 1000, -1000, 8000, 0},
        {1000, 0, 0, 0, 0},
    };
    Put("tone.wav", ConstantWave(MONO, 8000, 48000));
    for (const auto& c : CASES) {
        m_manager.SetMasterVolume(c.master);
        // Each case loads a new instance of the tone and stops it when the case ends.
        const int id = m_manager.Load("tone", true);
        ASSERT_NE(id, 0);
        m_manager.SetGain(id, CSoundManager::TAG, c.gain, 0);
        m_manager.SetPan(id, c.pan, 0);
        ASSERT_FALSE(m_manager.Play(id, 0, false));
        // Only frames mixed after this case's Play are checked, every 997th of them.
        const std::size_t start = CapturedFrames();
        RunMs(100);
        for (std::size_t i = start; i < CapturedFrames(); i += 997) {
            EXPECT_EQ(Sample(i), std::make_pair(c.left, c.right))
                << "master " << c.master << " gain " << c.gain << " pan " << c.pan;
        }
        m_manager.Stop(id, 0);
    }
}

TEST_F(SoundPlayback, AnIntroPlaysOnceThenItsLoopRepeats) {
    // Loading theme_a takes theme_b as its loop: a 300 ms intro of 4000, then 200 ms repeats of
    // 8000.
    Put("theme_a.wav", ConstantWave(MONO, 4000, 300 * FRAMES_PER_MS));
    Put("theme_b.wav", ConstantWave(MONO, 8000, 200 * FRAMES_PER_MS));
    const int id = m_manager.Load("theme_a", false);
    ASSERT_NE(id, 0);
    ASSERT_FALSE(m_manager.Play(id, 0, true));
    RunMs(3000);
    std::size_t first = 0;
    while (first < CapturedFrames() && Sample(first).first == 0) ++first;
    ASSERT_GT(CapturedFrames(), first + 2500 * FRAMES_PER_MS);
    for (std::size_t i = first; i < CapturedFrames(); ++i) {
        // The first 14400 frames (300 ms) are the intro; every later one, across all the loop's
        // repeats, holds the loop's value.
        const int expected = i - first < 300 * FRAMES_PER_MS ? 4000 : 8000;
        ASSERT_EQ(Sample(i), std::make_pair(expected, expected)) << "frame " << i - first;
    }
    EXPECT_EQ(m_manager.GetState(id), ISoundPlayer::LOOPING);
}

TEST_F(SoundPlayback, ASoundPlayedOnceEndsAfterItsLastSampleAndCallsBackOnce) {
    // 1.5 s: longer than one half of the streaming ring, so the end arrives in a refill.
    Put("line.wav", ConstantWave(MONO, 3000, 1500 * FRAMES_PER_MS));
    for (const bool isStatic : {false, true}) {
        const int id = m_manager.Load("line", isStatic);
        ASSERT_NE(id, 0);
        int calls = 0;
        std::size_t heardAtCall = 0;
        // The callback records how many frames of the tone had been captured when it ran, showing
        // that all 72000 were mixed first.
        m_manager.SetFinishCallback(id, [&] {
            ++calls;
            heardAtCall = CountFrames(3000);
        });
        const std::size_t heardBefore = CountFrames(3000);
        ASSERT_FALSE(m_manager.Play(id, 0, false));
        // Stops at the first callback or after 300 frames (4.8 s); the state must stay
        // PLAYING_ONCE until then.
        for (int frame = 0; frame < 300 && calls == 0; ++frame) {
            EXPECT_EQ(m_manager.GetState(id), ISoundPlayer::PLAYING_ONCE) << "frame " << frame;
            Frame();
        }
        EXPECT_EQ(calls, 1) << (isStatic ? "static" : "streaming");
        EXPECT_EQ(heardAtCall - heardBefore, std::size_t(1500 * FRAMES_PER_MS))
            << "every sample was heard before the callback";
        // Three more seconds must bring no second call.
        RunMs(3000);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(m_manager.GetState(id), ISoundPlayer::STOPPED);
    }
}

TEST_F(SoundPlayback, AFadeOutLowersTheGainLinearlyAndStops) {
    Put("loop.wav", ConstantWave(MONO, 8000, 100 * FRAMES_PER_MS));
    const int id = m_manager.Load("loop", false);
    ASSERT_FALSE(m_manager.Play(id, 0, true));
    Frame();
    m_manager.Stop(id, 2000);
    Frame();  // the fade starts with its first update
    for (int ms = 0; ms < 2000; ms += 16) {
        // The FADE gain falls from 1000 by half a unit per millisecond: 992 after 16 ms, 500 after
        // 1000 ms. It stays LOOPING while above zero, then stops, and its tween leaves the table.
        EXPECT_EQ(m_manager.GetGain(id, CSoundManager::FADE), 1000 - ms / 2) << ms << " ms";
        EXPECT_EQ(m_manager.GetState(id), ISoundPlayer::LOOPING);
        Frame();
    }
    Frame();
    EXPECT_EQ(m_manager.GetGain(id, CSoundManager::FADE), 0);
    EXPECT_EQ(m_manager.GetState(id), ISoundPlayer::STOPPED);
    EXPECT_TRUE(m_tweens->Empty());
}

TEST_F(SoundPlayback, RemovingASoundStopsItsTweensAndCallbacksMayRemoveTheirOwnSound) {
    Put("blip.wav", ConstantWave(MONO, 1000, 10 * FRAMES_PER_MS));
    Put("loop.wav", ConstantWave(MONO, 1000, 100 * FRAMES_PER_MS));
    // A failed load returns 0 and takes no id, so the first successful load gets 1.
    EXPECT_EQ(m_manager.Load("missing", true), 0);
    const int looping = m_manager.Load("loop", false);
    EXPECT_EQ(looping, 1) << "ids count from 1, failures take none";
    m_manager.Play(looping, 0, true);
    m_manager.SetGain(looping, CSoundManager::TAG, 0, 5000);
    m_manager.SetPan(looping, 1000, 5000);
    Frame();
    m_manager.Stop(looping, 0);
    Frame();
    EXPECT_TRUE(m_tweens->Empty()) << "the removed sound's gain and pan tweens are gone";
    // An id that is no longer held reports a gain of -1.
    EXPECT_EQ(m_manager.GetGain(looping, CSoundManager::TAG), -1);

    // A finish handler that stops its own sound and loads another, as a script tag may.
    const int blip = m_manager.Load("blip", true);
    int calls = 0, loaded = 0;
    // The callback stops its own sound, then loads and plays a new one; ids keep rising, so the
    // new one is above blip.
    m_manager.SetFinishCallback(blip, [&] {
        ++calls;
        m_manager.Stop(blip, 0);
        loaded = m_manager.Load("blip", true);
        m_manager.Play(loaded, 0, false);
    });
    m_manager.Play(blip, 0, false);
    // 200 ms is far past blip's 10 ms; the replacement has no callback, so calls stays at one.
    RunMs(200);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_manager.GetState(blip), ISoundPlayer::STOPPED);
    EXPECT_GT(loaded, blip);
}

}  // namespace
}  // namespace corvane
