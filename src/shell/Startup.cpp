#include "shell/Startup.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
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
#include "storage/File.h"
#include "storage/OsFiles.h"
#include "storage/OsPath.h"

namespace corvane {
namespace {

enum EXIT_CODE { EXIT_OK = 0, EXIT_NOT_STARTED = 1, EXIT_USAGE = 2 };

bool ParseCount(const std::string& text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return text.empty() || ec != std::errc() || p != end;
}

// One row per option of the runner; later options join the table.
const struct {
    const char* name;
    bool (*apply)(const std::string& value, CRunOptions& options);  // true: bad value
    const char* usage;
} RUN_OPTIONS[] = {
    {"headless", [](const std::string& v, CRunOptions& o) { return o.headless = true, !v.empty(); },
     "-headless takes no value (give the game folder first)"},
    {"frames",
     [](const std::string& v, CRunOptions& o) { return ParseCount(v, o.frames) || o.frames == 0; },
     "-frames needs a frame count of at least 1"},
    {"input", [](const std::string& v, CRunOptions& o) { return (o.inputFile = v).empty(); },
     "-input needs a file"},
    {"log", [](const std::string& v, CRunOptions& o) { return (o.logFile = v).empty(); },
     "-log needs a file"},
    {"loglevel",
     [](const std::string& v, CRunOptions& o) {
         std::uint64_t level = 0;
         if (ParseCount(v, level) || level > 1000) return true;
         o.logLevel = int(level);
         return false;
     },
     "-loglevel needs a level (0 always, 1 errors, 2 warnings, 3 trace)"},
    {"savedir", [](const std::string& v, CRunOptions& o) { return (o.saveDir = v).empty(); },
     "-savedir needs a folder"},
    {"dumpvars", [](const std::string& v, CRunOptions& o) { return (o.dumpVarsFile = v).empty(); },
     "-dumpvars needs a file"},
};

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
    COsFileInfo info;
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
    if (file.Open("system.ini") || file.ReadAll(bytes)) return "";
    return std::string(bytes.begin(), bytes.end());
}

// Text from system.ini for a message box or the console.
std::string DisplayText(const std::string& bytes, int charset) {
    return charset == CHARSET_UTF8 ? bytes
                                   : ConvertTextLossy(bytes, ENCODING::SJIS, ENCODING::UTF8, "?");
}

// The game folder when none is named: the executable's own when it holds a game, else the
// bundled demo beside an installed executable or in the source tree.
std::string DefaultGameFolder(const std::string& executablePath) {
    const std::string own = FolderOf(executablePath);
    if (HoldsGame(own)) return own;
    for (const std::string& demo : {JoinPath(own, "../share/corvane/demo"),
                                    std::string(CORVANE_SOURCE_DIR "/examples/demo")}) {
        if (IsDirectory(demo)) return demo;
    }
    return own;
}

std::uint32_t WindowStyle(const CDynamicVariables& settings) {
    if (settings.GetBool("ini.Frameless")) return STYLE_POPUP;
    if (settings.GetBool("ini.Resizable")) return STYLE_OVERLAPPEDWINDOW;
    return STYLE_CAPTION | STYLE_SYSMENU | STYLE_MINIMIZEBOX;
}

// Shows the screen saver's settings box or ends quietly for its preview; true when start-up
// should stop here.
bool HandleScreenSaverSwitches(IWindowSystem& windows, const ArgumentMap& arguments,
                               const CDynamicVariables& settings) {
    if (!settings.GetBool("ini.ScreenSaver")) return false;
    if (arguments.count("p") || arguments.count("P")) return true;
    if (arguments.count("s") || arguments.count("S")) return false;
    ShowStartupMessage(
        windows, "",
        DisplayText(settings.GetString("ini.ScreenSaverTitle"), CharsetOfSettings(settings)),
        false);
    return true;
}

int ReportUsage(const std::string& error) {
    std::fprintf(stderr,
                 "corvane: %s\nusage: corvane [GAME_DIR] [-headless] [-frames N] [-input FILE] "
                 "[-log FILE] [-loglevel L] [-savedir DIR] [-dumpvars FILE] "
                 "[-shot N:FILE.png]... "
                 "[game options]\n",
                 error.c_str());
    return EXIT_USAGE;
}

// Everything that needs the platform, from the settings to the end of the frame loop.
int RunWithPlatform(CPlatform& platform, const ArgumentMap& arguments, const CRunOptions& options,
                    const std::string& gameFolder) {
    CDynamicVariables& settings = CDynamicVariables::Instance();
    IWindowSystem& windows = *platform.windows;
    const std::string executable = ExecutablePath();
    settings.SetString("ApplicationPath", executable);
    const std::string requested = gameFolder.empty() ? DefaultGameFolder(executable) : gameFolder;
    // Absolute, so that nothing later depends on the current directory.
    const std::string dataPath = AbsolutePath(requested);
    if (dataPath.empty() || !IsDirectory(dataPath) || ChangeDirectory(dataPath)) {
        ShowStartupMessage(windows, message::STARTUP_ERROR,
                           "ゲームフォルダを開けません。\n" + requested, true);
        return EXIT_NOT_STARTED;
    }
    settings.SetString("GameDataPath", dataPath);
    const std::string primaryPack = FindPrimaryPack(dataPath, CORVANE_TITLE_PACK, executable);

    storage::SetDataFolder(dataPath);
    storage::SetCharset(CHARSET_SJIS);
    storage::SetPrimaryPackPath(primaryPack);
    LoadConfigurationText(ReadSystemIni(), settings);
    storage::SetCharset(CharsetOfSettings(settings));
    if (options.logLevel < 0) CDebugLog::Instance().SetLevel(settings.GetInt("ini.DebugLevel"));
    if (HandleScreenSaverSwitches(windows, arguments, settings)) return EXIT_OK;

    std::string saveLog;
    if (options.saveDir.empty()) {
        settings.SetString("SaveDataPath", ResolveSaveFolder(settings, saveLog));
    } else {
        if (MakeOsFolders(options.saveDir))
            saveLog = "cannot create the save folder " + options.saveDir;
        settings.SetString("SaveDataPath", options.saveDir);
    }
    if (!saveLog.empty()) CDebugLog::Instance().Write(2, saveLog);
    storage::SetSaveFolder(settings.GetString("SaveDataPath"));

    IClock& clock = *platform.clock;
    CMainWindow window(
        windows, *platform.input, platform.pacer, [&windows, &clock](CMainWindow& main) {
            return CreateGameEngine(windows, clock, &main,
                                    main.Screen() ? main.Screen()->SharedRenderer() : nullptr);
        });
    window.SetRenderers(platform.renderers);
    std::vector<bool> shotsWritten(options.shots.size(), false);
    window.SetFrameDrawn([&](std::uint64_t frame, IGraphicsRenderer& renderer) {
        for (std::size_t i = 0; i < options.shots.size(); ++i) {
            if (options.shots[i].frame != frame) continue;
            shotsWritten[i] = true;
            if (WriteScreenShot(renderer, options.shots[i].file)) {
                std::fprintf(stderr, "corvane: cannot write %s\n", options.shots[i].file.c_str());
            }
        }
    });
    int code = EXIT_OK;
    if (window.Create(CWindow::CENTERED, CWindow::CENTERED, settings.GetInt("ini.Width"),
                      settings.GetInt("ini.Height"), "", WindowStyle(settings))) {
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
        for (std::size_t i = 0; i < options.shots.size(); ++i) {
            if (shotsWritten[i]) continue;
            std::fprintf(stderr, "corvane: frame %llu was never drawn; %s not written\n",
                         static_cast<unsigned long long>(options.shots[i].frame),
                         options.shots[i].file.c_str());
        }
        if (!options.dumpVarsFile.empty() &&
            WriteVariableDump(options.dumpVarsFile, window.Engine()->VariableDump())) {
            std::fprintf(stderr, "corvane: cannot write %s\n", options.dumpVarsFile.c_str());
        }
    }
    return code;
}

}  // namespace

bool ParseRunOptions(const ArgumentMap& arguments, CRunOptions& options, std::string& error) {
    for (const auto& option : RUN_OPTIONS) {
        auto it = arguments.find(option.name);
        if (it != arguments.end() && option.apply(it->second, options)) {
            error = option.usage;
            return true;
        }
    }
    return false;
}

bool ParseShotOptions(const std::vector<std::string>& arguments, CRunOptions& options,
                      std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!ParseCommandLine(JoinArguments({arguments[i]})).count("shot")) continue;
        // The option with the argument after it, read by the command line's own rules.
        std::vector<std::string> pair = {arguments[i]};
        if (i + 1 < arguments.size()) pair.push_back(arguments[i + 1]);
        const std::string value = ParseCommandLine(JoinArguments(pair))["shot"];
        const std::size_t colon = value.find(':');
        CRunOptions::CShot shot;
        if (colon == std::string::npos || ParseCount(value.substr(0, colon), shot.frame) ||
            colon + 1 == value.size()) {
            error = "-shot needs FRAME:FILE.png, for example -shot 10:title.png";
            return true;
        }
        shot.file = value.substr(colon + 1);
        options.shots.push_back(shot);
    }
    return false;
}

bool WriteScreenShot(IGraphicsRenderer& renderer, const std::string& file) {
    CSurface frame;
    renderer.CaptureScreen(frame);
    std::vector<std::uint8_t> png;
    if (frame.GetWidth() == 0 || CPng().Encode(frame, png, -1)) return true;
    std::unique_ptr<IOsWriteFile> out = CreateOsFile(file);
    return !out || out->Write(png.data(), png.size()) || out->Commit();
}

void SplitGameFolder(const std::vector<std::string>& arguments, std::string& gameFolder,
                     std::string& commandLine) {
    gameFolder.clear();
    std::size_t first = 0;
    if (!arguments.empty() && !arguments[0].empty() &&
        ParseCommandLine(JoinArguments({arguments[0]})).count("0")) {
        gameFolder = arguments[0];
        first = 1;
    }
    commandLine =
        JoinArguments(std::vector<std::string>(arguments.begin() + first, arguments.end()));
}

bool HoldsGame(const std::string& folder) {
    for (const char* name : {"system.ini", "root.pfs", "main.iet"}) {
        if (IsReadableFile(JoinPath(folder, name))) return true;
    }
    const std::string title = CORVANE_TITLE_PACK;
    return !title.empty() && IsReadableFile(folder + ToOsSeparators(title, CHARSET_SJIS));
}

std::string FindPrimaryPack(const std::string& gameFolder, const std::string& titlePack,
                            const std::string& executablePath) {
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
    if (savePath.empty()) return dataPath;
    std::string base = dataPath;
    const int csidl = settings.GetInt("ini.SavePathCSIDL");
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
    for (int n = 0; n <= 999; ++n) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03d", n);
        if (IsReadableFile(primaryPack + suffix)) report += std::to_string(n) + " ";
    }
    report += message::HOME_FOLDER + settings.GetString("GameDataPath");
    report += message::SAVE_FOLDER + settings.GetString("SaveDataPath");
    report += message::BOOT_SCRIPT +
              DisplayText(settings.GetString("ini.Boot"), CharsetOfSettings(settings));
    report += "\n";
    return report;
}

int RunGame(const std::vector<std::string>& arguments) {
    std::string gameFolder, commandLine;
    SplitGameFolder(arguments, gameFolder, commandLine);
    const ArgumentMap parsed = ParseCommandLine(commandLine);
    CRunOptions options;
    std::string error;
    if (ParseRunOptions(parsed, options, error) || ParseShotOptions(arguments, options, error)) {
        return ReportUsage(error);
    }
    if (!options.logFile.empty() &&
        CDebugLog::Instance().OpenFile(options.logFile, std::max(options.logLevel, 0))) {
        return ReportUsage("cannot write the log file " + options.logFile);
    }

    std::unique_ptr<CPlatform> platform;
    if (options.headless) {
        std::string script;
        if (!options.inputFile.empty()) {
            std::ifstream file(options.inputFile, std::ios::binary);
            if (!file) return ReportUsage("cannot read the input file " + options.inputFile);
            script.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        platform = CreateHeadlessPlatform(script, options.frames, error);
        if (!platform) return ReportUsage(options.inputFile + ": " + error);
    } else {
        platform = CreateDesktopPlatform(error);
        if (!platform) {
            std::fprintf(stderr, "corvane: no display: %s\n", error.c_str());
            return EXIT_NOT_STARTED;
        }
    }

    CDynamicVariables::Instance().SetMap("ApplicationArguments", parsed);
    const int code = RunWithPlatform(*platform, parsed, options, gameFolder);
    // Shutdown order: the window went with RunWithPlatform; then the dictionary and the input.
    CDynamicVariables::Destroy();
    CInput::Destroy();
    CDebugLog::Instance().Close();
    return code;
}

}  // namespace corvane
