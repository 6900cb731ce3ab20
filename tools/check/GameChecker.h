// Checks a whole game without running it: every scenario script (loose files and pack entries) is
// parsed by the engine's own parser with the game's tag.ini, its tags are looked up in the
// engine's registry and the game's macros, and the targets, files and parameters they name
// literally are looked up as the engine would look them up. Findings carry the script's name and
// line; texts are in the game's script character set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::check {

struct CFinding {
    enum SEVERITY { ERROR, WARNING };
    std::string file;
    std::int32_t line = 0;
    SEVERITY severity = ERROR;
    std::string message;
};

struct CReport {
    std::vector<CFinding> findings;  // sorted by file, then line
    int charset = 0;                 // the script character set of names and messages
    std::size_t scripts = 0;         // scripts checked
    std::size_t skipped = 0;         // `$` values that could not be checked
    std::size_t Count(CFinding::SEVERITY severity) const;
};

struct COptions {
    std::string game;     // the game folder (an OS path)
    std::string charset;  // "sjis", "utf-8", or empty for CHARSET of system.ini
    bool unreachedLabels = false;
};

// Checks the game in `options.game`. Returns true when the folder cannot be read as a game
// (`problem` says why); findings of a game that does read are never a failure.
bool CheckGame(const COptions& options, CReport& report, std::string& problem);

}  // namespace corvane::check
