/*
 * Turns the command line into a run. RunGame splits off the game folder, parses the options in
 * RUN_OPTIONS, answers help and version, opens the log and makes the desktop or headless platform.
 * RunWithPlatform then enters the game folder, reads system.ini through the pack search, settles
 * the save folder, makes the main window and runs its loop. Frame shots are written from the
 * window's frame callback, and the variable dump and captured audio after the loop; a failure in
 * any of them turns a normal end into status 1. Most bool helpers here, like the storage calls
 * they wrap, return true on failure; the Is and Holds predicates return true on success.
 */
#include "shell/Startup.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "engine/EngineHost.h"
#include "graphics/Png.h"
#include "input/Input.h"
#include "shell/Configuration.h"
#include "shell/DebugLog.h"
#include "shell/HostSystem.h"
#include "shell/MainWindow.h"
#include "shell/Messages.h"
#include "shell/Platform.h"
#include "shell/StartupTrace.h"
#include "shell/SystemConstants.h"
#include "storage/File.h"
#include "storage/OsFiles.h"
#include "storage/OsPath.h"
#include "storage/PackArchive.h"

namespace corvane {
namespace {

// A run that cannot write what the command line asked for (-log, -shot, -dumpvars) ends with the
// same status as one that could not start: a check that reads the status never misses it.
enum EXIT_CODE { EXIT_OK = 0, EXIT_NOT_STARTED = 1, EXIT_NOT_WRITTEN = 1, EXIT_USAGE = 2 };

// True on failure: empty text, no digits, a sign, overflow or anything after the number. "10x"
// stops at x and fails, while "10" gives 10.
bool ParseCount(const std::string& text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return text.empty() || ec != std::errc() || p != end;
}

// -h, --help, -version and the like: whatever follows them, they are answered alone.
bool AskForHelp(const std::string&, CRunOptions& options) {
    // Never a bad value, so anything attached to -h is not an error.
    options.help = true;
    return false;
}

bool AskForVersion(const std::string&, CRunOptions& options) {
    options.version = true;
    return false;
}

// One row per option of the executable; every other option is the game's.
const struct {
    // Matched against the option name as parsed, so the row "-help" answers --help.
    const char* name;
    bool takesValue;  // the next argument is the value, whatever it looks like
    bool (*apply)(const std::string& value, CRunOptions& options);  // true: bad value
    const char* usage;
} RUN_OPTIONS[] = {
    {"h", false, AskForHelp, ""},
    {"help", false, AskForHelp, ""},
    {"-help", false, AskForHelp, ""},
    {"version", false, AskForVersion, ""},
    {"-version", false, AskForVersion, ""},
    {"headless", false,
     [](const std::string& v, CRunOptions& o) { return o.headless = true, !v.empty(); },
     "-headless takes no value (give the game folder first)"},
    {"frames", true,
     [](const std::string& v, CRunOptions& o) { return ParseCount(v, o.frames) || o.frames == 0; },
     "-frames needs a frame count of at least 1"},
    {"input", true, [](const std::string& v, CRunOptions& o) { return (o.inputFile = v).empty(); },
     "-input needs a file"},
    {"log", true, [](const std::string& v, CRunOptions& o) { return (o.logFile = v).empty(); },
     "-log needs a file"},
    {"loglevel", true,
     [](const std::string& v, CRunOptions& o) {
         // Levels above 1000 are refused before the cast to int.
         std::uint64_t level = 0;
         if (ParseCount(v, level) || level > 1000) return true;
         o.logLevel = int(level);
         return false;
     },
     "-loglevel needs a level (0 always, 1 errors, 2 warnings, 3 trace)"},
    {"savedir", true, [](const std::string& v, CRunOptions& o) { return (o.saveDir = v).empty(); },
     "-savedir needs a folder"},
    {"dumpvars", true,
     [](const std::string& v, CRunOptions& o) { return (o.dumpVarsFile = v).empty(); },
     "-dumpvars needs a file"},
    {"audio", true, [](const std::string& v, CRunOptions& o) { return (o.audioFile = v).empty(); },
     "-audio needs a file"},
    {"shot", true,
     [](const std::string& v, CRunOptions& o) {
         // Splits at the first colon: "10:title.png" gives frame 10 and file title.png, while
         // "10:", "title.png" and ":x.png" are refused. Each good -shot appends another entry.
         const std::size_t colon = v.find(':');
         CRunOptions::CShot shot;
         if (colon == std::string::npos || ParseCount(v.substr(0, colon), shot.frame) ||
             colon + 1 == v.size()) {
             return true;
         }
         shot.file = v.substr(colon + 1);
         o.shots.push_back(shot);
         return false;
     },
     "-shot needs FRAME:FILE.png, for example -shot 10:title.png"},
};

const char USAGE[] = R"(usage: corvane [GAME_DIR] [options] [game options]
       corvane --help | --version

Runs the game in GAME_DIR; without one, the game beside the executable or the bundled demo.
Options are written -name or /name; an option's value is the argument after it.

  -fsr              draw with the software renderer
  -headless         no window and no sound device, on a virtual clock
  -frames N         stop after N frames
  -input FILE       scripted input for a headless run, one event a line
  -log FILE         write the debug log to FILE (UTF-8)
  -loglevel L       log detail: 0 always, 1 errors, 2 warnings, 3 trace
  -savedir DIR      the save folder for this run
  -shot N:FILE.png  write the composed frame N as PNG (may be repeated)
  -dumpvars FILE    write every variable to FILE when the run stops
  -audio FILE.wav   write the whole sound mix of a headless run to FILE.wav
  -h, --help        show this text
  --version         show the version

exit status: 0 normal end; 1 the game could not start, or -log, -shot, -dumpvars or -audio
could not be written; 2 bad command line
)";

std::string JoinPath(const std::string& folder, const std::string& name) {
    // Adds a slash only when needed: ("a/", "b") and ("a", "b") both give "a/b", and an empty
    // folder gives the name alone.
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/opt/bin/corvane" gives "/opt/bin", "/corvane" gives "/", and a bare name gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
    COsFileInfo info;
    // StatOsPath returns false on success, and only then is the folder flag read.
    return !StatOsPath(path, info) && info.folder;
}

// "Opens as a plain file", as the reports and the pack probe put it.
bool IsReadableFile(const std::string& path) {
    return OpenOsFile(path) != nullptr;
}

// Reads system.ini through the game's file search: a loose file first, then the primary pack
// with its patches. An empty text when there is none.
std::string ReadSystemIni() {
    CCorvanePackFile file;
    std::vector<std::uint8_t> bytes;
    // Open and ReadAll return true on failure, and either failure gives the empty text.
    if (file.Open("system.ini") || file.ReadAll(bytes)) return "";
    return std::string(bytes.begin(), bytes.end());
}

// Text from system.ini for a message box or the console.
std::string DisplayText(const std::string& bytes, int charset) {
    // Anything other than UTF-8 is read as Shift_JIS, with bytes that do not convert shown as ?.
    return charset == CHARSET_UTF8 ? bytes
                                   : ConvertTextLossy(bytes, ENCODING::SJIS, ENCODING::UTF8, "?");
}

// The game folder when none is named: the executable's own when it holds a game, else the
// bundled demo beside an installed executable or in the source tree.
std::string DefaultGameFolder(const std::string& executablePath) {
    const std::string own = FolderOf(executablePath);
    if (HoldsGame(own)) return own;
    // The installed share folder is tried before the source tree; if neither exists, the
    // executable's folder is used anyway.
    for (const std::string& demo : {JoinPath(own, "../share/corvane/demo"),
                                    std::string(CORVANE_SOURCE_DIR "/examples/demo")}) {
        if (IsDirectory(demo)) return demo;
    }
    return own;
}

// Why the boot script did not load, as far as the files tell; empty when they do not (the
// engine failed for another reason, which it has reported itself). The executable stands as the
// primary pack when there is no pack file, so only a pack file of its own can be damaged.
std::string BootFailureCause(const std::string& primaryPack, const CDynamicVariables& settings) {
    const std::string boot = settings.GetString("ini.Boot");
    // Checked in order: no script named, a damaged pack of the game's own, then the script missing
    // both as named and with .iet added.
    if (boot.empty()) return message::CAUSE_NO_BOOT_SCRIPT;
    if (primaryPack != settings.GetString("ApplicationPath")) {
        CPackIndex index;
        const std::unique_ptr<IOsReadFile> pack = OpenOsFile(primaryPack);
        // ReadPackIndex returns true when the index cannot be read. A pack that does not open is
        // left to the <NG> mark of the report.
        if (pack && ReadPackIndex(*pack, primaryPack, index)) return message::CAUSE_PACK_DAMAGED;
    }
    CCorvanePackFile file;
    // Open returns true on failure, so both names must fail.
    if (file.Open(boot) && file.Open(boot + ".iet")) return message::CAUSE_BOOT_SCRIPT_MISSING;
    return "";
}

std::uint32_t WindowStyle(const CDynamicVariables& settings) {
    // Frameless wins over Resizable.
    if (settings.GetBool("ini.Frameless")) return STYLE_POPUP;
    if (settings.GetBool("ini.Resizable")) return STYLE_OVERLAPPEDWINDOW;
    return STYLE_CAPTION | STYLE_SYSMENU | STYLE_MINIMIZEBOX;
}

// Shows the screen saver's settings box or ends quietly for its preview; true when start-up
// should stop here.
bool HandleScreenSaverSwitches(IWindowSystem& windows, const ArgumentMap& arguments,
                               const CDynamicVariables& settings) {
    if (!settings.GetBool("ini.ScreenSaver")) return false;
    // /p ends start-up quietly and /s runs the saver. Any other start shows the saver's title in a
    // box and stops.
    if (arguments.count("p") || arguments.count("P")) return true;
    if (arguments.count("s") || arguments.count("S")) return false;
    ShowStartupMessage(
        windows, "",
        DisplayText(settings.GetString("ini.ScreenSaverTitle"), CharsetOfSettings(settings)),
        false);
    return true;
}

// A file named on the command line that cannot be used: the message with the system's reason.
int ReportBadFile(const std::string& message) {
    // errno must still hold the reason from the failing call, so this is called right after it.
    std::fprintf(stderr, "corvane: %s: %s\n", message.c_str(), std::strerror(errno));
    return EXIT_USAGE;
}

int ReportUsage(const std::string& error) {
    std::fprintf(stderr, "corvane: %s\n%s", error.c_str(), USAGE);
    return EXIT_USAGE;
}

// Everything that needs the platform, from the settings to the end of the frame loop.
// `trace` (null for none) follows start-up to the first picture.
int RunWithPlatform(CPlatform& platform, const ArgumentMap& arguments, const CRunOptions& options,
                    const std::string& gameFolder, CStartupTrace* trace) {
    CDynamicVariables& settings = CDynamicVariables::Instance();
    IWindowSystem& windows = *platform.windows;
    const std::string executable = ExecutablePath();
    settings.SetString("ApplicationPath", executable);
    // An empty game folder means the default search.
    const std::string requested = gameFolder.empty() ? DefaultGameFolder(executable) : gameFolder;
    // Absolute, so that nothing later depends on the current directory.
    const std::string dataPath = AbsolutePath(requested);
    // ChangeDirectory returns true on failure; the message names the folder as it was given.
    if (dataPath.empty() || !IsDirectory(dataPath) || ChangeDirectory(dataPath)) {
        ShowStartupMessage(windows, message::STARTUP_ERROR,
                           "ゲームフォルダを開けません。\n" + requested, true);
        return EXIT_NOT_STARTED;
    }
    settings.SetString("GameDataPath", dataPath);
    const std::string primaryPack = FindPrimaryPack(dataPath, CORVANE_TITLE_PACK, executable);

    storage::SetDataFolder(dataPath);
    // SJIS is assumed until system.ini says otherwise, and the charset is set again from it right
    // after.
    storage::SetCharset(CHARSET_SJIS);
    storage::SetPrimaryPackPath(primaryPack);
    // Archives are mounted from the first file look-up on, before the engine has its log.
    storage::SetMessageSink([](const std::string& line) {
        std::fprintf(stderr, "corvane: %s\n", line.c_str());
        CDebugLog::Instance().Write(1, line);
    });
    LoadConfigurationText(ReadSystemIni(), settings);
    storage::SetCharset(CharsetOfSettings(settings));
    // -loglevel always sets 0 to 1000, so the ini level applies only while options.logLevel is
    // still negative.
    if (options.logLevel < 0) CDebugLog::Instance().SetLevel(settings.GetInt("ini.DebugLevel"));
    if (HandleScreenSaverSwitches(windows, arguments, settings)) return EXIT_OK;

    std::string saveLog;
    // -savedir overrides ini.SavePath; a folder that cannot be made is logged at level 2 and is
    // not fatal.
    if (options.saveDir.empty()) {
        settings.SetString("SaveDataPath", ResolveSaveFolder(settings, saveLog));
    } else {
        if (MakeOsFolders(options.saveDir))
            saveLog = "cannot create the save folder " + options.saveDir;
        settings.SetString("SaveDataPath", options.saveDir);
    }
    if (!saveLog.empty()) CDebugLog::Instance().Write(2, saveLog);
    storage::SetSaveFolder(settings.GetString("SaveDataPath"));
    if (trace) trace->Step("configuration");

    IClock& clock = *platform.clock;
    CMainWindow window(
        windows, *platform.input, platform.pacer, [&windows, &clock, &platform](CMainWindow& main) {
            // Called from inside Create after the renderer is made, so Screen() is set whenever
            // there is a renderer.
            return CreateGameEngine(windows, clock, &main,
                                    main.Screen() ? main.Screen()->SharedRenderer() : nullptr,
                                    platform.audio);
        });
    window.SetRenderers(platform.renderers);
    window.SetStartupTrace(trace);
    std::vector<bool> shotsWritten(options.shots.size(), false);
    bool outputFailed = false;
    // A shot is marked written even when writing fails, so it is not also reported as never drawn.
    // A repeated frame number writes every file that asks for it.
    window.SetFrameDrawn([&](std::uint64_t frame, IGraphicsRenderer& renderer) {
        for (std::size_t i = 0; i < options.shots.size(); ++i) {
            if (options.shots[i].frame != frame) continue;
            shotsWritten[i] = true;
            if (WriteScreenShot(renderer, options.shots[i].file)) {
                std::fprintf(stderr, "corvane: cannot write %s\n", options.shots[i].file.c_str());
                outputFailed = true;
            }
        }
    });
    // Capture starts before the window and the engine exist, so the whole mix is recorded.
    if (!options.audioFile.empty()) platform.audio->StartCapture();
    int code = EXIT_OK;
    const std::string title = DefaultWindowTitle(dataPath);
    if (window.Create(CWindow::CENTERED, CWindow::CENTERED, settings.GetInt("ini.Width"),
                      settings.GetInt("ini.Height"), title, WindowStyle(settings))) {
        // With a window, the failure came after it (renderer, engine or boot) and the boot report
        // is shown. Without one, the window message is shown instead.
        if (window.HasWindow()) {
            ShowStartupMessage(windows, message::STARTUP_ERROR,
                               BootFailureReport(primaryPack, settings), true);
        } else {
            ShowStartupMessage(windows, message::STARTUP_ERROR, message::WINDOW_CREATE_FAILED,
                               true);
        }
        code = EXIT_NOT_STARTED;
    } else {
        if (platform.windowCreated) {
            platform.windowCreated(window.GetClientWidth(), window.GetClientHeight());
        }
        code = window.Run();
        // Shots whose frame never came are reported on stderr without changing the status.
        for (std::size_t i = 0; i < options.shots.size(); ++i) {
            if (shotsWritten[i]) continue;
            std::fprintf(stderr, "corvane: frame %llu was never drawn; %s not written\n",
                         static_cast<unsigned long long>(options.shots[i].frame),
                         options.shots[i].file.c_str());
        }
        if (!options.dumpVarsFile.empty() &&
            WriteVariableDump(options.dumpVarsFile, window.Engine()->VariableDump())) {
            std::fprintf(stderr, "corvane: cannot write %s\n", options.dumpVarsFile.c_str());
            outputFailed = true;
        }
        if (!options.audioFile.empty() && platform.audio->WriteCapture(options.audioFile)) {
            std::fprintf(stderr, "corvane: cannot write %s\n", options.audioFile.c_str());
            outputFailed = true;
        }
        // Output failures replace only a normal end; a failed run keeps its own status.
        if (outputFailed && code == EXIT_OK) code = EXIT_NOT_WRITTEN;
    }
    return code;
}

}  // namespace

const std::set<std::string>& RunValueOptions() {
    // Built once from the rows that take a value; ReadArguments uses it to take the next argument
    // as the value.
    static const std::set<std::string> names = [] {
        std::set<std::string> set;
        for (const auto& option : RUN_OPTIONS) {
            if (option.takesValue) set.insert(option.name);
        }
        return set;
    }();
    return names;
}

bool ParseRunOptions(const ArgumentList& arguments, CRunOptions& options, std::string& error) {
    bool failed = false;
    for (const CArgument& argument : arguments) {
        // Positional arguments are not run options.
        if (!argument.option) continue;
        for (const auto& option : RUN_OPTIONS) {
            // Every matching row is applied, so a repeated option applies again. A later value
            // overwrites the earlier one, except for -shot, which appends.
            if (argument.name != option.name || !option.apply(argument.value, options)) continue;
            // The first mistake is the one reported; later options are still read.
            if (!failed) error = option.usage;
            failed = true;
        }
    }
    return failed;
}

bool WriteScreenShot(IGraphicsRenderer& renderer, const std::string& file) {
    CSurface frame;
    renderer.CaptureScreen(frame);
    std::vector<std::uint8_t> png;
    // A zero width means nothing was captured. Encode, like the file calls below, returns true on
    // failure.
    if (frame.GetWidth() == 0 || CPng().Encode(frame, png, -1)) return true;
    std::unique_ptr<IOsWriteFile> out = CreateOsFile(file);
    // Commit runs only after a complete write, and a missing file handle is also failure.
    return !out || out->Write(png.data(), png.size()) || out->Commit();
}

void SplitGameFolder(const std::vector<std::string>& arguments, std::string& gameFolder,
                     std::vector<std::string>& commandLine) {
    gameFolder.clear();
    std::size_t first = 0;
    // Only a non-empty first argument that is not an option is the folder. {"game", "-fsr"} gives
    // "game" and {"-fsr"}, while {"-fsr"} alone leaves the folder empty.
    if (!arguments.empty() && !arguments[0].empty() && !IsOptionArgument(arguments[0])) {
        gameFolder = arguments[0];
        first = 1;
    }
    commandLine.assign(arguments.begin() + std::ptrdiff_t(first), arguments.end());
}

bool HoldsGame(const std::string& folder) {
    // Any one of these being readable is enough.
    for (const char* name : {"system.ini", "root.pfs", "main.iet"}) {
        if (IsReadableFile(JoinPath(folder, name))) return true;
    }
    const std::string title = CORVANE_TITLE_PACK;
    // The title pack name is appended without a separator and converted to the system's
    // separators.
    return !title.empty() && IsReadableFile(folder + ToOsSeparators(title, CHARSET_SJIS));
}

std::string FindPrimaryPack(const std::string& gameFolder, const std::string& titlePack,
                            const std::string& executablePath) {
    // Order: the title pack, then root.pfs, then the executable path.
    if (!titlePack.empty()) {
        const std::string title = gameFolder + ToOsSeparators(titlePack, CHARSET_SJIS);
        if (IsReadableFile(title)) return title;
    }
    const std::string root = JoinPath(gameFolder, "root.pfs");
    return IsReadableFile(root) ? root : executablePath;
}

std::string ResolveSaveFolder(const CDynamicVariables& settings, std::string& logLine) {
    const std::string dataPath = settings.GetString("GameDataPath");
    const std::string savePath = settings.GetString("ini.SavePath");
    // With no ini.SavePath, saves go into the data folder itself.
    if (savePath.empty()) return dataPath;
    std::string base = dataPath;
    const int csidl = settings.GetInt("ini.SavePathCSIDL");
    // A negative CSIDL keeps the data folder as the base.
    if (csidl >= 0) {
        base = SpecialFolderPath(csidl);
        if (base.empty()) {
            logLine = "SAVEPATH_CSIDL " + std::to_string(csidl) +
                      " names no folder here; saving below the data folder";
            base = dataPath;
        }
    }
    const int charset = CharsetOfSettings(settings);
    std::string name = ToOsSeparators(savePath, charset);
    // Folder names are made UTF-8, and bytes that do not convert become _.
    if (charset != CHARSET_UTF8) name = ConvertTextLossy(name, ENCODING::SJIS, ENCODING::UTF8, "_");
    const std::string folder = JoinPath(base, name);
    // Failure is not fatal: saving reports it when it happens.
    if (MakeOsFolders(folder)) logLine = "cannot create the save folder " + folder;
    return folder;
}

std::string BootFailureReport(const std::string& primaryPack, const CDynamicVariables& settings) {
    std::string report = message::BOOT_FAILED;
    report += message::PACK_PATH + primaryPack;
    report += IsReadableFile(primaryPack) ? " <OK>" : " <NG>";
    report += message::PATCH_STATUS;
    // Patch files .000 to .999 beside the pack are probed and listed by number, so pack.001 adds
    // "1 ".
    for (int n = 0; n <= 999; ++n) {
        // Eight bytes hold ".999" and the terminator.
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03d", n);
        if (IsReadableFile(primaryPack + suffix)) report += std::to_string(n) + " ";
    }
    report += message::HOME_FOLDER + settings.GetString("GameDataPath");
    report += message::SAVE_FOLDER + settings.GetString("SaveDataPath");
    report += message::BOOT_SCRIPT +
              DisplayText(settings.GetString("ini.Boot"), CharsetOfSettings(settings));
    report += BootFailureCause(primaryPack, settings);
    report += "\n";
    return report;
}

int RunGame(const std::vector<std::string>& arguments) {
    std::string gameFolder;
    std::vector<std::string> commandLine;
    SplitGameFolder(arguments, gameFolder, commandLine);
    const ArgumentList parsed = ReadArguments(commandLine, RunValueOptions());
    CRunOptions options;
    std::string error;
    const bool badOptions = ParseRunOptions(parsed, options, error);
    // Help and version come before option errors, so "--help -frames 0" still prints help.
    if (options.help) {
        std::fputs(USAGE, stdout);
        return EXIT_OK;
    }
    if (options.version) {
        std::printf("corvane %s (engine version %d)\n", CORVANE_VERSION, ENGINE_VERSION);
        return EXIT_OK;
    }
    if (badOptions) return ReportUsage(error);
    std::string script;
    // The input script is read only for a headless run; elsewhere -input is ignored.
    if (options.headless && !options.inputFile.empty()) {
        std::ifstream file(options.inputFile, std::ios::binary);
        if (!file) return ReportBadFile("cannot read the input file " + options.inputFile);
        script.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    if (!options.audioFile.empty() && !options.headless) {
        return ReportUsage("-audio records the sound of a -headless run only");
    }
    // The log opens before the platform, so start-up is logged; an unset level opens it at 0.
    if (!options.logFile.empty() &&
        CDebugLog::Instance().OpenFile(options.logFile, std::max(options.logLevel, 0))) {
        return ReportBadFile("cannot write the log file " + options.logFile);
    }

    std::unique_ptr<CPlatform> platform;
    // Start-up is traced on the way to a picture on screen; headless runs show none.
    std::unique_ptr<CStartupTrace> trace;
    if (options.headless) {
        platform = CreateHeadlessPlatform(script, options.frames, error);
        // Per Platform.h, a malformed input script makes the headless platform fail, so the error
        // is given with the input file's name.
        if (!platform) return ReportUsage(options.inputFile + ": " + error);
    } else {
        // Only a desktop run is traced; a headless run passes null.
        trace = std::make_unique<CStartupTrace>();
        platform = CreateDesktopPlatform(error);
        if (!platform) {
            std::fprintf(stderr, "corvane: %s\n", error.c_str());
            return EXIT_NOT_STARTED;
        }
        trace->Step("display");
    }

    const ArgumentMap argumentMap = ToArgumentMap(parsed);
    // Stored before the window is made, because the renderer choice reads -fsr and -forcegl from
    // this map.
    CDynamicVariables::Instance().SetMap("ApplicationArguments", argumentMap);
    int code = RunWithPlatform(*platform, argumentMap, options, gameFolder, trace.get());
    // Shutdown order: the window went with RunWithPlatform; then the dictionary and the input.
    CDynamicVariables::Destroy();
    CInput::Destroy();
    // Close returns true when the log could not be written, and that sets the status to 1.
    if (CDebugLog::Instance().Close()) {
        std::fprintf(stderr, "corvane: cannot write the log file %s\n", options.logFile.c_str());
        code = EXIT_NOT_WRITTEN;
    }
    return code;
}

}  // namespace corvane
