// The one-scene game that README.md teaches, built from the README's own text, must run: its
// scene shows, the text appears over the background, and the click the README gives ends it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "HeadlessRun.h"

namespace corvane {
namespace {

const std::filesystem::path SOURCE = CORVANE_SOURCE_DIR;

// The files the README writes with `cat > mygame/NAME <<'END'` ... `END`, by name.
std::map<std::string, std::string> ReadmeGameFiles() {
    std::map<std::string, std::string> files;
    std::istringstream readme(ReadText(SOURCE / "README.md"));
    const std::string opening = "cat > mygame/", closing = " <<'END'";
    std::string line, *current = nullptr;
    while (std::getline(readme, line)) {
        if (current) {
            if (line == "END") {
                current = nullptr;
            } else {
                *current += line + "\n";
            }
        } else if (line.starts_with(opening) && line.ends_with(closing)) {
            current =
                &files[line.substr(opening.size(), line.size() - opening.size() - closing.size())];
        }
    }
    return files;
}

// The line of README.md that starts with `prefix`, without the prefix.
std::string ReadmeLineAfter(const std::string& prefix) {
    std::istringstream readme(ReadText(SOURCE / "README.md"));
    std::string line;
    while (std::getline(readme, line)) {
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return "";
}

class ReadmeGame : public CHeadlessRunTest {
protected:
    void SetUp() override {
        CHeadlessRunTest::SetUp();
        const auto files = ReadmeGameFiles();
        ASSERT_EQ(files.size(), 2u) << "system.ini and main.iet";
        std::filesystem::create_directories(m_out / "mygame");
        for (const auto& [name, text] : files) {
            std::ofstream(m_out / "mygame" / name, std::ios::binary) << text;
        }
        std::filesystem::copy_file(SOURCE / "examples/demo/bg_sky.png",
                                   m_out / "mygame" / "bg_sky.png");
        // The README's input line: `echo "FRAME click X Y" > clicks.txt`.
        const std::string clicks = ReadmeLineAfter("echo \"");
        ASSERT_NE(clicks.find(" click "), std::string::npos) << clicks;
        std::ofstream(m_out / "clicks.txt") << clicks.substr(0, clicks.find('"')) << "\n";
    }

    // The README's game folder (or its packed twin) played with the README's clicks: the click ends
    // it, and the text draws over the background inside the message area, and nowhere else.
    void ExpectTheSceneRuns(const std::filesystem::path& game, const std::filesystem::path& shot) {
        ASSERT_EQ(RunHeadless(game, {"-input", (m_out / "clicks.txt").string(), "-frames", "600",
                                     "-shot", "50:" + shot.string()}),
                  0)
            << m_errors;
        const std::string log = Log();
        EXPECT_NE(log.find("main.iet(9): exit"), std::string::npos) << "the click ends it:\n"
                                                                    << log;
        EXPECT_EQ(log.find("未知のタグ"), std::string::npos) << log;

        CSurface scene, background;
        ASSERT_FALSE(DecodePng(shot, scene));
        ASSERT_FALSE(DecodePng(SOURCE / "examples/demo/bg_sky.png", background));
        int textPixels = 0, strayPixels = 0;
        for (int y = 0; y < 720; ++y) {
            for (int x = 0; x < 1280; ++x) {
                const bool differs = (scene.GetPixel(CPoint(x, y)) & 0xFFFFFFu) !=
                                     (background.GetPixel(CPoint(x, y)) & 0xFFFFFFu);
                const bool inMessageArea = x >= 80 && x < 1240 && y >= 540 && y < 720;
                (inMessageArea ? textPixels : strayPixels) += differs;
            }
        }
        EXPECT_GT(textPixels, 500) << "the text shows in the message area";
        EXPECT_EQ(strayPixels, 0) << "the background shows unchanged elsewhere";
    }
};

TEST_F(ReadmeGame, TheOneSceneGameRunsToItsEnd) {
    ExpectTheSceneRuns(m_out / "mygame", m_out / "scene.png");
}

// The README's packing command, run as written with the built corvane-pack, makes a folder whose
// archive plays the same scene.
TEST_F(ReadmeGame, ThePackedGameRunsToItsEnd) {
    const std::string prefix = "build/release/corvane-pack ";
    const std::string arguments = ReadmeLineAfter(prefix);
    ASSERT_NE(arguments.find("create "), std::string::npos) << arguments;
    const std::string command = "cd '" + m_out.string() + "' && mkdir -p mygame-packed && '" +
                                CORVANE_BINARY_DIR + "/corvane-pack' " + arguments +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ExpectTheSceneRuns(m_out / "mygame-packed", m_out / "packed.png");
}

}  // namespace
}  // namespace corvane
