// corvane-script: shows how the engine reads scenario scripts, as the listing the script tests
// compare against: blocks with index, line, name and parameters, labels, compile messages.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/ToolUsage.h"
#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "script/ScriptDump.h"
#include "script/ScriptLoader.h"
#include "shell/Ini.h"
#include "storage/File.h"

namespace corvane {
namespace {

// Command-line tool that prints how the engine reads scenario scripts. main parses the arguments
// into COptions, then prints the usage text on a usage error or on a help request. Otherwise Run
// points storage at the game folder and primary pack before it fixes the charset, which comes from
// -charset or else from system.ini. It then loads each named script and prints its dump as UTF-8
// on stdout. A script that fails to load sets exit status 1, but the remaining scripts are still
// printed.
const char USAGE[] =
    "usage: corvane-script [-game DIR] [-pack NAME] [-charset sjis|utf-8] SCRIPT...\n"
    "Shows how the engine reads scenario scripts: every block with its index, source line,\n"
    "name and parameters, then the labels with the index of the block each points at, then\n"
    "the compile messages.\n"
    "  -game DIR       the game folder (default: the current folder); scripts, tag.ini and\n"
    "                  system.ini are found there as the engine finds them\n"
    "  -pack NAME      the primary pack archive in that folder (default: root.pfs)\n"
    "  -charset NAME   sjis or utf-8 (default: CHARSET of system.ini, else sjis)\n"
    "  -help           this text\n"
    "SCRIPT is a name as scripts write it (main or main.iet); / and \\ both separate folders.\n"
    "Output is UTF-8. Exit status: 0 when every script was read, 1 when one was not found or\n"
    "was too large to read, 2 on a usage error.\n";

enum EXIT { EXIT_OK = 0, EXIT_NOT_FOUND = 1, EXIT_USAGE = 2 };

struct COptions {
    std::string game = ".";
    std::string pack = "root.pfs";
    std::string charset;  // empty: from system.ini
    std::vector<std::string> scripts;
    bool help = false;
};

// Returns an error text, empty when the arguments are fine.
std::string ParseArguments(int argc, char** argv, COptions& options) {
    // Pairs an option name with a pointer to the COptions string it fills, so one loop handles
    // every option that takes a value.
    struct CValueOption {
        const char* name;
        std::string COptions::*target;
    };
    static const CValueOption valueOptions[] = {
        {"-game", &COptions::game},
        {"-pack", &COptions::pack},
        {"-charset", &COptions::charset},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (tools::IsHelpRequest(argument)) {
            options.help = true;
            continue;
        }
        // Anything not starting with '-' is a script name, and so is a lone "-".
        if (argument.size() < 2 || argument[0] != '-') {
            options.scripts.push_back(argument);
            continue;
        }
        bool known = false;
        for (const CValueOption& option : valueOptions) {
            if (argument != option.name) continue;
            // For example, "-game" given as the last argument returns "-game needs a value".
            if (i + 1 >= argc) return argument + " needs a value";
            options.*option.target = argv[++i];
            known = true;
        }
        if (!known) return "unknown option " + argument;
    }
    // Matched case-sensitively here, unlike the CHARSET value read from system.ini.
    if (!options.charset.empty() && options.charset != "sjis" && options.charset != "utf-8") {
        return "the charset is sjis or utf-8";
    }
    // A help request alone needs no script.
    if (!options.help && options.scripts.empty()) return "no script given";
    return "";
}

// The character set system.ini names, as the engine reads it: "utf-8" in any case, else sjis.
int GameCharset() {
    CCorvanePackFile file;
    std::vector<std::uint8_t> bytes;
    // A nonzero result from Open or ReadAll counts as failure, so a missing or unreadable
    // system.ini means sjis.
    if (file.Open("system.ini") || file.ReadAll(bytes)) return CHARSET_SJIS;
    CIni ini;
    ini.Parse(std::string(bytes.begin(), bytes.end()));
    std::string name = ini.GetString("WINDOWS", "CHARSET");
    // ASCII lowercasing only, so "UTF-8" becomes "utf-8" and matches.
    for (char& c : name) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return name == "utf-8" ? CHARSET_UTF8 : CHARSET_SJIS;
}

void Print(const std::string& text, int charset, std::FILE* stream = stdout) {
    const std::string utf8 =
        ConvertTextLossy(text, EncodingOfCharset(charset), ENCODING::UTF8, "?");
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

int Run(const COptions& options) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(options.game, error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "corvane-script: %s is not a folder\n", options.game.c_str());
        // A bad game folder is treated as a usage error, status 2, and no script is read.
        return EXIT_USAGE;
    }
    storage::SetDataFolder(folder.string());
    storage::SetPrimaryPackPath(options.pack);
    const int charset = options.charset.empty()      ? GameCharset()
                        : options.charset == "utf-8" ? CHARSET_UTF8
                                                     : CHARSET_SJIS;
    storage::SetCharset(charset);

    int status = EXIT_OK;
    for (const std::string& asked : options.scripts) {
        std::string name = asked;
        // Scripts name folders with backslashes, so "sub/main" becomes "sub\main" before loading.
        for (char& c : name) c = c == '/' ? '\\' : c;
        CParsedScript script;
        std::vector<std::string> log;
        // A nonzero result is a failure; whether the log is empty tells a missing file from a
        // refused one.
        if (LoadScriptFile(name, charset, nullptr, script, log)) {
            // A refused file says why; a missing one has nothing to say.
            for (const std::string& line : log) Print(line + "\n", charset, stderr);
            if (log.empty()) std::fprintf(stderr, "corvane-script: %s: not found\n", asked.c_str());
            status = EXIT_NOT_FOUND;
            continue;
        }
        Print("== " + name + "\n" + DumpScript(script, charset), charset);
    }
    return status;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
    using namespace corvane;
    COptions options;
    const std::string wrong = ParseArguments(argc, argv, options);
    if (!wrong.empty()) {
        // The reason comes first, then the full usage text, both on stderr.
        std::fprintf(stderr, "corvane-script: %s\n%s", wrong.c_str(), USAGE);
        return EXIT_USAGE;
    }
    if (options.help) {
        std::fputs(USAGE, stdout);
        return EXIT_OK;
    }
    return Run(options);
}
