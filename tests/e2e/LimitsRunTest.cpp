// Hostile pictures, fonts and archives, played from boot under the headless runner: each is
// refused with its message in the log, the script goes on to its end, and the run stays within
// a bounded amount of memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "common/ImagePatches.h"
#include "common/ProcessMemory.h"
#include "graphics/Png.h"
#include "graphics/Surface.h"
#include "text/RenderedFont.h"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A grey 8 x 8 PNG whose header claims width x height.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height) {
    CSurface surface;
    EXPECT_FALSE(surface.Create(8, 8, ISurface::PIXEL_BITS_8, 0));
    Bytes png;
    EXPECT_FALSE(CPng().Encode(surface, png, 9));
    test::SetPngSize(png, width, height);
    return png;
}

// A run-length Photoshop document of 16000 x 2 pixels in three channels whose row table gives
// every row zero bytes: 56 bytes in all.
Bytes PsdWithoutRows() {
    Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    for (std::uint32_t value : {2u, 16000u}) {  // height, width
        for (int i = 3; i >= 0; --i) psd.push_back(std::uint8_t(value >> (8 * i)));
    }
    psd.insert(psd.end(), {0, 8, 0, 3});  // depth 8, RGB
    psd.insert(psd.end(), 12, 0);         // three empty sections
    psd.insert(psd.end(), {0, 1});        // run-length
    psd.insert(psd.end(), 3 * 2 * 2, 0);  // the row table
    return psd;
}

class LimitsRun : public CHeadlessRunTest {
protected:
    // Runs a copy of `game`, after `prepare` has added its files to the copy; expects the run to
    // end normally with the script at its end, within the memory bound.
    void Run(const std::string& game,
             const std::function<void(const std::filesystem::path&)>& prepare) {
        const std::filesystem::path copy = m_out / game;
        std::filesystem::copy(E2E_GAMES / game, copy, std::filesystem::copy_options::recursive);
        prepare(copy);
        ASSERT_EQ(RunHeadless(copy, {"-dumpvars", (m_out / "vars.txt").string()}), 0) << m_errors;
        EXPECT_NE(ReadText(m_out / "vars.txt").find("t.end\treached"), std::string::npos)
            << "the script did not reach its end:\n"
            << Log();
        EXPECT_LT(test::ProcessMemoryBytes("VmHWM"), test::MAX_TEST_RESIDENT_BYTES);
    }

    // How often `text` occurs in the log.
    int LogCount(const std::string& text) const {
        const std::string log = Log();
        int count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos;
             at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }
};

TEST_F(LimitsRun, HostilePicturesAreRefusedAndTheImageBudgetHolds) {
    Run("limits_images", [](const std::filesystem::path& game) {
        WriteFile(game / "huge.png", PngClaiming(30000, 30000));
        WriteFile(game / "norows.psd", PsdWithoutRows());
    });
    const struct {
        const char* line;
    } expected[] = {
        {"main.iet(4): [lyc file=\"huge.png\"] 画像が大きすぎます（30000×30000）。"
         "画像は一辺16384ピクセル、256MBまでです。"},
        {"main.iet(5): [lyc file=\"norows.psd\"] "
         "指定されたファイルは見つからないか、非対応形式です。"},
        {"main.iet(6): [lyc mask=\"huge.png\"] 画像が大きすぎます（30000×30000）。"},
        {"main.iet(7): [trans rule=\"huge.png\"] 画像が大きすぎます（30000×30000）。"},
        {"main.iet(8): [lyc color=\"FF0000\"] 画像が大きすぎます（23170×23170）。"},
        {"main.iet(12): [lyc color=\"0000FF\"] "
         "画像（8192×8192）を読み込むと、使用中の画像が上限の512MBを超えます。"},
    };
    for (const auto& e : expected) EXPECT_EQ(LogCount(e.line), 1) << e.line << "\n" << Log();
    // big4 fits once big1 has gone.
    EXPECT_EQ(LogCount("main.iet(14): ["), 0) << Log();
}

TEST_F(LimitsRun, ARejectedGlyphIsToldOnceAndTheTextGoesOn) {
    Run("limits_glyph", [](const std::filesystem::path& game) {
        Bytes font;
        ASSERT_FALSE(BuildRenderedFont(1, false, {{'A', PngClaiming(5000, 5000)}}, font));
        WriteFile(game / "bomb_24.rft", font);
    });
    EXPECT_EQ(LogCount("bomb_24.rft: 文字 0x41 の字形画像が大きすぎます（5000×5000）。"
                       "字形は一辺4096ピクセルまでです。"),
              1)
        << Log();
}

// The index claims 8 M entries in 192 MB, mostly a hole in the file: it is refused once its
// count is read, before any entry is.
TEST_F(LimitsRun, AnArchiveClaimingMillionsOfEntriesIsRefused) {
    Run("limits_pack", [](const std::filesystem::path& game) {
        const std::uint32_t count = 8u << 20;
        const std::uint32_t indexSize = count * 24;
        Bytes head = {'p', 'f', '2'};
        for (std::uint32_t value : {indexSize, 0u, count}) {
            for (int i = 0; i < 4; ++i) head.push_back(std::uint8_t(value >> (8 * i)));
        }
        WriteFile(game / "root.pfs", head);
        std::filesystem::resize_file(game / "root.pfs", 7 + std::uintmax_t(indexSize));
    });
    EXPECT_EQ(LogCount("root.pfs: パックのエントリが多すぎるため読み込みません（8388608個、"
                       "上限は1000000個）。"),
              1)
        << Log();
    EXPECT_EQ(LogCount("main.iet(3): [lyc file=\"inpack\"] "
                       "指定されたファイルは見つからないか、非対応形式です。"),
              1)
        << Log();
}

}  // namespace
}  // namespace corvane
