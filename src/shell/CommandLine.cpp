#include "shell/CommandLine.h"

#include <algorithm>

namespace corvane {
namespace {

// `-name`, or `/name` when the token holds no further `/`: on this system a token such as
// /home/me/game is a path, not an option.
bool StartsOption(const std::string& line, std::size_t i) {
    if (line[i] == '-') return true;
    if (line[i] != '/') return false;
    const std::size_t end = std::min(line.find(' ', i), line.size());
    return line.find('/', i + 1) >= end;
}

// Reads a value at `i` up to its terminator, consuming the terminator and the spaces after it.
std::string ReadValue(const std::string& line, std::size_t& i) {
    char terminator = ' ';
    if (line[i] == '"' || line[i] == '\'') terminator = line[i++];
    const std::size_t end = line.find(terminator, i);
    std::string value = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? line.size() : end + 1;
    while (i < line.size() && line[i] == ' ') ++i;
    return value;
}

}  // namespace

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        if (!argument.empty() && argument.find(' ') == std::string::npos) {
            line += argument;
            continue;
        }
        const char quote = argument.find('"') == std::string::npos ? '"' : '\'';
        line += quote + argument + quote;
    }
    return line;
}

ArgumentMap ParseCommandLine(const std::string& line) {
    ArgumentMap arguments;
    int positional = 0;
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    while (i < line.size()) {
        if (!StartsOption(line, i)) {
            const std::string key = std::to_string(positional++);
            arguments[key] = ReadValue(line, i);
            continue;
        }
        const std::size_t nameEnd = std::min(line.find(' ', i), line.size());
        const std::string name = line.substr(i + 1, nameEnd - i - 1);
        i = nameEnd;
        while (i < line.size() && line[i] == ' ') ++i;
        arguments[name] = i < line.size() && !StartsOption(line, i) ? ReadValue(line, i) : "";
    }
    return arguments;
}

}  // namespace corvane
