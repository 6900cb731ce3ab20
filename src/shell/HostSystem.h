// What start-up asks of the operating system, in OS terms: paths here are UTF-8 with `/`
// separators. Operations that can fail return true on failure.
#pragma once

#include <string>

namespace corvane {

// Full path of the running executable; empty when the system does not tell.
std::string ExecutablePath();
bool IsDirectory(const std::string& path);
// Whether the path names a plain file that opens for reading.
bool IsReadableFile(const std::string& path);
// Creates the folder and every missing parent.
bool CreateFolders(const std::string& path);
bool ChangeDirectory(const std::string& path);
// The user folder that a Windows special-folder id (CSIDL) stands for: documents, desktop, music,
// pictures, videos, the per-user data folder or home. Empty when the id has no such folder here.
std::string SpecialFolderPath(int csidl);

}  // namespace corvane
