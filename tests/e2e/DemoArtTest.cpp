// The demo's pictures and sounds are what corvane-demoart makes: the tool run afresh must give
// every committed picture again, pixel for pixel and in the same format, and every sound byte
// for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "HeadlessRun.h"

namespace corvane {
namespace {

class DemoArt : public CHeadlessRunTest {};

TEST_F(DemoArt, TheCommittedPicturesAndSoundsAreTheGeneratorsOutput) {
    const std::filesystem::path tool =
        std::filesystem::path(CORVANE_BINARY_DIR) / "corvane-demoart";
    const std::filesystem::path demo = std::filesystem::path(CORVANE_SOURCE_DIR) / "examples/demo";
    // Runs the tool with m_out as its output folder and discards its stdout; a nonzero exit stops
    // the test before any comparison.
    ASSERT_EQ(std::system((tool.string() + " " + m_out.string() + " >/dev/null").c_str()), 0);
    int pictures = 0, sounds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(demo)) {
        const std::string name = entry.path().filename().string();
        // Sounds are compared as whole files through ReadText, so any byte that differs fails
        // them.
        if (entry.path().extension() == ".ogg") {
            ++sounds;
            ASSERT_TRUE(std::filesystem::exists(m_out / name))
                << name << " is not made by the tool";
            EXPECT_TRUE(ReadText(entry.path()) == ReadText(m_out / name))
                << name << ": run corvane-demoart examples/demo";
        }
        // Each .ogg, like every other non-picture file, stops here; only .png files go on to be
        // decoded.
        if (entry.path().extension() != ".png") continue;
        ++pictures;
        CSurface committed, drawn;
        ASSERT_FALSE(DecodePng(entry.path(), committed)) << name;
        ASSERT_FALSE(DecodePng(m_out / name, drawn)) << name << " is not drawn by the tool";
        // Format and size must agree first, since the row loop takes its height and its byte count
        // per row from the drawn picture alone.
        ASSERT_EQ(drawn.GetPixelBits(), committed.GetPixelBits()) << name;
        ASSERT_EQ(drawn.GetWidth(), committed.GetWidth()) << name;
        ASSERT_EQ(drawn.GetHeight(), committed.GetHeight()) << name;
        int differentRows = 0;
        for (int y = 0; y < drawn.GetHeight(); ++y) {
            // Each row adds one when any of its pitch bytes differ, so the count says how many
            // rows changed.
            differentRows += std::memcmp(drawn.GetLine(y), committed.GetLine(y),
                                         std::size_t(drawn.GetPitch())) != 0;
        }
        EXPECT_EQ(differentRows, 0) << name << ": run corvane-demoart examples/demo";
    }
    // Both counts must be positive so that a demo folder without pictures or sounds cannot pass by
    // comparing nothing.
    EXPECT_GT(pictures, 0);
    EXPECT_GT(sounds, 0);
}

}  // namespace
}  // namespace corvane
