// The tools' shared answer to a request for help and to a usage error.
#pragma once

#include <cstdio>
#include <string>

namespace corvane::tools {

// --help, -help or -h.
inline bool IsHelpRequest(const std::string& argument) {
    return argument == "--help" || argument == "-help" || argument == "-h";
}

// The usage text: asked for, on stdout with status 0; after a mistake, on stderr with status 2.
inline int ShowUsage(const char* usage, bool asked) {
    std::fputs(usage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

}  // namespace corvane::tools
