// The container every save file uses, and the save folder that holds them. A file is the bytes
// "BOW", a kind byte, a little-endian format version and one serialiser payload. Files are
// written beside their target and renamed over it, so a failed write never leaves a broken file
// under the real name; names from scripts never reach outside the save folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/OsFiles.h"

namespace corvane {

enum SAVE_KIND : char { SAVE_SLOT = 'S', SAVE_GLOBAL = 'G', SAVE_SYSTEM = 'X' };

inline constexpr std::uint32_t SAVE_VERSION = 1000;
// Versions up to this one are read as the written one.
inline constexpr std::uint32_t SAVE_VERSION_LAST_READ = 1099;
inline constexpr std::size_t SAVE_HEADER_SIZE = 8;

// Header and payload as the bytes of a file.
std::vector<std::uint8_t> EncodeSaveFile(SAVE_KIND kind, const std::vector<std::uint8_t>& payload);
// Splits a file into kind and payload; true when it is no save file of ours: shorter than the
// header, another signature, an unknown kind or a version outside 1000 to 1099.
bool DecodeSaveFile(const std::vector<std::uint8_t>& file, SAVE_KIND& kind,
                    std::vector<std::uint8_t>& payload);

// Reading and writing whole files of the save folder by engine names (`\` or `/` separators, in
// the script character set `charset`). A name that is empty, absolute or has a ".." component
// is refused.
class CSaveFolder {
public:
    // Makes the writer of an OS path; the default is the platform's CreateOsFile.
    using CWriterFactory = std::function<std::unique_ptr<IOsWriteFile>(const std::string& osPath)>;

    // `folder` is the OS path of the save folder; empty refuses every name.
    explicit CSaveFolder(std::string folder);

    // Creates the folders along the name, then writes `bytes` through a temporary file that
    // replaces the target only once it is complete and flushed. True on failure; the old file
    // is then untouched.
    bool Write(const std::string& name, int charset, const std::vector<std::uint8_t>& bytes) const;
    // Reads the whole file. True when it cannot be opened or read.
    bool Read(const std::string& name, int charset, std::vector<std::uint8_t>& bytes) const;
    // The OS path of `name`; true when it is refused.
    bool OsPath(const std::string& name, int charset, std::string& osPath) const;

    // Tests replace the writer to make writes fail.
    void SetWriterFactory(CWriterFactory factory) { m_writers = std::move(factory); }

    // Save files are small; anything larger is no save file of ours.
    static constexpr std::int64_t MAX_FILE_SIZE = std::int64_t{256} << 20;

private:
    std::string m_folder;
    CWriterFactory m_writers;
};

}  // namespace corvane
