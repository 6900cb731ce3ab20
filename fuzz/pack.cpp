// Pack archives of every version with a patch laid over them: the input is the archive, then,
// after the separator line "\n--patch--\n", its patch root.pfs.000. The index of each is read
// from memory, then both are mounted as the engine mounts a primary pack, and every entry is
// opened by name and read to its end, in both character sets of names. No entry may reach
// outside its archive, and an entry reads exactly as many bytes as its size.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "encoding/Charset.h"
#include "storage/OsFiles.h"
#include "storage/PackArchive.h"
#include "support/FuzzSupport.h"

using namespace corvane;

namespace {

constexpr std::string_view PATCH_SEPARATOR = "\n--patch--\n";

class CMemoryOsFile : public IOsReadFile {
public:
    explicit CMemoryOsFile(std::string_view bytes) : m_bytes(bytes) {}
    std::size_t ReadAt(std::int64_t position, void* buffer, std::size_t count) override {
        if (position < 0 || static_cast<std::size_t>(position) >= m_bytes.size()) return 0;
        count = std::min(count, m_bytes.size() - static_cast<std::size_t>(position));
        if (count == 0) return 0;
        std::memcpy(buffer, m_bytes.data() + position, count);
        return count;
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(m_bytes.size()); }

private:
    std::string_view m_bytes;
};

void ReadIndex(std::string_view archive) {
    CMemoryOsFile file(archive);
    CPackIndex entries;
    ReadPackIndex(file, "root.pfs", entries);
    for (const auto& [name, header] : entries) {
        if (name.empty() || header.offset < 0 || header.size < 0 ||
            static_cast<std::size_t>(header.offset) + static_cast<std::size_t>(header.size) >
                archive.size())
            std::abort();
    }
}

void ReadEveryEntry(int charset) {
    storage::SetCharset(charset);
    storage::SetPrimaryPackPath("root.pfs");
    std::vector<std::string> names;
    if (CPackFile::ListEntries("root.pfs", names)) return;
    std::vector<std::uint8_t> bytes;
    for (const std::string& name : names) {
        CCorvanePackFile file;
        // Names that would leave the data folder are refused by design.
        if (file.Open(name)) continue;
        if (file.ReadAll(bytes) || static_cast<std::int64_t>(bytes.size()) != file.Size())
            std::abort();
        file.Seek(-1, 2);
        file.Seek(file.Size() + 1, 0);
        char last = 0;
        file.Read(&last, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::CScratchFolder folder("pack");
    const std::string_view input = fuzz::AsText(data, size);
    const std::size_t cut = input.find(PATCH_SEPARATOR);
    const std::string_view archive = input.substr(0, cut);
    ReadIndex(archive);
    folder.Clear();
    folder.Write("root.pfs", archive);
    if (cut != std::string_view::npos) {
        const std::string_view patch = input.substr(cut + PATCH_SEPARATOR.size());
        ReadIndex(patch);
        folder.Write("root.pfs.000", patch);
    }
    storage::SetDataFolder(folder.Path().string());
    ReadEveryEntry(CHARSET_SJIS);
    storage::Reset();
    ReadEveryEntry(CHARSET_UTF8);
    storage::Reset();
    return 0;
}
