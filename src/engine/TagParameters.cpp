/*
 * Turns one row's parameter text into a CTagDescription. The text is split at spaces, and each
 * word becomes a named parameter, whose optional ":kind" suffix is looked up in KINDS. The word
 * "*" sets acceptsOthers instead. Find then looks a parameter up by name.
 */
#include "engine/TagParameters.h"

#include <algorithm>

namespace corvane {
namespace {

// Maps each suffix to its kind. VALUE has no row because a word without a colon is VALUE already.
const struct {
    std::string_view name;
    PARAMETER_KIND kind;
} KINDS[] = {
    {"image", PARAMETER_KIND::IMAGE},   {"sound", PARAMETER_KIND::SOUND},
    {"font", PARAMETER_KIND::FONT},     {"movie", PARAMETER_KIND::MOVIE},
    {"script", PARAMETER_KIND::SCRIPT}, {"label", PARAMETER_KIND::LABEL},
    {"tag", PARAMETER_KIND::TAG},
};

}  // namespace

// Linear search that returns the first match when a name repeats. The pointer stays valid only
// until `parameters` is changed.
const CTagParameter* CTagDescription::Find(std::string_view name) const {
    const auto it = std::find_if(parameters.begin(), parameters.end(),
                                 [name](const CTagParameter& p) { return p.name == name; });
    return it == parameters.end() ? nullptr : &*it;
}

// Clears `description` first, so a failed parse leaves it holding the parameters read before the
// bad word. Example: "file:script label:label" gives two parameters and false; "file:bogus"
// returns true with problem "unknown parameter kind file:bogus".
bool ParseTagParameters(std::string_view text, CTagDescription& description, std::string& problem) {
    description = CTagDescription{};
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        // Repeated, leading or trailing spaces yield empty words, which are skipped.
        if (word.empty()) continue;
        if (word == "*") {
            description.acceptsOthers = true;
            continue;
        }
        const std::size_t colon = word.find(':');
        CTagParameter parameter{std::string(word.substr(0, colon)), PARAMETER_KIND::VALUE};
        if (colon != std::string_view::npos) {
            const std::string_view kind = word.substr(colon + 1);
            const auto it = std::find_if(std::begin(KINDS), std::end(KINDS),
                                         [kind](const auto& row) { return row.name == kind; });
            if (it == std::end(KINDS)) {
                problem = "unknown parameter kind " + std::string(word);
                return true;
            }
            parameter.kind = it->kind;
        }
        description.parameters.push_back(std::move(parameter));
    }
    return false;
}

}  // namespace corvane
