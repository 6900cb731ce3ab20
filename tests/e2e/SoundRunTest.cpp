// Sound under the headless runner, from boot, with what the memory device mixed written by
// -audio: the games' WAV files hold one value each, so every mixed sample can be predicted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "sound/SoundFixtures.h"

namespace corvane {
namespace {

constexpr CAudioFormat MONO{48000, 16, 1};

// The engine's time at a frame under the virtual clock.
int FrameMs(int frame) {
    return 1 + frame * 1000 / 60;
}

class SoundRun : public CHeadlessRunTest {
protected:
    // Copies the game `name` and writes its sounds: file stem, sample value, milliseconds.
    std::filesystem::path Game(const std::string& name,
                               const std::vector<std::tuple<std::string, int, int>>& sounds) {
        const std::filesystem::path game = m_out / "game";
        std::filesystem::copy(E2E_GAMES / name, game);
        for (const auto& [stem, value, ms] : sounds) {
            test_sound::WriteFile(game / (stem + ".wav"),
                                  test_sound::ConstantWave(MONO, value, ms * 48));
        }
        return game;
    }
    void Play(const std::filesystem::path& game, int frames) {
        ASSERT_EQ(RunHeadless(game, {"-frames", std::to_string(frames), "-audio",
                                     (m_out / "audio.wav").string(), "-dumpvars",
                                     (m_out / "vars.txt").string()}),
                  0)
            << m_errors;
        const std::string wave = ReadText(m_out / "audio.wav");
        ASSERT_GT(wave.size(), 44u);
        m_samples.resize((wave.size() - 44) / 2);
        for (std::size_t i = 0; i < m_samples.size(); ++i) {
            m_samples[i] =
                std::int16_t(std::uint8_t(wave[44 + 2 * i]) | std::uint8_t(wave[45 + 2 * i]) << 8);
        }
    }
    // Left and right just before (`offset` < 0) or after the engine's time `ms`: the mix starts
    // at the first frame's time, 1 ms.
    std::pair<int, int> At(int ms, int offset) const {
        const std::size_t frame = std::size_t((ms - 1) * 48 + offset);
        EXPECT_LT(2 * frame + 1, m_samples.size());
        if (2 * frame + 1 >= m_samples.size()) return {};
        return {m_samples[2 * frame], m_samples[2 * frame + 1]};
    }
    std::string Vars() const { return ReadText(m_out / "vars.txt"); }

    // Plays sound_music: low.wav (4000) loops, crossfades to high.wav (8000) from frame 30, and
    // takes gain 500 and pan -300 in frame 200.
    void ExpectMusic(const std::filesystem::path& game) {
        ASSERT_NO_FATAL_FAILURE(Play(game, 220));
        EXPECT_EQ(At(FrameMs(20), 0), std::make_pair(4000, 4000)) << "the first music alone";
        // Both fades start with the frame after the tag and meet at 500 after 1000 ms.
        EXPECT_EQ(At(FrameMs(91), -10), std::make_pair(6000, 6000)) << "4000 / 2 + 8000 / 2";
        EXPECT_EQ(At(FrameMs(180), 0), std::make_pair(8000, 8000)) << "the second music alone";
        // Gain 500 halves both sides; pan -300 takes another 3.1 dB off the right.
        EXPECT_EQ(At(FrameMs(210), 0), std::make_pair(4000, 2800));
        const std::string vars = Vars();
        for (const char* line :
             {"music.playing\t2\n", "music.gain\t500\n", "music.pan\t-300\n", "music.size\t0\n"}) {
            EXPECT_NE(vars.find(line), std::string::npos) << line;
        }
    }

    std::vector<std::int16_t> m_samples;
};

TEST_F(SoundRun, MusicCrossfadesAndTakesItsGainAndPan) {
    ExpectMusic(Game("sound_music", {{"low", 4000, 1000}, {"high", 8000, 1000}}));
}

// The same game with every file in a pack archive: the sounds come from the pack.
TEST_F(SoundRun, MusicPlaysFromAPackArchive) {
    const auto game = Game("sound_music", {{"low", 4000, 1000}, {"high", 8000, 1000}});
    const std::filesystem::path packed = m_out / "packed";
    std::filesystem::create_directories(packed);
    std::filesystem::rename(game / "input.txt", packed / "input.txt");
    const std::string command =
        "'" + std::string(CORVANE_BINARY_DIR) + "/corvane-pack' create --charset utf-8 '" +
        (packed / "root.pfs").string() + "' '" + game.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove_all(game);
    ExpectMusic(packed);
}

TEST_F(SoundRun, EffectsShareChannelsFollowTheirGainAndSkipWhileSkipping) {
    const auto game =
        Game("sound_effects", {{"high", 6000, 1000}, {"low", 2000, 3000}, {"tone", 8000, 1000}});
    ASSERT_NO_FATAL_FAILURE(Play(game, 100));
    EXPECT_EQ(At(FrameMs(10), 0), std::make_pair(10000, 10000))
        << "low and the door, never high: the second effect without id stopped the first";
    EXPECT_EQ(At(FrameMs(30), -10), std::make_pair(10000, 10000));
    EXPECT_EQ(At(FrameMs(31), 10), std::make_pair(6000, 6000))
        << "s.segain.door set in frame 30 halves the door from the next frame's sound on";
    EXPECT_EQ(At(FrameMs(70), 0), std::make_pair(2000, 2000))
        << "the skippable effect stopped the door and played nothing";
    EXPECT_NE(Log().find("main.iet(10): [seplay file=\"missing\"] "
                         "指定されたファイルは見つからないか、非対応形式です。"),
              std::string::npos)
        << Log();
    const std::string vars = Vars();
    EXPECT_NE(vars.find("after\t1\n"), std::string::npos) << "the script goes on";
    EXPECT_NE(vars.find("door.playing\t0\n"), std::string::npos) << vars;
}

TEST_F(SoundRun, EffectsEndWithTheirHandlersWaitsAndFades) {
    const auto game = Game("sound_waits", {{"blip", 2000, 100}, {"tone", 8000, 1000}});
    ASSERT_NO_FATAL_FAILURE(Play(game, 120));
    const std::string vars = Vars();
    for (const char* line :
         {"finished\t1\n", "waited\t1\n", "door.playing\t2\n", "door.gain\t500\n",
          "door.pan\t1000\n", "after.playing\t0\n", "after.size\t0\n"}) {
        EXPECT_NE(vars.find(line), std::string::npos) << line << vars;
    }
    EXPECT_EQ(m_samples[m_samples.size() - 2], 0) << "everything has faded out";
    EXPECT_EQ(m_samples.back(), 0);
}

}  // namespace
}  // namespace corvane
