// The command line as the engine reads it: one line of `/name value` or `-name value` options and
// positional values, parsed into a map (options by name, positional values by their index "0",
// "1", ...). Keys are case-sensitive; a repeated key keeps its last value.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace corvane {

using ArgumentMap = std::map<std::string, std::string>;

// Joins program arguments into one line, quoting an element that holds a space or is empty.
std::string JoinArguments(const std::vector<std::string>& arguments);

// Options take the next token as value unless it starts another option (or the line ends): then
// the value is "". A value starting with a quote runs to the same quote or the end of the line.
// A token starting with `/` is an option only when it holds no further `/`, so absolute paths
// stay values.
ArgumentMap ParseCommandLine(const std::string& line);

}  // namespace corvane
