// The sound tags on a real engine with its display's tween table and the memory device: the
// music and effect channels, the restore records, finish handlers and waits, and the volume
// variables.
#include <gtest/gtest.h>

#include "../engine/EngineFixture.h"
#include "display/Display.h"
#include "display/LayerTags.h"
#include "platform/headless/NullAudioDevice.h"
#include "sound/SoundFixtures.h"
#include "sound/SoundService.h"

namespace corvane {
namespace {

using test_sound::ConstantWave;

// 48000 Hz mono: a.wav and b.wav hold 4800 frames (100 ms) each, blip.wav 480 frames (10 ms).
constexpr CAudioFormat MONO{48000, 16, 1};

// Every call on the restore records, as "record CHANNEL TAG key=value ..." or "remove CHANNEL".
class CRecordLog : public ISoundRestoreRecords {
public:
    std::vector<std::string> calls;
    // Parameters are appended in the order GetParams yields them; the music channel is the empty
    // string, which leaves two spaces after record.
    void Record(const std::string& channel, const CScriptBlock& block) override {
        std::string text = "record " + channel + " " + block.GetName();
        for (const auto& [key, value] : block.GetParams()) text += " " + key + "=" + value;
        calls.push_back(text);
    }
    void Remove(const std::string& channel) override { calls.push_back("remove " + channel); }
};

// Keeps the names of the tags logged to the message page.
class CPageRecord : public IMessageTagLog {
public:
    std::vector<std::string> tags;
    void Record(const CScriptBlock& block) override { tags.push_back(block.GetName()); }
};

class SoundTags : public testing_engine::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        CDynamicVariables::Instance().SetInt("ini.Width", 64);
        CDynamicVariables::Instance().SetInt("ini.Height", 64);
        m_display = InstallDisplay(Engine(), nullptr);
        m_sound = InstallSound(Engine(), m_device,
                               std::shared_ptr<CTweenTable>(m_display, &m_display->Tweens()));
        Engine().Services().soundRecords = m_records;
        Engine().Services().messageTagLog = m_page;
        Put("a.wav", ConstantWave(MONO, 4000, 4800));
        Put("b.wav", ConstantWave(MONO, 8000, 4800));
        Put("blip.wav", ConstantWave(MONO, 2000, 480));
    }
    void TearDown() override {
        m_sound.reset();
        m_display.reset();
        EngineTest::TearDown();
    }
    // One frame as the main window runs it: tweens first, then the step.
    void Step(std::uint32_t ms = 10) {
        m_clock.now += ms;
        Engine().AdvanceTweens(m_clock.now);
        Frame({}, 0);
    }
    void Run(const std::string& tag, const ScriptParams& params, bool restoring = false) {
        // The 1 given to each block appears in logged messages as main.iet(1).
        Engine().Execute(CScriptBlock(tag, params, 1), restoring);
    }
    CSoundManager& Music() { return m_sound->Music(); }
    CSoundManager& Effects() { return m_sound->Effects(); }

    std::shared_ptr<CNullAudioDevice> m_device = std::make_shared<CNullAudioDevice>();
    std::shared_ptr<CDisplay> m_display;
    std::shared_ptr<CSoundService> m_sound;
    std::shared_ptr<CRecordLog> m_records = std::make_shared<CRecordLog>();
    std::shared_ptr<CPageRecord> m_page = std::make_shared<CPageRecord>();
};

// After the start frame, 100 steps of 10 ms cover 1000 ms of the 2000 ms crossfade, so the
// outgoing a and incoming b both sit at FADE gain 500. A second crossfade stops a at once and
// makes b the previous music, which 205 more steps (2050 ms) fade out.
TEST_F(SoundTags, ACrossfadeMeetsAtHalfGainAndASecondOneCutsTheFirstOldMusic) {
    BootWith("[splay file=a]\n[sxfade file=b time=2000]\n[stop]\n");
    Step();
    const int a = m_sound->PreviousMusic(), b = m_sound->CurrentMusic();
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    Step();  // both fades take their start from this frame
    for (int i = 0; i < 100; ++i) Step();
    EXPECT_EQ(Music().GetGain(a, CSoundManager::FADE), 500);
    EXPECT_EQ(Music().GetGain(b, CSoundManager::FADE), 500);
    EXPECT_EQ(Music().GetState(a), ISoundPlayer::LOOPING);

    Run("sxfade", {{"file", "a"}, {"time", "2000"}});
    EXPECT_EQ(Music().GetState(a), ISoundPlayer::STOPPED) << "the first old music is cut";
    EXPECT_EQ(m_sound->PreviousMusic(), b);
    for (int i = 0; i < 205; ++i) Step();
    EXPECT_EQ(Music().GetState(b), ISoundPlayer::STOPPED) << "the second has faded out";
    EXPECT_EQ(Music().GetState(m_sound->CurrentMusic()), ISoundPlayer::LOOPING);
}

// Each case expects the exact restore calls: a fade or pan rewrites the splay record with its
// parameter added; a one-shot play, a stop or a failed load removes the record; fading an effect
// that is not looping, or an unknown id, records nothing. The same tag run while restoring makes
// no calls.
TEST_F(SoundTags, TagsKeepTheRestoreRecordsOfLoopingSoundsOnly) {
    BootWith("[stop]\n");
    Step();
    const struct {
        const char* tag;
        ScriptParams params;
        std::vector<std::string> calls;
    } CASES[] = {
        {"splay", {{"file", "a"}}, {"record  splay file=a"}},
        {"sfade", {{"gain", "300"}}, {"record  splay file=a gain=300"}},
        {"span", {{"pan", "-200"}}, {"record  splay file=a gain=300 pan=-200"}},
        {"splay", {{"file", "a"}, {"loop", "0"}}, {"remove "}},
        {"sxfade", {{"file", "b"}}, {"record  sxfade file=b"}},
        {"sstop", {}, {"remove "}},
        {"splay", {{"file", "missing"}}, {"remove "}},
        {"seplay",
         {{"id", "door"}, {"file", "a"}, {"loop", "1"}},
         {"record door seplay file=a id=door loop=1"}},
        {"sefade",
         {{"id", "door"}, {"gain", "500"}},
         {"record door seplay file=a gain=500 id=door loop=1"}},
        {"seplay", {{"id", "door"}, {"file", "a"}}, {"remove door"}},
        {"sefade", {{"id", "door"}, {"gain", "500"}}, {}},
        {"sefade", {{"id", "nothing"}, {"gain", "500"}}, {}},
        {"seplay",
         {{"id", "door"}, {"file", "a"}, {"loop", "1"}},
         {"record door seplay file=a id=door loop=1"}},
        {"seplay", {{"id", "door"}, {"file", "missing"}, {"loop", "1"}}, {"remove door"}},
        {"sestop", {{"id", "door"}}, {"remove door"}},
    };
    for (const auto& c : CASES) {
        m_records->calls.clear();
        Run(c.tag, c.params);
        EXPECT_EQ(m_records->calls, c.calls) << c.tag;
        m_records->calls.clear();
        Run(c.tag, c.params, true);
        EXPECT_TRUE(m_records->calls.empty()) << c.tag << " while restoring";
    }
    // The missing file is also logged with the script position and the tag as written.
    EXPECT_TRUE(
        Logged("main.iet(1): [splay file=\"missing\"] "
               "指定されたファイルは見つからないか、非対応形式です。"));
}

TEST_F(SoundTags, SkippableEffectsAndVoicesPlayOnlyWhenTheyShould) {
    BootWith("[stop]\n");
    Step();
    Run("seplay", {{"id", "door"}, {"file", "a"}, {"loop", "1"}});
    const int first = m_sound->FindChannel("door");
    // With skipping on, a skippable effect stops whatever held its channel, plays nothing and
    // drops the record; skippable=0 still plays.
    Engine().SetControlSkip(true, true);
    m_records->calls.clear();
    Run("seplay", {{"id", "door"}, {"file", "b"}, {"skippable", "1"}});
    EXPECT_EQ(Effects().GetState(first), ISoundPlayer::STOPPED) << "the earlier sound stops";
    EXPECT_EQ(m_sound->FindChannel("door"), first) << "nothing new plays";
    EXPECT_EQ(m_records->calls, std::vector<std::string>{"remove door"});
    Run("seplay", {{"id", "door"}, {"file", "b"}, {"skippable", "0"}, {"loop", "1"}});
    EXPECT_NE(m_sound->FindChannel("door"), first) << "skippable=0 plays while skipping";
    Engine().SetControlSkip(false, true);

    // A voice replayed while restoring plays nothing and leaves the message page untouched; played
    // normally, the voice tag and its closing tag are both logged and the voice holds its channel
    // while it plays once.
    Run("voice", {{"id", "v"}, {"file", "blip"}}, true);
    EXPECT_EQ(m_sound->FindChannel("v"), -1) << "a replayed voice plays nothing";
    Run("/voice", {}, true);
    EXPECT_TRUE(m_page->tags.empty());
    Run("voice", {{"id", "v"}, {"file", "blip"}});
    Run("/voice", {});
    EXPECT_EQ(Effects().GetState(m_sound->FindChannel("v")), ISoundPlayer::PLAYING_ONCE);
    EXPECT_TRUE(m_sound->IsPlayingOnce("v"));
    EXPECT_FALSE(m_sound->IsPlayingOnce("door")) << "a looping sound does not hold automode";
    EXPECT_EQ(m_page->tags, (std::vector<std::string>{"voice", "/voice"}));
}

// The script plays blip, sets a handler on its end and waits for it. The handler runs once with
// id=a, then the wait lets mark id=after run; the handler must not run before the second 10 ms
// step.
TEST_F(SoundTags, FinishHandlersAndWaitsFollowTheEndOfAnEffect) {
    BootWith(
        "[seplay id=a file=blip]\n"
        "[setonsoundfinish id=a handler=mark]\n"
        "[wait se=a]\n"
        "[mark id=after]\n"
        "[stop]\n");
    for (int i = 0; i < 20 && marks.size() < 2; ++i) Step();
    // The handler runs the mark tag with the setting tag's other parameters (id=a).
    EXPECT_EQ(marks, (std::vector<std::string>{"a", "after"}));
    EXPECT_GE(markFrames[0], 2) << "not before the sound's 10 ms were mixed";
    for (int i = 0; i < 50; ++i) Step();
    EXPECT_EQ(marks.size(), 2u) << "the handler runs once";
    EXPECT_EQ(m_sound->FindChannel("a"), -1) << "a finished channel is forgotten";
}

// b holds 8000; s.segain.door at 500 halves it to 4000, and s.sevol at 500 halves it again to
// 2000, since the per-mille factors multiply. Each check comes two steps after the change.
TEST_F(SoundTags, VolumeVariablesReachThePlayingSoundsWithinOneFrame) {
    m_device->StartCapture();
    BootWith("[seplay id=door file=b loop=1]\n[stop]\n");
    Step();
    Step();
    // The newest captured value, the right sample of the last mixed frame, which equals the left
    // for a centred mono sound.
    const auto level = [this] { return m_device->Captured().back(); };
    EXPECT_EQ(level(), 8000);
    Engine().Variables().SetInt("s.segain.door", 500);
    Step();
    Step();
    EXPECT_EQ(level(), 4000);
    Engine().Variables().SetInt("s.sevol", 500);
    Step();
    Step();
    EXPECT_EQ(level(), 2000);
    EXPECT_EQ(Effects().GetGain(m_sound->FindChannel("door"), CSoundManager::VARIABLE), 500);
}

}  // namespace
}  // namespace corvane
