// The one-scene game that README.md teaches, built from the README's own text, must run: its
// scene shows, the text appears over the background, and the click the README gives ends it.
#include <gtest/gtest.h>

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

class ReadmeGame : public CHeadlessRunTest {};

TEST_F(ReadmeGame, TheOneSceneGameRunsToItsEnd) {
    const auto files = ReadmeGameFiles();
    ASSERT_EQ(files.size(), 2u) << "system.ini and main.iet";
    const auto game = m_out / "mygame";
    std::filesystem::create_directories(game);
    for (const auto& [name, text] : files) std::ofstream(game / name, std::ios::binary) << text;
    std::filesystem::copy_file(SOURCE / "examples/demo/bg_sky.png", game / "bg_sky.png");
    // The README's input line: `echo "FRAME click X Y" > clicks.txt`.
    const std::string clicks = ReadmeLineAfter("echo \"");
    ASSERT_NE(clicks.find(" click "), std::string::npos) << clicks;
    std::ofstream(m_out / "clicks.txt") << clicks.substr(0, clicks.find('"')) << "\n";

    ASSERT_EQ(RunHeadless(game, {"-input", (m_out / "clicks.txt").string(), "-frames", "600",
                                 "-shot", "50:" + (m_out / "scene.png").string()}),
              0)
        << m_errors;
    const std::string log = Log();
    EXPECT_NE(log.find("main.iet(9): exit"), std::string::npos) << "the click ends it:\n" << log;
    EXPECT_EQ(log.find("未知のタグ"), std::string::npos) << log;

    // The text draws over the background inside the message area, and nowhere else.
    CSurface scene, background;
    ASSERT_FALSE(DecodePng(m_out / "scene.png", scene));
    ASSERT_FALSE(DecodePng(game / "bg_sky.png", background));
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

}  // namespace
}  // namespace corvane
