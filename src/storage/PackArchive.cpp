/*
 * Reads and writes pack archives in four layouts identified by a three-byte magic. pf0 keeps a
 * fixed-width table of name, offset and size; pf1 to pf3 keep a serialized index block, which pf3
 * also XORs with PackKey. Reading runs ReadPackIndex, then ReadEntries, then FindBase (an archive
 * may be appended to an executable), then ReadPf0 or ReadIndexBlock; every entry passes AddEntry's
 * bounds check, and the list is then sorted and deduplicated. CPackWriter collects entries from
 * memory or from ranges of other files. Its Write validates them, sizes the index and assigns
 * offsets, then writes the optional executable copy, the head, the index, the data and the trailer
 * in that order before committing.
 */
#include "storage/PackArchive.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "save/Serializer.h"
#include "storage/OsFiles.h"

namespace corvane {
namespace {

// Offsets and sizes are 32-bit signed in memory, so no archive byte may lie beyond this.
constexpr std::int64_t MAX_ARCHIVE_END = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t MAGIC_SIZE = 3;
// Magic, then a u32 (pf0 entry count or pf1-pf3 index size).
constexpr std::size_t HEAD_SIZE = MAGIC_SIZE + 4;
// A pf0 entry is the fixed name field followed by two little-endian u32 values: offset, then size.
constexpr std::size_t PF0_ENTRY_SIZE = PF0_NAME_FIELD + 8;
// The executable-header field that holds an embedded archive's base position.
constexpr std::size_t EXE_BASE_FIELD = 28;
constexpr std::size_t COPY_CHUNK = 1 << 20;
// What is read of an index block to see its entry count before the whole block is read.
constexpr std::size_t INDEX_PEEK = 4096;

struct CMagic {
    char text[MAGIC_SIZE + 1];
    PACK_VERSION version;
};
// Order matters: Write picks the magic with MAGICS[int(m_version)], so each entry must sit at the
// position given by its PACK_VERSION value.
constexpr CMagic MAGICS[] = {
    {"pf0", PACK_VERSION::PF0},
    {"pf1", PACK_VERSION::PF1},
    {"pf2", PACK_VERSION::PF2},
    {"pf3", PACK_VERSION::PF3},
};

// pf1 entries: name, then offset and size.
using CPf1Entries = std::vector<std::pair<std::string, std::pair<std::int32_t, std::int32_t>>>;
// pf2 and pf3 entries: name, then a nested header record.
using CPf2Entries = std::vector<std::pair<std::string, CPackFile::CHeader>>;

// Little-endian: the bytes 01 02 00 00 give 0x0201, which is 513.
std::uint32_t GetU32(const std::uint8_t* in) {
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Any other character counts as 0.
    return 0;
}

bool ReadU32At(IOsReadFile& file, std::int64_t position, std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (file.ReadAt(position, bytes, 4) != 4) return true;
    value = GetU32(bytes);
    return false;
}

// Only the four-byte ELF signature is tested; such a file has no base field, so FindBase takes the
// base from its last four bytes.
bool IsExecutableWithTrailer(const std::uint8_t* head, std::size_t length) {
    return length >= 4 && std::memcmp(head,
                                      "\x7f"
                                      "ELF",
                                      4) == 0;
}

// Where the archive starts: inside an executable, at the base the executable names (the header
// field at offset 28, else the last four bytes); elsewhere at 0.
bool FindBase(IOsReadFile& file, std::int64_t fileSize, std::int64_t& base) {
    std::uint8_t head[EXE_BASE_FIELD + 4];
    const std::size_t length = file.ReadAt(0, head, sizeof head);
    base = 0;
    std::uint32_t field = 0;
    if (length >= 2 && head[0] == 'M' && head[1] == 'Z') {
        // A file starting with MZ must supply the whole 32-byte head, because the field at offset
        // 28 is read from it.
        if (length < sizeof head) return true;
        field = GetU32(head + EXE_BASE_FIELD);
    } else if (!IsExecutableWithTrailer(head, length)) {
        return false;
    }
    // A zero field, which every ELF file has, falls back to the trailing u32 that Write appends; a
    // file too short for it, or a short read, fails.
    if (field == 0 && (fileSize < 4 || ReadU32At(file, fileSize - 4, field))) return true;
    base = field;
    // Fails when the base leaves no room for the seven-byte head: in a 1000-byte file a base of
    // 993 passes and 994 fails.
    return base + static_cast<std::int64_t>(HEAD_SIZE) > fileSize;
}

// Enters an entry whose bytes lie inside the file; others are dropped.
void AddEntry(CPackIndex& entries, std::string name, const std::string& archivePath,
              std::int64_t offset, std::int64_t size, std::int64_t fileSize) {
    // The sums are 64-bit, so no check overflows, and passing both limits makes the casts to int32
    // below lossless. Negative values can only come from the signed fields of pf1 to pf3 indexes.
    if (name.empty() || offset < 0 || size < 0 || offset + size > fileSize ||
        offset + size > MAX_ARCHIVE_END) {
        return;
    }
    CPackFile::CHeader header;
    header.archivePath = archivePath;
    header.offset = static_cast<std::int32_t>(offset);
    header.size = static_cast<std::int32_t>(size);
    entries.emplace_back(std::move(name), std::move(header));
}

// Sorts by name and keeps the last of entries with the same name, as a later entry replaces an
// earlier one.
void SortAndDeduplicate(CPackIndex& entries) {
    const auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The stable sort keeps equal names in file order, so the last entry of each run is the one
    // read last.
    if (!std::is_sorted(entries.begin(), entries.end(), byName)) {
        std::stable_sort(entries.begin(), entries.end(), byName);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An entry followed by one of the same name is skipped: for a1, b2, a3 the sort gives a1,
        // a3, b2, and a3 and b2 remain.
        if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
        if (kept != i) entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
}

bool ReadPf0(IOsReadFile& file, std::int64_t base, std::int64_t fileSize, std::uint32_t count,
             const std::string& archivePath, CPackIndex& entries, CPackIndexProblem& problem) {
    // Checked before any allocation, since the table's size follows from the count.
    if (count > MAX_PACK_ENTRIES) {
        problem = {CPackIndexProblem::TOO_MANY_ENTRIES, count};
        return true;
    }
    const std::int64_t tableStart = base + static_cast<std::int64_t>(HEAD_SIZE);
    const std::int64_t wanted = std::int64_t(count) * std::int64_t(PF0_ENTRY_SIZE);
    // The table is clamped to the bytes left in the file, so a large count cannot force a large
    // read. tableStart never exceeds fileSize, because FindBase and ReadEntries both ensure room
    // for the head.
    const std::int64_t available = std::min(wanted, fileSize - tableStart);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(available));
    const std::size_t got = file.ReadAt(tableStart, table.data(), table.size());
    // Only complete entries are parsed; a trailing partial entry is ignored.
    const std::size_t whole = got / PF0_ENTRY_SIZE;
    for (std::size_t i = 0; i < whole; ++i) {
        const std::uint8_t* entry = table.data() + i * PF0_ENTRY_SIZE;
        const auto* text = reinterpret_cast<const char*>(entry);
        // The name runs to the first NUL, or fills the whole field.
        std::string name(text, strnlen(text, PF0_NAME_FIELD));
        // pf0 offsets are relative to the archive's base.
        AddEntry(entries, std::move(name), archivePath, base + GetU32(entry + PF0_NAME_FIELD),
                 GetU32(entry + PF0_NAME_FIELD + 4), fileSize);
    }
    // A table shorter than its count marks the index DAMAGED, but the entries already added stay
    // and ReadPackIndex still returns them.
    if (std::int64_t(whole) < std::int64_t(count)) problem.kind = CPackIndexProblem::DAMAGED;
    return std::int64_t(whole) < std::int64_t(count);
}

// Reads `size` bytes of the index block from `start`, unscrambled, into `reader` and returns the
// entry count the block begins with; a block cut short reads a count of 0. True when the file
// gives fewer bytes.
bool OpenIndexBlock(IOsReadFile& file, std::int64_t start, std::size_t size, PACK_VERSION version,
                    CSerializer& reader, std::uint32_t& count) {
    std::vector<std::uint8_t> block(size);
    if (file.ReadAt(start, block.data(), block.size()) != block.size()) return true;
    // The XOR is its own inverse, so the function that scrambled the block for writing unscrambles
    // it here.
    if (version == PACK_VERSION::PF3) ScramblePackIndex(block.data(), block.size());
    reader.Open(std::move(block));
    count = 0;
    reader.Read(0, count);
    return false;
}

bool ReadIndexBlock(IOsReadFile& file, std::int64_t base, std::int64_t fileSize,
                    std::uint32_t indexSize, PACK_VERSION version, const std::string& archivePath,
                    CPackIndex& entries, CPackIndexProblem& problem) {
    const std::int64_t blockStart = base + static_cast<std::int64_t>(HEAD_SIZE);
    // Checked against the file before the byte limit, so an index that runs past the file's end is
    // DAMAGED even when it is also too large.
    if (std::int64_t(indexSize) > fileSize - blockStart) {
        problem.kind = CPackIndexProblem::DAMAGED;
        return true;
    }
    if (indexSize > MAX_PACK_INDEX_BYTES) {
        problem = {CPackIndexProblem::INDEX_TOO_LARGE, indexSize};
        return true;
    }
    // The count comes first: a few bytes of the block show an index of too many entries, which
    // is refused before the whole block is read.
    CSerializer reader;
    std::uint32_t count = 0;
    const std::size_t whole = indexSize;
    // For an index of INDEX_PEEK bytes or fewer, both passes read the same block. The second pass
    // leaves reader holding the whole block for the loop below.
    for (const std::size_t size : {std::min(whole, INDEX_PEEK), whole}) {
        if (OpenIndexBlock(file, blockStart, size, version, reader, count)) {
            problem.kind = CPackIndexProblem::DAMAGED;
            return true;
        }
        if (count > MAX_PACK_ENTRIES) {
            problem = {CPackIndexProblem::TOO_MANY_ENTRIES, count};
            return true;
        }
    }
    // The smallest entry: an empty name and two integers (pf1), or an empty name and a header
    // record of 16 bytes behind its length (pf2, pf3). No count can promise more entries than
    // the block has room for.
    const std::size_t smallestEntry = version == PACK_VERSION::PF1 ? 12 : 24;
    const std::size_t room = indexSize / smallestEntry;
    // A count larger than the block can hold is cut to what fits, which also bounds the reserve: a
    // 120-byte pf1 block allows at most 10 entries, whatever the count says.
    count = static_cast<std::uint32_t>(std::min<std::size_t>(count, room));
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name;
        CPackFile::CHeader header;
        reader.Read(0, name);
        if (version == PACK_VERSION::PF1) {
            reader.Read(0, header.offset);
            reader.Read(0, header.size);
        } else {
            reader.Read(0, header);
        }
        // Entries cut off by the end of the block read with empty names and are dropped.
        AddEntry(entries, std::move(name), archivePath, header.offset, header.size, fileSize);
    }
    // Entries that were cut off or out of bounds are dropped without a problem, so a successful
    // read can hold fewer entries than the count.
    return false;
}

// --- Writing ---------------------------------------------------------------------------------

std::vector<std::uint8_t> BuildIndexBlock(PACK_VERSION version,
                                          const std::vector<std::string>& names,
                                          const std::vector<std::int64_t>& offsets,
                                          const std::vector<std::int64_t>& sizes) {
    CSerializer writer;
    if (version == PACK_VERSION::PF1) {
        CPf1Entries list;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Offsets and sizes are narrowed to int32; the call that writes real offsets comes
            // only after Write has bounded the archive's end by MAX_ARCHIVE_END.
            list.push_back({names[i], {std::int32_t(offsets[i]), std::int32_t(sizes[i])}});
        }
        writer.Write(0, list);
    } else {
        CPf2Entries list(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            list[i].first = names[i];
            list[i].second.offset = std::int32_t(offsets[i]);
            list[i].second.size = std::int32_t(sizes[i]);
        }
        writer.Write(0, list);
    }
    std::vector<std::uint8_t> block = writer.Finish();
    if (version == PACK_VERSION::PF3) ScramblePackIndex(block.data(), block.size());
    return block;
}

std::vector<std::uint8_t> BuildPf0Table(const std::vector<std::string>& names,
                                        const std::vector<std::int64_t>& offsets,
                                        const std::vector<std::int64_t>& sizes) {
    std::vector<std::uint8_t> table;
    table.reserve(names.size() * PF0_ENTRY_SIZE);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Zero-initialized so the name is NUL-padded; Write refuses names of PF0_NAME_FIELD bytes
        // or more, so at least one NUL remains and memcpy stays inside the field.
        std::uint8_t field[PF0_NAME_FIELD] = {};
        std::memcpy(field, names[i].data(), names[i].size());
        table.insert(table.end(), field, field + PF0_NAME_FIELD);
        PutU32(table, std::uint32_t(offsets[i]));
        PutU32(table, std::uint32_t(sizes[i]));
    }
    return table;
}

// Copies `size` bytes at `offset` of `source` into `out`, reporting progress per chunk.
bool CopyBytes(IOsReadFile& source, std::int64_t offset, std::int64_t size, IOsWriteFile& out,
               const std::function<void(std::int64_t)>& advance) {
    // The buffer is the smaller of the copy and one chunk, so a small copy never allocates 1 MiB;
    // a size of 0 copies nothing and succeeds.
    std::vector<std::uint8_t> chunk(
        static_cast<std::size_t>(std::min<std::int64_t>(size, COPY_CHUNK)));
    while (size > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size, COPY_CHUNK));
        // A short read is a failure, so a source shorter than offset plus size fails the copy. A
        // copy of 2.5 MiB runs in chunks of 1, 1 and 0.5 MiB, with three calls to advance.
        if (source.ReadAt(offset, chunk.data(), want) != want || out.Write(chunk.data(), want)) {
            return true;
        }
        offset += std::int64_t(want);
        size -= std::int64_t(want);
        advance(std::int64_t(want));
    }
    return false;
}

bool ReadEntries(IOsReadFile& file, const std::string& archivePath, CPackIndex& entries,
                 PACK_VERSION* version, CPackIndexProblem& problem) {
    // DAMAGED until the magic matches, so every early return before that reports damage.
    problem.kind = CPackIndexProblem::DAMAGED;
    const std::int64_t fileSize = file.Size();
    std::int64_t base = 0;
    // A file shorter than the head, or one whose base cannot be used, fails; Size's -1 on error
    // also fails here.
    if (fileSize < std::int64_t(HEAD_SIZE) || FindBase(file, fileSize, base)) return true;
    std::uint8_t head[HEAD_SIZE];
    if (file.ReadAt(base, head, HEAD_SIZE) != HEAD_SIZE) return true;
    const CMagic* magic = std::find_if(std::begin(MAGICS), std::end(MAGICS), [&](const CMagic& m) {
        return std::memcmp(head, m.text, MAGIC_SIZE) == 0;
    });
    if (magic == std::end(MAGICS)) return true;
    problem.kind = CPackIndexProblem::NONE;
    // The version is reported as soon as the magic is known, even when the index then fails.
    if (version) *version = magic->version;
    // For pf0 this is the entry count; for pf1 to pf3 it is the index block's size in bytes.
    const std::uint32_t value = GetU32(head + MAGIC_SIZE);
    if (magic->version == PACK_VERSION::PF0) {
        return ReadPf0(file, base, fileSize, value, archivePath, entries, problem);
    }
    return ReadIndexBlock(file, base, fileSize, value, magic->version, archivePath, entries,
                          problem);
}

}  // namespace

const std::array<std::uint8_t, PACK_KEY_SIZE>& PackKey() {
    // Built once, on first use, from pairs of hexadecimal digits, high digit first.
    static const std::array<std::uint8_t, PACK_KEY_SIZE> key = [] {
        // The build checks that the setting is 40 hexadecimal digits.
        constexpr char hex[] = CORVANE_PACK_KEY;
        // sizeof counts the terminating NUL, hence the + 1.
        static_assert(sizeof hex == 2 * PACK_KEY_SIZE + 1, "CORVANE_PACK_KEY: 40 hex digits");
        std::array<std::uint8_t, PACK_KEY_SIZE> bytes{};
        for (std::size_t i = 0; i < PACK_KEY_SIZE; ++i) {
            bytes[i] =
                static_cast<std::uint8_t>(HexDigit(hex[2 * i]) << 4 | HexDigit(hex[2 * i + 1]));
        }
        return bytes;
    }();
    return key;
}

void ScramblePackIndex(std::uint8_t* block, std::size_t size) {
    const auto& key = PackKey();
    // The key repeats every PACK_KEY_SIZE bytes counted from the block's first byte, so a block
    // must be scrambled whole, starting at its first byte.
    for (std::size_t i = 0; i < size; ++i) block[i] ^= key[i % PACK_KEY_SIZE];
}

bool ReadPackIndex(IOsReadFile& file, const std::string& archivePath, CPackIndex& entries,
                   PACK_VERSION* version, CPackIndexProblem* problem) {
    // Cleared first, so entries hold only this archive's index.
    entries.clear();
    CPackIndexProblem found;
    const bool failed = ReadEntries(file, archivePath, entries, version, found);
    // Runs on failure too, so a partly read pf0 table comes back sorted and deduplicated along
    // with the true result.
    SortAndDeduplicate(entries);
    if (problem) *problem = found;
    return failed;
}

void CPackWriter::Add(std::string name, std::vector<std::uint8_t> data) {
    CEntry entry;
    entry.name = std::move(name);
    entry.size = static_cast<std::int64_t>(data.size());
    entry.data = std::move(data);
    m_entries.push_back(std::move(entry));
}

void CPackWriter::AddFromFile(std::string name, std::string osPath, std::int64_t offset,
                              std::int64_t size) {
    CEntry entry;
    entry.name = std::move(name);
    // Only the path is stored; the source is opened and its range is read during Write.
    entry.sourcePath = std::move(osPath);
    entry.offset = offset;
    entry.size = size;
    m_entries.push_back(std::move(entry));
}

bool CPackWriter::Write(const std::string& osPath, std::string& error,
                        const std::string& executablePath, const CProgress& progress) const {
    const auto failed = [&error](std::string why) {
        error = std::move(why);
        return true;
    };
    // Sorting pointers leaves m_entries in insertion order, since Write is const. The same sorted
    // order assigns offsets and writes the data, so the two agree.
    std::vector<const CEntry*> sorted;
    for (const CEntry& entry : m_entries) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(),
              [](const CEntry* a, const CEntry* b) { return a->name < b->name; });
    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    std::int64_t dataSize = 0;
    for (const CEntry* entry : sorted) {
        if (entry->name.empty()) return failed("an entry has an empty name");
        // After sorting, equal names are neighbours, so comparing each name with the previous one
        // finds every duplicate.
        if (!names.empty() && names.back() == entry->name) {
            return failed("two entries are named " + entry->name);
        }
        // A pf0 name must leave at least one byte of the field for the terminating NUL.
        if (m_version == PACK_VERSION::PF0 && entry->name.size() >= PF0_NAME_FIELD) {
            return failed("name too long for pf0 (" + std::to_string(entry->name.size()) +
                          " bytes, at most 259): " + entry->name);
        }
        names.push_back(entry->name);
        sizes.push_back(entry->size);
        // dataSize is the sum of all entry sizes; it serves both for the size bound and as the
        // progress total.
        dataSize += entry->size;
    }

    // The engine refuses larger archives, so none is made.
    if (names.size() > MAX_PACK_ENTRIES) {
        return failed(std::to_string(names.size()) + " entries; an archive holds at most " +
                      std::to_string(MAX_PACK_ENTRIES));
    }

    std::unique_ptr<IOsReadFile> executable;
    std::int64_t base = 0;
    if (!executablePath.empty()) {
        executable = OpenOsFile(executablePath);
        if (!executable) return failed("cannot read " + executablePath);
        // The archive goes right after the executable's bytes, so its base is the executable's
        // size.
        base = executable->Size();
        std::uint8_t head[EXE_BASE_FIELD + 4] = {};
        executable->ReadAt(0, head, sizeof head);
        // FindBase would take a nonzero field at offset 28 as the base and ignore the trailer
        // written below. A head shorter than 32 bytes stays zero-filled and passes.
        if (head[0] == 'M' && head[1] == 'Z' && GetU32(head + EXE_BASE_FIELD) != 0) {
            return failed(executablePath +
                          ": the executable header's field at offset 28 is in "
                          "use, so an appended archive could not be found");
        }
    }

    // Offsets do not change the size of the index, so it is sized once with zeros.
    std::vector<std::int64_t> offsets(names.size(), 0);
    const bool pf0 = m_version == PACK_VERSION::PF0;
    const std::int64_t indexSize =
        pf0 ? std::int64_t(names.size() * PF0_ENTRY_SIZE)
            : std::int64_t(BuildIndexBlock(m_version, names, offsets, sizes).size());
    if (indexSize > MAX_PACK_INDEX_BYTES) {
        return failed("the index would be " + std::to_string(indexSize) +
                      " bytes; an archive's index holds at most " +
                      std::to_string(MAX_PACK_INDEX_BYTES));
    }
    const std::int64_t dataStart = base + std::int64_t(HEAD_SIZE) + indexSize;
    // With an executable, the four-byte trailer holding the base is added to the end.
    const std::int64_t end = dataStart + dataSize + (executable ? 4 : 0);
    if (end > MAX_ARCHIVE_END) {
        return failed("the archive would be " + std::to_string(end) +
                      " bytes; the format holds at most 2 GiB (2147483647 bytes)");
    }
    // pf0 offsets count from the archive's base, pf1 to pf3 offsets from the file's start.
    std::int64_t at = pf0 ? dataStart - base : dataStart;
    for (std::size_t i = 0; i < names.size(); ++i) {
        offsets[i] = at;
        at += sizes[i];
    }
    // The index is rebuilt with the real offsets; its size equals the one measured above, so
    // dataStart still holds.
    const std::vector<std::uint8_t> index = pf0 ? BuildPf0Table(names, offsets, sizes)
                                                : BuildIndexBlock(m_version, names, offsets, sizes);

    // Any failure from here returns before Commit, and destroying out then removes the temporary
    // file, leaving any existing target untouched.
    std::unique_ptr<IOsWriteFile> out = CreateOsFile(osPath);
    if (!out) return failed("cannot create " + osPath);
    // The executable copy reports no progress.
    if (executable && CopyBytes(*executable, 0, base, *out, [](std::int64_t) {})) {
        return failed("cannot copy " + executablePath);
    }
    std::vector<std::uint8_t> head(MAGICS[int(m_version)].text,
                                   MAGICS[int(m_version)].text + MAGIC_SIZE);
    // This matches what ReadEntries expects after the magic: the entry count for pf0, and the
    // index size otherwise.
    PutU32(head, std::uint32_t(pf0 ? names.size() : index.size()));
    if (out->Write(head.data(), head.size()) || out->Write(index.data(), index.size())) {
        return failed("cannot write " + osPath);
    }
    std::int64_t done = 0;
    const auto advance = [&](std::int64_t count) {
        done += count;
        if (progress) progress(done, dataSize);
    };
    for (const CEntry* entry : sorted) {
        if (entry->sourcePath.empty()) {
            if (out->Write(entry->data.data(), entry->data.size())) {
                return failed("cannot write " + osPath);
            }
            // In-memory entries advance progress once each; file entries advance once per copied
            // chunk.
            advance(entry->size);
            continue;
        }
        std::unique_ptr<IOsReadFile> source = OpenOsFile(entry->sourcePath);
        if (!source || CopyBytes(*source, entry->offset, entry->size, *out, advance)) {
            return failed("cannot read " + entry->sourcePath + " (" + entry->name + ")");
        }
    }
    if (executable) {
        std::vector<std::uint8_t> trailer;
        // The base is written as the last four bytes, where FindBase looks when the executable
        // header gives none.
        PutU32(trailer, std::uint32_t(base));
        if (out->Write(trailer.data(), trailer.size())) return failed("cannot write " + osPath);
    }
    if (out->Commit()) return failed("cannot write " + osPath);
    return false;
}

}  // namespace corvane
