// Start-up's view of the operating system on POSIX.
#include "shell/HostSystem.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/posix/Folders.h"

namespace corvane {
namespace {

// The folders a special-folder number can resolve to; XDG_NONE marks numbers the table does not
// know.
enum XDG_FOLDER {
    XDG_NONE,
    XDG_DESKTOP,
    XDG_DOCUMENTS,
    XDG_MUSIC,
    XDG_PICTURES,
    XDG_VIDEOS,
    XDG_DATA_HOME,
    XDG_HOME
};

// Several numbers map to the same folder, so per-user and common variants resolve to one path.
const struct {
    int csidl;
    XDG_FOLDER folder;
} SPECIAL_FOLDERS[] = {
    {0x00, XDG_DESKTOP},    // desktop
    {0x10, XDG_DESKTOP},    // desktop directory
    {0x19, XDG_DESKTOP},    // common desktop directory
    {0x05, XDG_DOCUMENTS},  // personal (my documents)
    {0x2E, XDG_DOCUMENTS},  // common documents
    {0x0D, XDG_MUSIC},      // my music
    {0x35, XDG_MUSIC},      // common music
    {0x27, XDG_PICTURES},   // my pictures
    {0x36, XDG_PICTURES},   // common pictures
    {0x0E, XDG_VIDEOS},     // my video
    {0x37, XDG_VIDEOS},     // common video
    {0x1A, XDG_DATA_HOME},  // application data
    {0x1C, XDG_DATA_HOME},  // local application data
    {0x23, XDG_DATA_HOME},  // common application data
    {0x28, XDG_HOME},       // profile
};

// Only the folders that user-dirs.dirs can name; an empty fallback makes the folder HOME itself.
const struct {
    XDG_FOLDER folder;
    const char* variable;  // in user-dirs.dirs
    const char* fallback;  // below HOME when the file does not name it
} USER_DIRS[] = {
    {XDG_DESKTOP, "XDG_DESKTOP_DIR", "/Desktop"},
    {XDG_DOCUMENTS, "XDG_DOCUMENTS_DIR", ""},
    {XDG_MUSIC, "XDG_MUSIC_DIR", ""},
    {XDG_PICTURES, "XDG_PICTURES_DIR", ""},
    {XDG_VIDEOS, "XDG_VIDEOS_DIR", ""},
};

// A line of user-dirs.dirs is NAME="$HOME/relative" or NAME="/absolute".
std::string UserDirFromFile(const std::string& userDirs, const std::string& variable,
                            const std::string& home) {
    std::istringstream lines(userDirs);
    std::string line, found;
    while (std::getline(lines, line)) {
        // Keeps only lines that begin with the variable name followed by =" with nothing before
        // it, so commented lines and other names are skipped.
        if (line.rfind(variable + "=\"", 0) != 0) continue;
        const std::size_t start = variable.size() + 2;
        const std::size_t end = line.find('"', start);
        if (end == std::string::npos) continue;
        std::string value = line.substr(start, end - start);
        // A leading $HOME is replaced by the real home, so "$HOME/Music" with home "/h" gives
        // "/h/Music"; other relative values are ignored.
        if (value.rfind("$HOME", 0) == 0) {
            value = home + value.substr(5);
        } else if (value.empty() || value[0] != '/') {
            continue;
        }
        // Later matching lines overwrite earlier ones, so the last valid line wins.
        found = value;
    }
    return found;
}

}  // namespace

// Returns an empty string for an unknown number or an unset HOME; the environment lookup and the
// file's text are passed in, so this function reads nothing itself.
std::string ResolveSpecialFolder(int csidl, const std::function<std::string(const char*)>& getenv,
                                 const std::string& userDirs) {
    XDG_FOLDER folder = XDG_NONE;
    for (const auto& row : SPECIAL_FOLDERS) {
        // Only the low eight bits are compared, so higher bits in csidl do not change the folder.
        if (row.csidl == (csidl & 0xFF)) folder = row.folder;
    }
    const std::string home = getenv("HOME");
    if (folder == XDG_NONE || home.empty()) return "";
    if (folder == XDG_HOME) return home;
    if (folder == XDG_DATA_HOME) {
        const std::string dataHome = getenv("XDG_DATA_HOME");
        // An unset or relative XDG_DATA_HOME falls back to HOME/.local/share.
        return !dataHome.empty() && dataHome[0] == '/' ? dataHome : home + "/.local/share";
    }
    for (const auto& row : USER_DIRS) {
        if (row.folder != folder) continue;
        const std::string named = UserDirFromFile(userDirs, row.variable, home);
        // A folder the file does not name falls back below HOME, for example HOME/Desktop for the
        // desktop.
        return named.empty() ? home + row.fallback : named;
    }
    return "";
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink does not terminate the text, and a result that fills the whole buffer may be cut
    // short, so that case and failure both give an empty path.
    return length <= 0 || length >= ssize_t(sizeof buffer) ? "" : std::string(buffer, length);
}

bool ChangeDirectory(const std::string& path) {
    // True on failure, matching the other calls.
    return chdir(path.c_str()) != 0;
}

std::string AbsolutePath(const std::string& path) {
    // With a null buffer realpath allocates the result with malloc, so it must be released with
    // free; a path that does not exist gives an empty string.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return "";
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string SpecialFolderPath(int csidl) {
    auto getenv = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    std::string configHome = getenv("XDG_CONFIG_HOME");
    if (configHome.empty() || configHome[0] != '/') configHome = getenv("HOME") + "/.config";
    // A missing or unreadable file leaves the text empty, so every folder then takes its fallback.
    std::ifstream file(configHome + "/user-dirs.dirs");
    std::stringstream text;
    text << file.rdbuf();
    return ResolveSpecialFolder(csidl, getenv, text.str());
}

}  // namespace corvane
