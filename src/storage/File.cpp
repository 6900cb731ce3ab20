/*
 * Implements the read-only file objects and the process-wide storage state behind them. One lazily
 * built CStorage holds the folders, the charset, the mounted archive indexes and a negative cache
 * of names not found. CPackFile::Open searches in order: a loose file in the save folder, a loose
 * file in the data folder, the primary pack, then archives named by path prefixes, trying already
 * mounted ones before mounting new ones. Opened entries share their archive's OS file through a
 * CHandle and keep an absolute position, which the CPackFile overrides confine to the entry's byte
 * range. Mounting a main archive lays its numbered patches over its index in ascending order, and
 * bool results are true on failure throughout.
 */
#include "storage/File.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "encoding/Charset.h"
#include "storage/OsFiles.h"
#include "storage/OsPath.h"
#include "storage/PackArchive.h"

namespace corvane {

// Held through shared_ptr, so clones and every entry of one archive share a single OS file, which
// stays open while any holder remains.
struct CFile::CHandle {
    std::shared_ptr<IOsReadFile> file;
};

namespace {

// Reads smaller than this are served from a buffer of this size, so that loaders that read a
// few bytes at a time do not make a system call each.
constexpr std::size_t READ_BUFFER_SIZE = 16 * 1024;

// Hashing by string_view lets look-ups by a view find std::string keys without a copy.
struct CNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>()(name);
    }
};

// A mounted archive: its index, and the OS file it was read from (kept open for its entries).
// Look-ups hash the name; order is needed only for listing, which sorts.
struct CArchive {
    // OpenEntry finds the file by each header's own archivePath, so a header merged in from a
    // patch reads from the patch's file.
    std::unordered_map<std::string, CPackFile::CHeader, CNameHash, std::equal_to<>> entries;
    std::shared_ptr<IOsReadFile> file;
};

struct CStorage {
    std::string dataFolder;
    std::string saveFolder;
    std::string primaryPackPath;
    int charset = CHARSET_SJIS;
    // Archive path -> index; patches stay under their own names as well.
    std::map<std::string, CArchive, std::less<>> archives;
    // Normalised names searched for and not found.
    std::unordered_set<std::string> missing;
    std::function<void(const std::string&)> messageSink;
};

// Every function in this file shares this one instance, built on first use.
CStorage& Storage() {
    static CStorage storage;
    return storage;
}

// Yields null when the name does not resolve (ResolveOsPath returns true) or the OS file will not
// open; osPath is filled for the caller's patch search and messages.
std::shared_ptr<IOsReadFile> OpenByName(const std::string& name, std::string& osPath) {
    const CStorage& storage = Storage();
    if (ResolveOsPath(name, storage.dataFolder, storage.charset, osPath)) return nullptr;
    return OpenOsFile(osPath);
}

// The numbers NNN of the files in the archive's folder whose names end in ".NNN", ascending.
// Only these can be patches, so mounting does not probe a thousand names one by one; each
// candidate is still resolved like any other name.
std::vector<int> PatchCandidates(const std::string& archiveOsPath) {
    // For "data/root.pfs" the listed folder is "data/"; a path without '/' yields no candidates.
    const std::size_t slash = archiveOsPath.rfind('/');
    std::vector<std::string> names;
    if (slash == std::string::npos || ListOsFolder(archiveOsPath.substr(0, slash + 1), names)) {
        return {};
    }
    std::vector<int> numbers;
    for (const std::string& name : names) {
        const std::size_t size = name.size();
        // "root.pfs.002" qualifies (size 12, '.' at index 8, digits "002" give 2); "x.01" does
        // not. Files of other archives in the folder also qualify, and Mount simply fails for
        // numbers this archive lacks.
        if (size < 5 || name[size - 4] != '.') continue;
        const std::string digits = name.substr(size - 3);
        if (std::all_of(digits.begin(), digits.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            numbers.push_back(std::stoi(digits));
        }
    }
    std::sort(numbers.begin(), numbers.end());
    // Duplicates such as "a.001" and "b.001" collapse, so each number is mounted only once.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

bool LeavesDataFolder(const std::string& name) {
    return LeavesFolder(name, Storage().charset);
}

bool InSaveFolder(const std::string& name) {
    const std::string& folder = Storage().saveFolder;
    // With folder "/saves", "/saves/t.bmp" passes: the prefix matches, name[6] is '/', and the
    // rest is checked for leaving the folder. "/savesX/t.bmp" and "/saves/" fail, as does any name
    // when the folder is empty or relative.
    return !folder.empty() && folder.front() == '/' && name.size() > folder.size() + 1 &&
           name.compare(0, folder.size(), folder) == 0 && name[folder.size()] == '/' &&
           !LeavesFolder(std::string_view(name).substr(folder.size() + 1), Storage().charset);
}

// Tells the message sink why an archive was refused, when that was a limit.
void ReportRefusedArchive(const std::string& osPath, const CPackIndexProblem& problem) {
    const auto& sink = Storage().messageSink;
    // Only the two limit kinds are reported; any other problem produces no message.
    if (!sink) return;
    const std::string claimed = std::to_string(problem.claimed);
    if (problem.kind == CPackIndexProblem::TOO_MANY_ENTRIES) {
        sink(osPath + ": パックのエントリが多すぎるため読み込みません（" + claimed + "個、上限は" +
             std::to_string(MAX_PACK_ENTRIES) + "個）。");
    } else if (problem.kind == CPackIndexProblem::INDEX_TOO_LARGE) {
        sink(osPath + ": パックの索引が大きすぎるため読み込みません（" + claimed +
             "バイト、上限は" + std::to_string(MAX_PACK_INDEX_BYTES) + "バイト）。");
    }
}

}  // namespace

// --- CFile -----------------------------------------------------------------------------------

CFile::CFile() = default;
CFile::~CFile() = default;

std::shared_ptr<CFile> CFile::Clone(bool withState) const {
    auto copy = std::make_shared<CFile>();
    // Without state the copy is a closed object of the same class.
    if (withState) copy->CopyStateFrom(*this);
    return copy;
}

void CFile::CopyStateFrom(const CFile& source) {
    // The buffer is not copied; the copy refills it on its first small read.
    m_handle = source.m_handle;
    m_name = source.m_name;
    m_position = source.m_position;
}

bool CFile::Open(const std::string& path) {
    // Closing first means a failed open leaves the object closed.
    Close();
    std::string osPath;
    std::shared_ptr<IOsReadFile> file = OpenByName(path, osPath);
    if (!file) return true;
    m_handle = std::make_shared<CHandle>(CHandle{std::move(file)});
    m_name = path;
    return false;
}

std::size_t CFile::ReadAt(std::int64_t position, void* buffer, std::size_t count) {
    // Reads of a buffer's size or more go straight to the OS and leave the buffer unchanged.
    if (count >= READ_BUFFER_SIZE) return m_handle->file->ReadAt(position, buffer, count);
    const std::int64_t bufferEnd = m_bufferStart + std::int64_t(m_buffer.size());
    // Refills whenever the requested range is not wholly inside the buffer; the refill starts at
    // position, so the read is then served from offset 0.
    if (position < m_bufferStart || position + std::int64_t(count) > bufferEnd) {
        m_buffer.resize(READ_BUFFER_SIZE);
        // Shrinks to the bytes actually read: in a 100-byte file, reading 10 at 95 leaves a 5-byte
        // buffer and returns 5.
        m_buffer.resize(m_handle->file->ReadAt(position, m_buffer.data(), READ_BUFFER_SIZE));
        m_bufferStart = position;
    }
    const std::size_t offset = static_cast<std::size_t>(position - m_bufferStart);
    const std::size_t available =
        std::min(count, m_buffer.size() - std::min(offset, m_buffer.size()));
    if (available > 0) std::memcpy(buffer, m_buffer.data() + offset, available);
    return available;
}

std::size_t CFile::Read(void* buffer, std::size_t count) {
    if (!m_handle) return 0;
    const std::size_t got = ReadAt(m_position, buffer, count);
    // The position moves only by the bytes actually returned.
    m_position += std::int64_t(got);
    return got;
}

int CFile::Seek(std::int64_t offset, int origin) {
    if (!m_handle) return -1;
    const std::int64_t size = Size();
    std::int64_t from = 0;
    if (origin == 1) from = m_position;
    if (origin == 2) from = size;
    const std::int64_t target = from + offset;
    // The target may equal the size: with size 100, Seek(-10, 2) gives 90 and Seek(0, 2) gives
    // 100, but 101 fails.
    if (origin < 0 || origin > 2 || size < 0 || target < 0 || target > size) return -1;
    m_position = target;
    return 0;
}

std::int64_t CFile::Tell() {
    return m_handle ? m_position : -1;
}

std::int64_t CFile::Size() {
    return m_handle ? m_handle->file->Size() : -1;
}

int CFile::Close() {
    if (!m_handle) return -1;
    m_handle.reset();
    m_name.clear();
    m_position = 0;
    // Dropping the buffer keeps a later Open from being served stale bytes of this file.
    m_buffer.clear();
    m_bufferStart = 0;
    return 0;
}

// Size, Seek and Read are virtual, so for a pack entry this reads just the entry's bytes; an empty
// file gives an empty vector and succeeds, a short read returns true with the bytes that arrived.
bool CFile::ReadAll(std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const std::int64_t size = Size();
    if (size < 0 || Seek(0, 0) != 0) return true;
    bytes.resize(static_cast<std::size_t>(size));
    const std::size_t got = Read(bytes.data(), bytes.size());
    bytes.resize(got);
    return got != static_cast<std::size_t>(size);
}

// --- CPackFile -------------------------------------------------------------------------------

void CPackFile::CHeader::Serialize(CSerializer& serializer) const {
    // Deserialize reads these fields back in the same order, so the two must change together.
    serializer.Write(0, archivePath);
    serializer.Write(0, offset);
    serializer.Write(0, size);
}

void CPackFile::CHeader::Deserialize(CSerializer& serializer) {
    serializer.Read(0, archivePath);
    serializer.Read(0, offset);
    serializer.Read(0, size);
}

std::shared_ptr<CFile> CPackFile::Clone(bool withState) const {
    auto copy = std::make_shared<CPackFile>();
    if (withState) copy->CopyStateFrom(*this);
    return copy;
}

void CPackFile::CopyStateFrom(const CPackFile& source) {
    CFile::CopyStateFrom(source);
    m_header = source.m_header;
}

bool CPackFile::FindEntry(const std::string& archivePath, std::string_view entryName,
                          CHeader& header) {
    const auto& archives = Storage().archives;
    auto archive = archives.find(archivePath);
    if (archive == archives.end()) return true;
    auto entry = archive->second.entries.find(entryName);
    if (entry == archive->second.entries.end()) return true;
    header = entry->second;
    return false;
}

bool CPackFile::OpenEntry(const std::string& archivePath, const std::string& entryName,
                          const std::string& name) {
    CHeader header;
    if (FindEntry(archivePath, entryName, header)) return true;
    // The entry may come from a patch, which holds its own open file.
    const auto& archives = Storage().archives;
    // header.archivePath may name a patch rather than archivePath, so its file is looked up
    // separately.
    auto holder = archives.find(header.archivePath);
    if (holder == archives.end() || !holder->second.file) return true;
    m_handle = std::make_shared<CHandle>(CHandle{holder->second.file});
    m_header = std::move(header);
    m_name = name;
    // The position is absolute in the archive's OS file, starting at the entry's offset.
    m_position = m_header.offset;
    return false;
}

bool CPackFile::OpenLoose(const std::string& path) {
    if (CFile::Open(path)) return true;
    const std::int64_t size = CFile::Size();
    // CHeader::size is 32-bit, so larger loose files are closed again and refused.
    if (size >= 0 && size <= std::numeric_limits<std::int32_t>::max()) {
        m_header = CHeader{};
        m_header.size = static_cast<std::int32_t>(size);
        return false;
    }
    CFile::Close();
    return true;
}

bool CPackFile::Open(const std::string& name) {
    Close();
    // Checked before LeavesDataFolder because save-folder names are absolute.
    if (InSaveFolder(name)) return OpenLoose(name);
    if (LeavesDataFolder(name)) return true;
    std::string normalised = name;
    // With '\\' as the only separator, both spellings of a name hit the same entry and the same
    // negative-cache key.
    std::replace(normalised.begin(), normalised.end(), '/', '\\');

    // Loose files win over every archive, and are looked for before the negative cache so that
    // a file added while the game runs is found at once.
    if (!OpenLoose(normalised)) return false;
    CStorage& storage = Storage();
    const std::string& primary = storage.primaryPackPath;
    // MountMain returns false at once for a mounted archive, so only the first Open reads the
    // primary index.
    if (!primary.empty() && !MountMain(primary) && !OpenEntry(primary, normalised, normalised)) {
        return false;
    }
    std::vector<std::size_t> separators;
    FindSeparators(normalised, '\\', storage.charset, separators);
    // Names with no separator have no prefix archive and fail here without being cached; cached
    // names fail here too.
    if (separators.empty() || storage.missing.count(normalised)) return true;

    // Archives named by a prefix of the path, the shortest prefix first: those already mounted,
    // then those that mount now.
    for (bool mounting : {false, true}) {
        for (std::size_t cut : separators) {
            const std::string prefix = normalised.substr(0, cut);
            const std::string rest = normalised.substr(cut + 1);
            for (const std::string& candidate : {prefix, prefix + ".pfs"}) {
                const bool available =
                    mounting ? !MountMain(candidate) : storage.archives.count(candidate) != 0;
                if (!available) continue;
                if (!OpenEntry(candidate, rest, normalised)) return false;
                // Once one candidate for a prefix is available and lacks the entry, the ".pfs"
                // variant of that prefix is not tried.
                break;
            }
        }
    }
    // Reached only when every search fails, so a later Open of this name skips the prefix search.
    storage.missing.insert(std::move(normalised));
    return true;
}

std::size_t CPackFile::Read(void* buffer, std::size_t count) {
    if (!m_handle) return 0;
    // With offset 1000, size 50 and position 1040, left is 10 and a 64-byte request reads 10.
    const std::int64_t left = std::int64_t(m_header.offset) + m_header.size - m_position;
    if (left <= 0) return 0;
    return CFile::Read(buffer, static_cast<std::size_t>(std::min<std::int64_t>(count, left)));
}

int CPackFile::Seek(std::int64_t offset, int origin) {
    if (!m_handle) return -1;
    // Origin 0 counts from the entry's start, and the target must stay within the entry: Seek(0,
    // 2) lands on offset+size, where Tell gives size.
    const std::int64_t begin = m_header.offset;
    const std::int64_t end = begin + m_header.size;
    std::int64_t from = begin;
    if (origin == 1) from = m_position;
    if (origin == 2) from = end;
    const std::int64_t target = from + offset;
    if (origin < 0 || origin > 2 || target < begin || target > end) return -1;
    m_position = target;
    return 0;
}

std::int64_t CPackFile::Tell() {
    if (!m_handle) return -1;
    const std::int64_t relative = m_position - m_header.offset;
    return relative >= 0 && relative <= m_header.size ? relative : -1;
}

std::int64_t CPackFile::Size() {
    return m_handle ? m_header.size : -1;
}

int CPackFile::Close() {
    // The header is cleared even when the base reports not open.
    m_header = CHeader{};
    return CFile::Close();
}

bool CPackFile::ListEntries(const std::string& archivePath, std::vector<std::string>& names) {
    names.clear();
    // Listing goes on after a failed mount when the archive is in the table, as one with a damaged
    // index is; the names may then be partial and true is still returned.
    const bool failed = MountMain(archivePath);
    auto& archives = Storage().archives;
    auto archive = archives.find(archivePath);
    if (archive == archives.end()) return true;
    for (const auto& entry : archive->second.entries) names.push_back(entry.first);
    // The index is unordered, so sorting gives a stable order.
    std::sort(names.begin(), names.end());
    return failed;
}

bool CPackFile::Mount(const std::string& archivePath, bool isPatch) {
    auto& archives = Storage().archives;
    // An archive already in the table counts as success, even one whose index was damaged.
    if (archives.count(archivePath)) return false;
    std::string osPath;
    std::shared_ptr<IOsReadFile> file = OpenByName(archivePath, osPath);
    if (!file) return true;
    // From here on the archive counts as mounted, even when its index turns out damaged.
    CArchive& archive = archives[archivePath];
    archive.file = std::move(file);
    CPackIndex index;
    CPackIndexProblem problem;
    const bool damaged = ReadPackIndex(*archive.file, archivePath, index, nullptr, &problem);
    // Called whatever the outcome; ReportRefusedArchive picks out the limit problems.
    ReportRefusedArchive(osPath, problem);
    archive.entries.reserve(index.size());
    for (auto& [name, header] : index) archive.entries.emplace(std::move(name), std::move(header));
    if (damaged) return true;
    // Patches do not look for patches of their own, so no ".001.002" names are tried.
    if (isPatch) return false;
    // Later patches override earlier ones; a missing number does not end the scan.
    char suffix[8];
    for (int n : PatchCandidates(osPath)) {
        // 7 becomes ".007"; n is at most 999, so the suffix fits.
        std::snprintf(suffix, sizeof suffix, ".%03d", n);
        const std::string patchPath = archivePath + suffix;
        if (Mount(patchPath, true)) continue;
        // The recursive Mount only inserts into the std::map, so the archive reference stays
        // valid; mounting in ascending order lets higher numbers overwrite lower ones.
        for (const auto& [name, header] : archives[patchPath].entries) {
            archive.entries.insert_or_assign(name, header);
        }
    }
    return false;
}

std::shared_ptr<CFile> CCorvanePackFile::Clone(bool withState) const {
    auto copy = std::make_shared<CCorvanePackFile>();
    if (withState) copy->CopyStateFrom(*this);
    return copy;
}

std::shared_ptr<CFile> CFileFactory::Create() const {
    return std::make_shared<CFile>();
}

std::shared_ptr<CFile> CCorvanePackFileFactory::Create() const {
    return std::make_shared<CCorvanePackFile>();
}

// --- Storage settings ------------------------------------------------------------------------

namespace storage {

void SetDataFolder(const std::string& osPath) {
    // Setting the same folder again keeps the caches.
    if (Storage().dataFolder == osPath) return;
    Storage().dataFolder = osPath;
    // Resolves to storage::Reset, since this call is inside that namespace.
    Reset();
}

const std::string& DataFolder() {
    return Storage().dataFolder;
}

void SetSaveFolder(const std::string& osPath) {
    // Unlike the data folder, changing this does not reset the caches.
    Storage().saveFolder = osPath;
}

void SetPrimaryPackPath(const std::string& archivePath) {
    Storage().primaryPackPath = archivePath;
}

const std::string& PrimaryPackPath() {
    return Storage().primaryPackPath;
}

void SetCharset(int charset) {
    Storage().charset = charset;
}

int Charset() {
    return Storage().charset;
}

void Reset() {
    Storage().archives.clear();
    Storage().missing.clear();
    // Also drops the folder listings held through ForgetFolderListings.
    ForgetFolderListings();
}

void SetMessageSink(std::function<void(const std::string& line)> sink) {
    Storage().messageSink = std::move(sink);
}

}  // namespace storage

// --- CFileName -------------------------------------------------------------------------------

namespace {

// Position of the last separator at a character boundary, npos when there is none.
std::size_t LastSeparator(const std::string& path, char separator) {
    std::vector<std::size_t> positions;
    // FindSeparators skips a 0x5C that is the second byte of a double-byte character, so it is not
    // taken as a separator.
    FindSeparators(path, separator, Storage().charset, positions);
    return positions.empty() ? std::string::npos : positions.back();
}

}  // namespace

std::string CFileName::Directory() const {
    const std::size_t last = LastSeparator(m_path, m_separator);
    // "bg\\sky.png" gives "bg"; a name without a separator gives "".
    return last == std::string::npos ? std::string() : m_path.substr(0, last);
}

std::string CFileName::DirectoryWithSeparator() const {
    const std::size_t last = LastSeparator(m_path, m_separator);
    return last == std::string::npos ? std::string() : m_path.substr(0, last + 1);
}

std::string CFileName::BaseNameWithoutExtension() const {
    const std::size_t last = LastSeparator(m_path, m_separator);
    const std::size_t start = last == std::string::npos ? 0 : last + 1;
    // '.' is never a trailing byte in the supported character sets, so a byte search is safe.
    const std::size_t dot = m_path.rfind('.');
    // "bg\\sky.v2.png" gives "sky.v2"; in "a.b\\c" the dot lies before start, so the whole base
    // name "c" is kept.
    const std::size_t end = dot == std::string::npos || dot < start ? m_path.size() : dot;
    return m_path.substr(start, end - start);
}

std::string CFileName::PathWithoutExtension() const {
    // "bg\\sky.png" gives "bg\\sky", and "sky.png" gives "sky".
    return DirectoryWithSeparator() + BaseNameWithoutExtension();
}

}  // namespace corvane
