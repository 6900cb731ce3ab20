// Process start-up and shutdown: the command line, the game's folders, the primary pack, the
// configuration, the screen-saver modes, the save folder, the main window and its frame loop,
// and the reports shown when a game cannot start.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "graphics/Renderer.h"
#include "shell/CommandLine.h"
#include "shell/DynamicVariables.h"

namespace corvane {

// Options of the executable itself rather than of the game: the headless runner's, and the
// requests for the usage text or the version.
struct CRunOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::uint64_t frames = 0;  // 0: until the engine ends
    std::string inputFile;
    std::string logFile;
    int logLevel = -1;  // -1: the game's DEBUG_LEVEL
    std::string saveDir;
    // -shot N:FILE.png, in command-line order: the composed frame N written as PNG.
    struct CShot {
        std::uint64_t frame = 0;
        std::string file;
    };
    std::vector<CShot> shots;
    std::string dumpVarsFile;  // every variable when the run stops
    std::string audioFile;     // the mixed sound of the whole run, as a WAV file
};

// The options of the executable that take a value: the argument after them is always theirs.
const std::set<std::string>& RunValueOptions();

// Reads the executable's options out of the command line (every -shot, in order; the last of
// any other repeated option); true on failure with `error` set to the first mistake. Every
// option is read even after a mistake, so that a request for help is always seen.
bool ParseRunOptions(const ArgumentList& arguments, CRunOptions& options, std::string& error);

// Writes the renderer's last composed frame as PNG through a temporary file renamed over `file`;
// true on failure.
bool WriteScreenShot(IGraphicsRenderer& renderer, const std::string& file);

// Takes the game folder off the front of the program arguments (without the program name): the
// first argument unless it is an option, where a lone `/name` is an option but a path with a
// further `/` is a folder. The rest is the engine's command line.
void SplitGameFolder(const std::vector<std::string>& arguments, std::string& gameFolder,
                     std::vector<std::string>& commandLine);

// Whether a folder holds a game: a system.ini, a pack archive or the default boot script.
bool HoldsGame(const std::string& folder);

// The pack archive game data comes from: the title pack of the build (`\name.pfs`, empty for
// none) in the game folder, else root.pfs there, else the executable, which may carry one.
std::string FindPrimaryPack(const std::string& gameFolder, const std::string& titlePack,
                            const std::string& executablePath);

// The save folder of the settings, created with its parents when it is not the data folder.
// A special-folder id without a folder here falls back to the data folder and says so in
// `logLine`.
std::string ResolveSaveFolder(const CDynamicVariables& settings, std::string& logLine);

// The report shown when the boot script does not load (UTF-8).
std::string BootFailureReport(const std::string& primaryPack, const CDynamicVariables& settings);

// Runs the game the arguments name (the program name excluded); returns the process exit code:
// 0 for a normal end, 1 when the game could not start, 2 for a bad command line.
int RunGame(const std::vector<std::string>& arguments);

}  // namespace corvane
