// The pack archive layouts pf0 to pf3, also embedded at the end of an executable. Reading checks
// every size and offset against the file: a damaged index fails the read, and an entry whose
// data lies outside the file is dropped. Writing (CPackWriter) produces exactly the layouts the
// reader takes: entries in ascending byte order of their names, the data after the index.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "storage/File.h"

namespace corvane {

class IOsReadFile;

enum class PACK_VERSION { PF0, PF1, PF2, PF3 };

constexpr std::size_t PACK_KEY_SIZE = 20;
// A pf0 entry name field: the name and its terminating NUL must fit.
constexpr std::size_t PF0_NAME_FIELD = 260;
// The most entries one archive may have, and the largest index: an index is read whole before
// the first frame, at a few hundred bytes of memory an entry, so an archive that claims more is
// refused before its entries are read. A pf0 index of the most entries stays within the size.
constexpr std::uint32_t MAX_PACK_ENTRIES = 1000000;
constexpr std::int64_t MAX_PACK_INDEX_BYTES = std::int64_t{256} << 20;

// Why an index was not read.
struct CPackIndexProblem {
    enum KIND {
        NONE,
        DAMAGED,           // not an archive, or its index runs past the file
        TOO_MANY_ENTRIES,  // `claimed` entries, more than MAX_PACK_ENTRIES
        INDEX_TOO_LARGE,   // an index of `claimed` bytes, more than MAX_PACK_INDEX_BYTES
    };
    KIND kind = NONE;
    std::int64_t claimed = 0;
};

// Entry names and where their bytes lie, in ascending byte order of the names, each name once.
using CPackIndex = std::vector<std::pair<std::string, CPackFile::CHeader>>;

// The key that scrambles pf3 indexes, from the build setting CORVANE_PACK_KEY.
const std::array<std::uint8_t, PACK_KEY_SIZE>& PackKey();

// Combines byte i of `block` with key byte (i mod 20); the same call unscrambles.
void ScramblePackIndex(std::uint8_t* block, std::size_t size);

// Reads the index of the one archive in `file` (its patches are not looked at). Every header
// gets `archivePath`; a repeated name keeps the last entry. Returns true, with the reason in
// `problem` when given, when the file is no archive, its index is damaged or it passes the
// limits above; entries read before damage stay in `entries`.
bool ReadPackIndex(IOsReadFile& file, const std::string& archivePath, CPackIndex& entries,
                   PACK_VERSION* version = nullptr, CPackIndexProblem* problem = nullptr);

// Builds an archive file, optionally appended to a copy of an executable (the archive then ends
// with the 4-byte base position that readers look for at the end of the file).
class CPackWriter {
public:
    // done and total bytes of entry data, reported as the data is written.
    using CProgress = std::function<void(std::int64_t done, std::int64_t total)>;

    explicit CPackWriter(PACK_VERSION version) : m_version(version) {}

    // An entry whose bytes are `data`.
    void Add(std::string name, std::vector<std::uint8_t> data);
    // An entry whose bytes are `size` bytes at `offset` of the OS file `osPath`.
    void AddFromFile(std::string name, std::string osPath, std::int64_t offset, std::int64_t size);

    // Writes the archive to `osPath` (through a temporary file renamed over it). With
    // `executablePath` the output is that file's bytes followed by the archive. Returns true on
    // failure with the reason in `error` (names the format cannot hold, over 2 GiB, I/O).
    bool Write(const std::string& osPath, std::string& error,
               const std::string& executablePath = {}, const CProgress& progress = {}) const;

private:
    struct CEntry {
        std::string name;
        std::vector<std::uint8_t> data;
        std::string sourcePath;  // empty: the bytes are in `data`
        std::int64_t offset = 0;
        std::int64_t size = 0;
    };

    PACK_VERSION m_version;
    std::vector<CEntry> m_entries;
};

}  // namespace corvane
