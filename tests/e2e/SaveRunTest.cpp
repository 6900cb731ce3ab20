// Saving and loading as games do it, under the headless runner: the scene after a load, slots
// written twice from the same state, self-repair after an edit, global and system variables
// across runs, autosave, and files that are no slots of ours.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "sound/SoundFixtures.h"

namespace corvane {
namespace {

class SaveRun : public CHeadlessRunTest {
protected:
    // Runs `folder` with a variable dump, shots of `frames`, errors and warnings logged, and
    // `more` options.
    int Run(const std::filesystem::path& folder, const std::vector<int>& shots, int frames,
            std::vector<std::string> more = {}) {
        std::vector<std::string> options = {"-dumpvars", (m_out / "vars.txt").string(),
                                            "-frames",   std::to_string(frames),
                                            "-loglevel", "2"};
        options.insert(options.end(), more.begin(), more.end());
        for (int frame : shots) {
            options.insert(options.end(),
                           {"-shot", std::to_string(frame) + ":" + ShotPath(frame).string()});
        }
        return RunHeadless(folder, options);
    }
    std::filesystem::path ShotPath(int frame) const {
        return m_out / ("shot" + std::to_string(frame) + ".png");
    }
    std::string Saved(const std::string& name) const { return ReadText(m_out / "save" / name); }
    void PutSaved(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(m_out / "save");
        std::ofstream(m_out / "save" / name, std::ios::binary) << bytes;
    }
    // A copy of the game `name` that the test may edit.
    std::filesystem::path CopyGame(const std::string& name) const {
        const std::filesystem::path copy = m_out / "game";
        std::filesystem::copy(E2E_GAMES / name, copy, std::filesystem::copy_options::recursive);
        return copy;
    }
};

TEST_F(SaveRun, TheSceneAfterALoadIsTheSceneThatWasSaved) {
    // The endless tween began in frame 0. The key pressed in frame 60 ends that frame's step
    // with the call it makes, so the load, and the tween with it, begins again in frame 61.
    ASSERT_EQ(Run(E2E_GAMES / "save_scene", {5, 25, 66, 86}, 100), 0) << m_errors;
    EXPECT_EQ(Log(), "") << "no errors or warnings";
    for (const auto& [before, after] : {std::pair{5, 66}, std::pair{25, 86}}) {
        SCOPED_TRACE("frame " + std::to_string(after));
        ExpectGoldenPicture(ShotPath(after), ShotPath(before));
    }
    const std::string first = Saved("slot1.dat");
    ASSERT_GT(first.size(), 8u);
    EXPECT_TRUE(Saved("slot2.dat") == first) << "saved again after the load, the same file";
    const std::string early = Saved("sub/first.dat");
    ASSERT_GT(early.size(), 8u);
    EXPECT_EQ(early.substr(0, 8), std::string("BOWS\xE8\x03\0\0", 8));
}

TEST_F(SaveRun, ALoadAfterTheCallerWasEditedReturnsToTheMovedBlock) {
    const std::filesystem::path game = CopyGame("save_repair");
    ASSERT_EQ(Run(game, {}, 20), 0) << m_errors;
    ASSERT_GT(Saved("slot.dat").size(), 8u);

    // One more block on the line above the call moves every later block by one.
    std::string main = ReadText(game / "main.iet");
    const std::string line = "[var name=before data=1]";
    main.replace(main.find(line), line.size(), line + "[var name=extra data=1]");
    std::ofstream(game / "main.iet", std::ios::binary) << main;
    std::ofstream(game / "input.txt") << "10 click 10 10\n";
    ASSERT_EQ(Run(game, {}, 40), 0) << m_errors;
    EXPECT_NE(Log().find("ロードデータを自己修復しました file:main.iet index:"), std::string::npos)
        << Log();
    std::map<std::string, std::string> vars = Vars();
    EXPECT_EQ(vars["after"], "1") << "the block after the call ran";
    EXPECT_EQ(vars.count("extra"), 0u) << "not the block before it";
}

TEST_F(SaveRun, GlobalAndSystemVariablesSurviveARestart) {
    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(Run(E2E_GAMES / "save_global", {}, 10), 0) << m_errors;
    }
    std::map<std::string, std::string> vars = Vars();
    EXPECT_EQ(vars["g.runs"], "2");
    EXPECT_EQ(vars["s.runs"], "2");
    EXPECT_EQ(vars["runs"], "1") << "slot variables start afresh";
}

TEST_F(SaveRun, AutosaveKeepsTheLastClickWaitButNotWhileSkipping) {
    const std::filesystem::path game = CopyGame("save_autosave");
    // Two clicks reach the third page; the click there ends the game, which saves nothing more.
    std::ofstream(game / "input.txt") << "10 click 10 10\n20 click 10 10\n30 click 10 10\n";
    ASSERT_EQ(Run(game, {}, 60), 0) << m_errors;
    EXPECT_EQ(Vars()["done"], "3");
    ASSERT_GT(Saved("autosave.dat").size(), 8u);

    // The next run goes on from the third page: one click ends it.
    std::ofstream(game / "input.txt") << "10 click 10 10\n";
    ASSERT_EQ(Run(game, {}, 60), 0) << m_errors;
    EXPECT_EQ(Vars()["done"], "3");

    // Control held from the start skips every wait: no autosave is written.
    std::filesystem::remove_all(m_out / "save");
    std::ofstream(game / "input.txt") << "0 down 17\n";
    ASSERT_EQ(Run(game, {}, 60), 0) << m_errors;
    EXPECT_EQ(Vars()["done"], "3");
    EXPECT_FALSE(std::filesystem::exists(m_out / "save" / "autosave.dat"));
}

// Music with a gain and a pan and a looping effect play while the slot is saved; both are stopped,
// and after the load the same mix plays again from the same channel state.
TEST_F(SaveRun, MusicAndLoopingEffectsPlayAgainAfterALoad) {
    const std::filesystem::path game = CopyGame("save_music");
    const CAudioFormat mono{48000, 16, 1};
    test_sound::WriteFile(game / "low.wav", test_sound::ConstantWave(mono, 4000, 48000));
    test_sound::WriteFile(game / "rain.wav", test_sound::ConstantWave(mono, 2000, 48000));
    ASSERT_EQ(Run(game, {}, 80, {"-audio", (m_out / "audio.wav").string()}), 0) << m_errors;
    EXPECT_EQ(Log(), "") << "no errors or warnings";

    // Left and right of the mix in a frame; the mix starts at the first frame's time, 1 ms.
    const std::vector<std::int16_t> samples = ReadAudioSamples(m_out / "audio.wav");
    const auto mix = [&samples](int frame) {
        const std::size_t at = std::size_t(frame * 1000 / 60 * 48) * 2;
        EXPECT_LT(at + 1, samples.size()) << "frame " << frame;
        return at + 1 < samples.size() ? std::pair<int, int>(samples[at], samples[at + 1])
                                       : std::pair<int, int>();
    };
    // The save is made in frame 18, the load in frame 36.
    EXPECT_NE(mix(10), std::make_pair(0, 0)) << "music and rain before the save";
    EXPECT_EQ(mix(27), std::make_pair(0, 0)) << "both stopped";
    EXPECT_EQ(mix(60), mix(10)) << "the same mix after the load";

    std::map<std::string, std::string> vars = Vars();
    EXPECT_EQ(vars["g.stopped.playing"], "0");
    EXPECT_EQ(vars["before.0.id"], "rain");
    EXPECT_NE(vars["before.playing"], "0") << "the music played when saved";
    for (const char* field : {"playing", "gain", "pan", "size", "0.id", "0.playing"}) {
        EXPECT_EQ(vars[std::string("after.") + field], vars[std::string("before.") + field])
            << field;
    }
}

TEST_F(SaveRun, LuaFunctionsSeeEachFileSavedAndLoaded) {
    ASSERT_EQ(Run(E2E_GAMES / "save_lua", {}, 10), 0) << m_errors;
    EXPECT_EQ(Log(), "") << "no errors or warnings";
    EXPECT_EQ(Vars()["g.hooks"], "save:hooks.dat load:saveg.dat load:system.dat load:hooks.dat");
}

TEST_F(SaveRun, FilesThatAreNoSlotsChangeNothing) {
    const auto header = [](std::uint32_t version) {
        std::string bytes = "BOWS";
        for (int i = 0; i < 4; ++i) bytes += char(version >> (8 * i));
        return bytes;
    };
    const std::string emptyIndex(4, '\0');
    std::mt19937 generator(11);
    std::string random = header(1000);
    for (int i = 0; i < 200; ++i) random += char(generator());
    PutSaved("seven.dat", header(1000).substr(0, 7));
    PutSaved("v999.dat", header(999) + emptyIndex);
    PutSaved("v1100.dat", header(1100) + emptyIndex);
    PutSaved("random.dat", random);
    ASSERT_EQ(Run(E2E_GAMES / "save_bad", {}, 10), 0) << m_errors;
    EXPECT_EQ(Vars()["after"], "before");
    for (const char* name : {"seven.dat", "v999.dat", "v1100.dat", "random.dat"}) {
        EXPECT_NE(Log().find(std::string("読み込みませんでした。(") + name + ")"),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(Log().find("missing.dat"), std::string::npos) << "a missing file is no error";
}

}  // namespace
}  // namespace corvane
