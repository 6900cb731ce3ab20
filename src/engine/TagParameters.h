// Each tag's parameter names, written as one row beside the tag's registration, so that tools
// that check a game without running it read the same names the handlers read. A row is the tag
// and a space-separated list of its parameters; a parameter may carry what its literal value
// names after a colon ("file:image"), and "*" says the tag takes further parameters of any name
// (handler records pass them on). A tag without a row is simply not described.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct CTagParameterRow {
    const char* tag;
    const char* parameters;
};

// What a parameter's literal value names.
enum class PARAMETER_KIND {
    VALUE,   // nothing to look up
    IMAGE,   // an image file, found with the image decoders' extensions
    SOUND,   // a sound file, found with the sound loaders' extensions
    FONT,    // a font file
    MOVIE,   // a movie file
    SCRIPT,  // a scenario script (name or name + ".iet"); empty is the current script
    LABEL,   // a label of the tag's SCRIPT parameter, or of the current script
    TAG,     // a tag name, registered or a macro
};

struct CTagParameter {
    std::string name;
    PARAMETER_KIND kind = PARAMETER_KIND::VALUE;
};

struct CTagDescription {
    std::vector<CTagParameter> parameters;
    bool acceptsOthers = false;
    // The parameter of that name, or null.
    const CTagParameter* Find(std::string_view name) const;
};

// Reads a row's parameter list. Returns true when a kind is unknown (`problem` names it).
bool ParseTagParameters(std::string_view text, CTagDescription& description, std::string& problem);

}  // namespace corvane
