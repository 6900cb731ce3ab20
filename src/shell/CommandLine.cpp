/*
 * Sorts each program argument into an option or a positional value, pairs options with a following
 * argument as their value, and flattens the ordered list into a name-to-value map.
 */
#include "shell/CommandLine.h"

namespace corvane {

bool IsOptionArgument(const std::string& argument) {
    // A lone - or / is a value.
    if (argument.size() < 2) return false;
    if (argument[0] == '-') return true;
    return argument[0] == '/' && argument.find('/', 1) == std::string::npos;
}

ArgumentList ReadArguments(const std::vector<std::string>& arguments,
                           const std::set<std::string>& valueOptions) {
    ArgumentList list;
    int positional = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!IsOptionArgument(arguments[i])) {
            list.push_back({false, std::to_string(positional++), arguments[i]});
            continue;
        }
        CArgument option{true, arguments[i].substr(1), ""};
        const bool hasNext = i + 1 < arguments.size();
        // Example: -w 800 -f x gives w = 800 and f = x, while -w -f gives both an empty value;
        // positional indices count only positional values.
        if (hasNext && (valueOptions.count(option.name) || !IsOptionArgument(arguments[i + 1]))) {
            option.value = arguments[++i];
        }
        list.push_back(std::move(option));
    }
    return list;
}

ArgumentMap ToArgumentMap(const ArgumentList& arguments) {
    ArgumentMap map;
    for (const CArgument& argument : arguments) map[argument.name] = argument.value;
    return map;
}

}  // namespace corvane
