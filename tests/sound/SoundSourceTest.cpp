// WAV and Ogg Vorbis sources, the intro-and-loop continuation and the loaders' search order.
#include <gtest/gtest.h>

#include <utility>

#include "sound/SoundFixtures.h"

namespace corvane {
namespace {

using test_sound::AsText;
using test_sound::ConstantPcm;
using test_sound::ConstantWave;
using test_sound::ReadFile;

// Little-endian, lowest byte first: Le(1000, 4) gives the bytes e8 03 00 00.
std::string Le(std::uint32_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) text.push_back(char(value >> (8 * i)));
    return text;
}

// A RIFF WAVE file of the chunks given, each body followed by its pad byte when odd.
std::string Riff(const std::vector<std::pair<std::string, std::string>>& chunks) {
    // The RIFF size counts everything after its own field: the WAVE tag and each chunk's header,
    // body and pad.
    std::string body = "WAVE";
    for (const auto& [id, data] : chunks) {
        body += id + Le(std::uint32_t(data.size()), 4) + data;
        if (data.size() % 2) body.push_back('\0');
    }
    return "RIFF" + Le(std::uint32_t(body.size()), 4) + body;
}

// The parameters come in a different order from the fmt chunk's fields, which run tag, channels,
// rate, byte rate, block align, bits.
std::string Fmt(int tag, int channels, int rate, int bits, int byteRate, int blockAlign) {
    return Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(byteRate, 4) + Le(blockAlign, 2) +
           Le(bits, 2);
}

// Everything left in the source, in reads of `chunk` bytes.
std::vector<std::uint8_t> ReadAll(ISound& sound, int chunk = 64) {
    std::vector<std::uint8_t> all;
    std::vector<std::uint8_t> buffer(std::size_t(chunk), 0);
    // Stops at the first read that returns zero or less.
    for (int n; (n = sound.Read(buffer.data(), chunk)) > 0;) {
        all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    }
    return all;
}

class SoundSource : public test_sound::SoundFolderTest {
protected:
    std::shared_ptr<ISound> Load(const std::string& name) {
        std::shared_ptr<ISound> sound;
        // LoadByName returns nonzero on failure; null stands for that here.
        if (m_loaders->LoadByName(sound, name)) return nullptr;
        return sound;
    }
    std::shared_ptr<CSoundLoaders> m_loaders =
        CSoundLoaders::CreateStandard(std::make_shared<CCorvanePackFileFactory>());
};

// Byte rate must match rate × block align and block align must match the frame size: 44100 × 4 =
// 176400, so 176401 fails, and 16-bit stereo frames are 4 bytes, so 2 fails. Only tag 1 with 8 or
// 16 bits in 1 or 2 channels loads.
TEST_F(SoundSource, WaveAcceptsOnlyPcmOfEightOrSixteenBitsInOneOrTwoChannels) {
    const struct {
        const char* name;
        int tag, channels, rate, bits, byteRate, blockAlign;
        bool loads;
    } CASES[] = {
        {"16-bit stereo", 1, 2, 44100, 16, 176400, 4, true},
        {"8-bit mono", 1, 1, 8000, 8, 8000, 1, true},
        {"float samples", 3, 2, 44100, 32, 352800, 8, false},
        {"six channels", 1, 6, 44100, 16, 529200, 12, false},
        {"24-bit samples", 1, 2, 44100, 24, 264600, 6, false},
        {"rate 0", 1, 2, 0, 16, 0, 4, false},
        {"rate beyond any device", 1, 1, 4000000, 8, 4000000, 1, false},
        {"wrong bytes per second", 1, 2, 44100, 16, 176401, 4, false},
        {"wrong block align", 1, 2, 44100, 16, 176400, 2, false},
    };
    for (const auto& c : CASES) {
        Put("x.wav",
            Riff({{"fmt ", Fmt(c.tag, c.channels, c.rate, c.bits, c.byteRate, c.blockAlign)},
                  {"data", std::string(48, '\x10')}}));
        storage::Reset();
        EXPECT_EQ(Load("x") != nullptr, c.loads) << c.name;
    }
    // Truncated headers: nothing, the RIFF tag alone, a WAVE form with no chunks, and a RIFX form.
    for (const char* broken : {"", "RIFF", "RIFF\x04\0\0\0WAVE", "RIFX\x04\0\0\0WAVEfmt "}) {
        Put("x.wav", broken);
        storage::Reset();
        EXPECT_EQ(Load("x"), nullptr) << "\"" << broken << "\"";
    }
}

TEST_F(SoundSource, WaveSkipsPadBytesAndClampsTheDataToTheFileInWholeFrames) {
    // An odd-sized chunk before the data: without its pad byte the walk would land one byte off.
    const std::string fmt = Fmt(1, 2, 48000, 16, 192000, 4);
    const std::string data = "abcdefghij";  // 10 bytes: two whole frames and a half
    std::string file = Riff({{"fmt ", fmt}, {"LIST", "odd"}, {"data", data}});
    // The header claims 1000 bytes of data; the file ends after ten.
    file.replace(file.size() - data.size() - 4, 4, Le(1000, 4));
    Put("x.wav", file);
    const std::shared_ptr<ISound> sound = Load("x.wav");
    ASSERT_NE(sound, nullptr);
    // Ten bytes of 4-byte stereo frames clamp to two frames, 8 bytes; the half frame is dropped.
    EXPECT_EQ(sound->GetDataSize(), 8);
    EXPECT_EQ(AsText(ReadAll(*sound)), "abcdefgh");
}

TEST_F(SoundSource, AnIntroPlaysOnceAndThenItsLoopFromTheCompanion) {
    const CAudioFormat mono{48000, 16, 1};
    Put("bgm/theme_a.wav", ConstantWave(mono, 1000, 100));
    Put("bgm/theme_b.wav", ConstantWave(mono, 2000, 50));
    // A backslash separates folders as a slash does, and the extension may be left off.
    const std::shared_ptr<ISound> sound = Load("bgm\\theme_a");
    ASSERT_NE(sound, nullptr);
    // 100 mono 16-bit frames are 200 bytes; the 50-frame loop is 100.
    EXPECT_EQ(sound->GetDataSize(), 200);
    EXPECT_EQ(sound->GetLoopDataSize(), 100);
    std::vector<std::uint8_t> expected = ConstantPcm(mono, 1000, 100);
    const std::vector<std::uint8_t> loop = ConstantPcm(mono, 2000, 50);
    expected.insert(expected.end(), loop.begin(), loop.end());
    // 64-byte reads cross from the intro into the loop in the middle of one read.
    EXPECT_EQ(ReadAll(*sound), expected);
    EXPECT_EQ(sound->GetDataSize(), 100) << "the current file is the loop now";
    sound->Rewind();
    EXPECT_EQ(ReadAll(*sound), loop) << "rewinding returns to the loop's start";
}

// A companion that differs in sample rate or sample size, or is not a WAV file, is not taken as
// the loop, and the source holds only the intro.
TEST_F(SoundSource, ACompanionOfAnotherFormatOrClassIsIgnored) {
    const CAudioFormat mono{48000, 16, 1};
    const std::string ogg = ReadFile(test_sound::DEMO / "click.ogg");
    ASSERT_FALSE(ogg.empty());
    const struct {
        const char* name;
        std::string companion;
    } CASES[] = {
        {"another rate", ConstantWave({22050, 16, 1}, 2000, 50)},
        {"another sample size", ConstantWave({48000, 8, 1}, 200, 50)},
        {"an Ogg file under the WAV's name", ogg},
    };
    for (const auto& c : CASES) {
        Put("theme_a.wav", ConstantWave(mono, 1000, 100));
        Put("theme_b.wav", c.companion);
        storage::Reset();
        const std::shared_ptr<ISound> sound = Load("theme_a.wav");
        ASSERT_NE(sound, nullptr) << c.name;
        EXPECT_EQ(sound->GetLoopDataSize(), 0) << c.name;
        EXPECT_EQ(ReadAll(*sound), ConstantPcm(mono, 1000, 100)) << c.name;
    }
}

// Both demo files are copied in; reading to the end yields exactly the intro's declared bytes plus
// the loop's, and a rewind replays only the loop.
TEST_F(SoundSource, VorbisDecodesTheDeclaredLengthAndContinuesIntoItsLoop) {
    for (const char* name : {"theme_a.ogg", "theme_b.ogg"}) {
        Put(name, ReadFile(test_sound::DEMO / name));
    }
    const std::shared_ptr<ISound> sound = Load("theme_a");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetBitsPerSample(), 16);
    const int intro = sound->GetDataSize();
    const int loop = sound->GetLoopDataSize();
    EXPECT_GT(intro, 0);
    EXPECT_GT(loop, 0);
    EXPECT_EQ(int(ReadAll(*sound, 4096).size()), intro + loop);
    sound->Rewind();
    EXPECT_EQ(int(ReadAll(*sound, 4096).size()), loop);
}

// A bare name tries .ogg before .wav; an exact name reads that file but with whichever loader
// accepts its content. A file with the Ogg signature and nothing after it fails, as does a missing
// name.
TEST_F(SoundSource, LoadersTryOggBeforeWavAndFallBackOnContent) {
    const std::string ogg = ReadFile(test_sound::DEMO / "click.ogg");
    Put("se.ogg", ogg);
    Put("se.wav", ConstantWave({8000, 8, 1}, 200, 10));
    std::shared_ptr<ISound> sound = Load("se");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetBitsPerSample(), 16) << "the Ogg file wins";
    sound = Load("se.wav");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetBitsPerSample(), 8) << "an exact name is taken as it is";
    Put("misnamed.wav", ogg);
    ASSERT_NE(Load("misnamed.wav"), nullptr) << "an exact name is tried with every loader";
    Put("noise.ogg", "OggS but nothing else");
    EXPECT_EQ(Load("noise"), nullptr);
    EXPECT_EQ(Load("missing"), nullptr);
}

}  // namespace
}  // namespace corvane
