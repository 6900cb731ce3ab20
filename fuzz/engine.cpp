// The whole engine from boot: a game folder with system.ini and main.iet from the input (split at
// the first NUL; without one the input is main.iet under a small UTF-8 configuration) and a
// 16 x 16 picture "pic.png", run headless for a bounded number of frames with clicks, keys and
// the wheel, logging every tag to a file. Each run starts from an empty save folder.
#include <string>
#include <vector>

#include "graphics/Png.h"
#include "shell/Startup.h"
#include "support/FuzzSupport.h"

using namespace corvane;

namespace {

constexpr std::string_view DEFAULT_SYSTEM_INI =
    "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nCHARSET=UTF-8\nDEBUG_LEVEL=3\n";

constexpr const char* FRAMES = "40";

constexpr std::string_view INPUT =
    "3 click 10 10\n6 key 13\n9 rclick 10 10\n12 click 100 100\n15 wheel -1\n18 key 32\n"
    "21 move 160 120\n22 click 160 120\n25 key 27\n28 down 17\n33 up 17\n36 click 300 200\n";

std::string Picture() {
    CSurface surface;
    surface.Create(16, 16, ISurface::PIXEL_BITS_32, 0);
    for (int y = 0; y < 16; ++y) {
        std::uint8_t* line = surface.GetLine(y);
        for (int i = 0; i < 16 * 4; ++i) line[i] = static_cast<std::uint8_t>(y * 16 + i);
    }
    std::vector<std::uint8_t> png;
    CPng().Encode(surface, png, 1);
    return {png.begin(), png.end()};
}

// The console log of DEBUG_MODE goes to stderr; the run's own log file takes every line instead.
std::string WithoutConsoleLog(std::string_view ini) {
    std::string text(ini);
    for (std::size_t at = text.find("DEBUG_MODE"); at != std::string::npos;
         at = text.find("DEBUG_MODE", at))
        text[at + 6] = '-';
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::CScratchFolder folder("engine");
    static const std::string picture = Picture();
    const auto [systemIni, mainScript] = fuzz::SplitAtNul(fuzz::AsText(data, size));
    const bool hasIni = mainScript.size() < size;

    folder.Clear();
    const std::filesystem::path game = folder.Path() / "game";
    std::filesystem::create_directories(game);
    folder.Write("game/system.ini", WithoutConsoleLog(hasIni ? systemIni : DEFAULT_SYSTEM_INI));
    folder.Write("game/main.iet", mainScript);
    folder.Write("game/pic.png", picture);
    folder.Write("input.txt", INPUT);
    RunGame({game.string(), "-headless", "-frames", FRAMES, "-input",
             (folder.Path() / "input.txt").string(), "-log", (folder.Path() / "log.txt").string(),
             "-loglevel", "3", "-savedir", (folder.Path() / "save").string()});
    return 0;
}
