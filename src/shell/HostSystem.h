// What start-up asks of the operating system beyond file access, in OS terms: paths here are UTF-8
// with `/` separators. Operations that can fail return true on failure.
#pragma once

#include <string>

namespace corvane {

// Full path of the running executable; empty when the system does not tell.
std::string ExecutablePath();
bool ChangeDirectory(const std::string& path);
// The absolute form of an existing path, links resolved; empty when it does not exist.
std::string AbsolutePath(const std::string& path);
// The user folder that a Windows special-folder id (CSIDL) stands for: documents, desktop, music,
// pictures, videos, the per-user data folder or home. Empty when the id has no such folder here.
std::string SpecialFolderPath(int csidl);

}  // namespace corvane
