// Runs games under the headless runner exactly as the command line starts it, each test with an
// output folder of its own for the log, the save folder, variable dumps and screenshots.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/Png.h"
#include "graphics/Surface.h"
#include "shell/Startup.h"

namespace corvane {

inline const std::filesystem::path E2E_GAMES =
    std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/e2e/games";

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Decodes a PNG file; returns true on failure.
inline bool DecodePng(const std::filesystem::path& file, CSurface& image) {
    const std::string bytes = ReadText(file);
    return CPng().LoadMemory(image, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             bytes.size());
}

// The 16-bit samples of a WAV file that a run wrote with -audio, interleaved by channel.
inline std::vector<std::int16_t> ReadAudioSamples(const std::filesystem::path& file) {
    const std::string wave = ReadText(file);
    std::vector<std::int16_t> samples(wave.size() > 44 ? (wave.size() - 44) / 2 : 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] =
            std::int16_t(std::uint8_t(wave[44 + 2 * i]) | std::uint8_t(wave[45 + 2 * i]) << 8);
    }
    return samples;
}

// Expects the shot of a run to equal the golden picture pixel for pixel (colour only), naming
// the first few pixels that differ.
inline void ExpectGoldenPicture(const std::filesystem::path& shotFile,
                                const std::filesystem::path& goldenFile) {
    CSurface shot, golden;
    ASSERT_FALSE(DecodePng(shotFile, shot)) << shotFile;
    ASSERT_FALSE(DecodePng(goldenFile, golden)) << goldenFile;
    ASSERT_EQ(shot.GetWidth(), golden.GetWidth());
    ASSERT_EQ(shot.GetHeight(), golden.GetHeight());
    int different = 0;
    for (int y = 0; y < golden.GetHeight(); ++y) {
        for (int x = 0; x < golden.GetWidth(); ++x) {
            const std::uint32_t want = golden.GetPixel(CPoint(x, y)) & 0xFFFFFFu;
            const std::uint32_t got = shot.GetPixel(CPoint(x, y)) & 0xFFFFFFu;
            if (want != got && ++different <= 5) {
                ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << got << " not "
                              << want;
            }
        }
    }
    EXPECT_EQ(different, 0);
}

class CHeadlessRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_out = std::filesystem::path(::testing::TempDir()) / "corvane_e2e" /
                (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(m_out);
        std::filesystem::create_directories(m_out);
    }

    // Runs the game in `folder` with the level-3 log, the test's save folder, its input.txt when
    // it has one, and `options`; returns the exit code and keeps what it wrote to stderr.
    int RunHeadless(const std::filesystem::path& folder, const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {
            folder.string(), "-headless", "-log",     (m_out / "log.txt").string(),
            "-loglevel",     "3",         "-savedir", (m_out / "save").string()};
        if (std::filesystem::exists(folder / "input.txt")) {
            arguments.insert(arguments.end(), {"-input", (folder / "input.txt").string()});
        }
        arguments.insert(arguments.end(), options.begin(), options.end());
        ::testing::internal::CaptureStderr();
        const int code = RunGame(arguments);
        m_errors = ::testing::internal::GetCapturedStderr();
        return code;
    }

    std::string Log() const { return ReadText(m_out / "log.txt"); }

    // The variable dump of the last run written to the output folder's vars.txt, as name ->
    // value.
    std::map<std::string, std::string> Vars() const {
        std::map<std::string, std::string> vars;
        std::istringstream lines(ReadText(m_out / "vars.txt"));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t tab = line.find('\t');
            if (tab != std::string::npos) vars[line.substr(0, tab)] = line.substr(tab + 1);
        }
        return vars;
    }

    // Where the shot of `frame` goes, and `options` with a -shot for each of `frames`.
    std::filesystem::path ShotPath(int frame) const {
        return m_out / ("shot" + std::to_string(frame) + ".png");
    }
    std::vector<std::string> WithShots(std::vector<std::string> options,
                                       const std::vector<int>& frames) const {
        for (int frame : frames) {
            options.insert(options.end(),
                           {"-shot", std::to_string(frame) + ":" + ShotPath(frame).string()});
        }
        return options;
    }
    // The shot of `frame`, decoded; an empty surface when it is missing.
    CSurface Shot(int frame) const {
        CSurface image;
        if (DecodePng(ShotPath(frame), image)) {
            ADD_FAILURE() << "shot of frame " << frame << " does not decode";
        }
        return image;
    }
    // The shot's pixel as 0xRRGGBB.
    std::uint32_t Pixel(int frame, int x, int y) const {
        CSurface shot = Shot(frame);
        return shot.GetWidth() == 0 ? 0xDEADu : shot.GetPixel(CPoint(x, y)) & 0xFFFFFFu;
    }

    std::filesystem::path m_out;
    std::string m_errors;
};

}  // namespace corvane
