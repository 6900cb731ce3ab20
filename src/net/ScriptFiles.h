// The files that the HTTP tags name: where they lie on disk and what a server is told of them.
// Names come from scripts, in the script character set, with `\` or `/` separators.
#pragma once

#include <string>

namespace corvane {

// The part of `name` after its last separator.
std::string BaseName(const std::string& name, int charset);

// The OS path of the file `name` that httpget downloads to or httppost uploads: a relative name
// lies in the data folder (an existing file is found in any letter case), an absolute one must
// lie inside the data or the save folder. True when the name reaches anywhere else.
bool ScriptFilePath(const std::string& name, int charset, std::string& osPath);

}  // namespace corvane
