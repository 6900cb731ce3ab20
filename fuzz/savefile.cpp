// Save files read by the whole engine: the input goes into the save folder as the slot
// "slot1.dat" and as the global and system files, which the engine reads at boot. The game is
// tests/e2e/games/save_scene (layers, an endless tween, a page with ruby and a link, keys that
// save and load), so that the slots its test run writes are seeds whose positions fit this
// script; only its load sits in a file of its own, so that a damaged position is unlikely to
// run into the load again. It is played headless for a bounded number of frames, loading the
// slot, saving, clicking and loading once more. Whatever the bytes, the engine must neither
// crash nor read out of bounds.
#include <string>

#include "shell/Startup.h"
#include "support/FuzzSupport.h"

using namespace corvane;

namespace {

constexpr std::string_view SYSTEM_INI =
    "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nCHARSET=UTF-8\nDEBUG_LEVEL=3\n";

constexpr std::string_view MAIN_SCRIPT =
    "[save file=sub/first.dat]\n"
    "[chgmsg id=m]\n"
    "[lyprop id=~m left=8 top=150]\n"
    "[font width=300 height=80 size=24 color=FFFFFF]\n"
    "[lyc id=bg file=none width=320 height=240 color=203050]\n"
    "[lyc id=box file=none width=40 height=40 color=FFC040]\n"
    "[lyprop id=box left=20 top=40 alpha=200]\n"
    "[lytween id=box param=left from=20 to=260 time=1000 yoyo=-1]\n"
    "[flip]\n"
    "[setonpush key=83 label=save call=1]\n"
    "[setonpush key=76 label=load call=1]\n"
    "[ruby text=かんじ]漢字[/ruby]の[link label=never]リンク[/link]です。\n"
    "@\n"
    "*never\n"
    "[stop]\n"
    "\n"
    "*save\n"
    "[var name=g.saves data=$g.saves+1]\n"
    "[save file=$'slot'+g.saves+'.dat']\n"
    "[return]\n"
    "\n"
    "*load\n"
    "[call file=load.iet]\n"
    "[return]\n";

constexpr std::string_view LOAD_SCRIPT = "[load file=slot1.dat]\n[return]\n";

// L loads, S saves, a click reads on.
constexpr std::string_view INPUT =
    "3 key 76\n10 key 83\n15 click 10 10\n20 key 76\n25 click 100 160\n28 key 13\n";

constexpr const char* FRAMES = "32";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::CScratchFolder folder("savefile");
    const std::string_view bytes = fuzz::AsText(data, size);

    folder.Clear();
    for (const char* sub : {"game", "save"})
        std::filesystem::create_directories(folder.Path() / sub);
    folder.Write("game/system.ini", SYSTEM_INI);
    folder.Write("game/main.iet", MAIN_SCRIPT);
    folder.Write("game/load.iet", LOAD_SCRIPT);
    for (const char* name : {"save/slot1.dat", "save/saveg.dat", "save/system.dat"}) {
        folder.Write(name, bytes);
    }
    folder.Write("input.txt", INPUT);
    RunGame({(folder.Path() / "game").string(), "-headless", "-frames", FRAMES, "-input",
             (folder.Path() / "input.txt").string(), "-log", (folder.Path() / "log.txt").string(),
             "-loglevel", "3", "-savedir", (folder.Path() / "save").string()});
    return 0;
}
