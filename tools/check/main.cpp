// corvane-check: reads every script of a game the way the engine reads it and reports the
// mistakes a player would otherwise meet: unknown tags, missing targets and files, compile
// messages, unknown parameters and, when asked, labels nothing jumps to.
#include <cstdio>
#include <string>

#include "../common/ToolUsage.h"
#include "GameChecker.h"
#include "encoding/Encoding.h"

namespace corvane::check {
namespace {

const char USAGE[] =
    "usage: corvane-check [-q] [--json] [--unreached] [--charset sjis|utf-8] [GAME_DIR]\n"
    "Checks every scenario script of the game in GAME_DIR (default: the current folder),\n"
    "loose or packed, with the engine's own parser, tags, macros and file search:\n"
    "  errors    tags that are neither registered nor macros of the game; jump, call, link\n"
    "            and handler targets whose script or label is missing; images, sounds and\n"
    "            scripts named in tag parameters that the game does not hold; compile\n"
    "            messages (unclosed if, loop or lua, misplaced structure tags, line tags\n"
    "            missing from tag.ini); a boot script that is not there\n"
    "  warnings  parameters a tag does not know; with --unreached, labels that no literal\n"
    "            jump, call or link names\n"
    "Values that start with $ are computed when the game runs and are not checked; the\n"
    "summary counts them.\n"
    "  -q, --quiet      print only the errors\n"
    "  --json           one JSON object for editors and CI instead of text lines\n"
    "  --unreached      also warn about labels never named as a target\n"
    "  --charset NAME   sjis or utf-8 (default: CHARSET of system.ini)\n"
    "  --help, --version\n"
    "Output is UTF-8, one line a finding: FILE(LINE): error: MESSAGE, sorted by file and line.\n"
    "Exit status: 0 without errors, 1 with errors, 2 on a usage error or an unreadable game.\n";

// EXIT_USAGE equals the status ShowUsage returns after a mistake; Run also returns it for an
// unreadable game.
enum EXIT { EXIT_CLEAN = 0, EXIT_ERRORS = 1, EXIT_USAGE = 2 };

// Help and version are only recorded here and acted on in main once parsing succeeds.
struct CArguments {
    COptions options;
    bool quiet = false;
    bool json = false;
    bool help = false;
    bool version = false;
};

// Returns an error text, empty when the arguments are fine.
std::string ParseArguments(int argc, char** argv, CArguments& arguments) {
    // Options may come in any order, and repeats just set a flag again. A lone "-" is taken as the
    // game folder, since only longer arguments starting with "-" are options. The first error
    // stops parsing, so it wins over an earlier --help.
    bool haveGame = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (tools::IsHelpRequest(argument)) {
            arguments.help = true;
        } else if (argument == "--version" || argument == "-version") {
            arguments.version = true;
        } else if (argument == "-q" || argument == "--quiet") {
            arguments.quiet = true;
        } else if (argument == "--json") {
            arguments.json = true;
        } else if (argument == "--unreached") {
            arguments.options.unreachedLabels = true;
        } else if (argument == "--charset") {
            if (i + 1 >= argc) return "--charset needs a value";
            arguments.options.charset = argv[++i];
            // Only these two names are accepted, compared case-sensitively.
            if (arguments.options.charset != "sjis" && arguments.options.charset != "utf-8") {
                return "the charset is sjis or utf-8";
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            return "unknown option " + argument;
        } else if (haveGame) {
            return "one game folder only";
        } else {
            arguments.options.game = argument;
            haveGame = true;
        }
    }
    // Without a folder argument, the current folder is checked.
    if (!haveGame) arguments.options.game = ".";
    return "";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const char* SeverityName(CFinding::SEVERITY severity) {
    return severity == CFinding::ERROR ? "error" : "warning";
}

// Builds the whole object in one string and writes it once. quiet drops warnings from the list,
// but the counts still cover every finding. first decides whether a comma precedes an entry, and
// leaves an empty list as "[]".
void PrintJson(const CReport& report, bool quiet, const auto& utf8) {
    std::string out = "{\"findings\": [";
    bool first = true;
    for (const CFinding& finding : report.findings) {
        if (quiet && finding.severity != CFinding::ERROR) continue;
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += "{\"file\": " + JsonString(utf8(finding.file)) +
               ", \"line\": " + std::to_string(finding.line) + ", \"severity\": \"" +
               SeverityName(finding.severity) +
               "\", \"message\": " + JsonString(utf8(finding.message)) + "}";
    }
    out += first ? "]" : "\n]";
    out += ", \"scripts\": " + std::to_string(report.scripts) +
           ", \"errors\": " + std::to_string(report.Count(CFinding::ERROR)) +
           ", \"warnings\": " + std::to_string(report.Count(CFinding::WARNING)) +
           ", \"skipped\": " + std::to_string(report.skipped) + "}\n";
    std::fputs(out.c_str(), stdout);
}

// File names and messages are converted to UTF-8 for each line; quiet also drops the summary line.
void PrintText(const CReport& report, bool quiet, const auto& utf8) {
    for (const CFinding& finding : report.findings) {
        if (quiet && finding.severity != CFinding::ERROR) continue;
        const std::string line = utf8(finding.file) + "(" + std::to_string(finding.line) +
                                 "): " + SeverityName(finding.severity) + ": " +
                                 utf8(finding.message) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (quiet) return;
    std::printf("%zu script(s) checked: %zu error(s), %zu warning(s), %zu $ value(s) not checked\n",
                report.scripts, report.Count(CFinding::ERROR), report.Count(CFinding::WARNING),
                report.skipped);
}

// After an unreadable folder, the problem text is printed and EXIT_USAGE is returned. Otherwise
// only errors decide the status; warnings never do.
int Run(const CArguments& arguments) {
    CReport report;
    std::string problem;
    if (CheckGame(arguments.options, report, problem)) {
        std::fprintf(stderr, "corvane-check: %s\n", problem.c_str());
        return EXIT_USAGE;
    }
    // Captures the charset by value and converts to UTF-8, writing "?" for whatever cannot be
    // converted.
    const auto utf8 = [charset = report.charset](const std::string& text) {
        return ConvertTextLossy(text, EncodingOfCharset(charset), ENCODING::UTF8, "?");
    };
    if (arguments.json) {
        PrintJson(report, arguments.quiet, utf8);
    } else {
        PrintText(report, arguments.quiet, utf8);
    }
    return report.Count(CFinding::ERROR) == 0 ? EXIT_CLEAN : EXIT_ERRORS;
}

}  // namespace
}  // namespace corvane::check

// A parse error prints its reason, then the usage text on stderr, with status 2. Help is answered
// before version when both are given.
int main(int argc, char** argv) {
    using namespace corvane::check;
    CArguments arguments;
    const std::string wrong = ParseArguments(argc, argv, arguments);
    if (!wrong.empty()) {
        std::fprintf(stderr, "corvane-check: %s\n", wrong.c_str());
        return corvane::tools::ShowUsage(USAGE, false);
    }
    if (arguments.help) return corvane::tools::ShowUsage(USAGE, true);
    if (arguments.version) {
        std::printf("corvane-check %s\n", CORVANE_CHECK_VERSION);
        return EXIT_CLEAN;
    }
    return Run(arguments);
}
