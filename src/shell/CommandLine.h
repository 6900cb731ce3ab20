// The command line as the engine reads it: `/name value` or `-name value` options and positional
// values, taken from the program arguments as the shell split them, so that a value keeps every
// space and quote it holds. The map form keys options by name and positional values by their
// index "0", "1", ...; keys are case-sensitive and a repeated key keeps its last value.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace corvane {

using ArgumentMap = std::map<std::string, std::string>;

// One option or positional value, in command-line order.
struct CArgument {
    bool option = false;
    std::string name;  // the option's name, or the positional value's index
    std::string value;
    bool operator==(const CArgument&) const = default;
};
using ArgumentList = std::vector<CArgument>;

// Whether an argument is an option: `-name`, or `/name` holding no further `/`, so that
// absolute paths such as /home/me/game stay values.
bool IsOptionArgument(const std::string& argument);

// An option's value is the next argument unless that is an option itself (or there is none):
// then the value is "". Options named in `valueOptions` always take the next argument, so
// `-input /file` reads the file "/file".
ArgumentList ReadArguments(const std::vector<std::string>& arguments,
                           const std::set<std::string>& valueOptions = {});

ArgumentMap ToArgumentMap(const ArgumentList& arguments);

}  // namespace corvane
