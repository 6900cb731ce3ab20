/*
 * Frames serialiser payloads with the eight-byte save header and moves whole files between memory
 * and the save folder. Each engine name is mapped through PathInFolder before the disk is touched,
 * and writes go through the replaceable writer factory.
 */
#include "save/SaveFile.h"

#include <algorithm>
#include <cstring>

#include "storage/OsPath.h"

namespace corvane {
namespace {

constexpr char SIGNATURE[3] = {'B', 'O', 'W'};

}  // namespace

std::vector<std::uint8_t> EncodeSaveFile(SAVE_KIND kind, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> file(SAVE_HEADER_SIZE + payload.size());
    std::memcpy(file.data(), SIGNATURE, sizeof SIGNATURE);
    file[3] = static_cast<std::uint8_t>(kind);
    // Little-endian: version 1000 (0x3E8) becomes the bytes E8 03 00 00 at offsets 4 to 7.
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(SAVE_VERSION >> (8 * i));
    std::copy(payload.begin(), payload.end(), file.begin() + SAVE_HEADER_SIZE);
    return file;
}

bool DecodeSaveFile(const std::vector<std::uint8_t>& file, SAVE_KIND& kind,
                    std::vector<std::uint8_t>& payload) {
    if (file.size() < SAVE_HEADER_SIZE || std::memcmp(file.data(), SIGNATURE, 3) != 0) return true;
    const char code = static_cast<char>(file[3]);
    if (code != SAVE_SLOT && code != SAVE_GLOBAL && code != SAVE_SYSTEM) return true;
    std::uint32_t version = 0;
    for (int i = 0; i < 4; ++i) version |= std::uint32_t{file[4 + i]} << (8 * i);
    if (version < SAVE_VERSION || version > SAVE_VERSION_LAST_READ) return true;
    // Kind and payload are assigned only on success, so a refused file leaves both outputs as the
    // caller had them.
    kind = static_cast<SAVE_KIND>(code);
    payload.assign(file.begin() + SAVE_HEADER_SIZE, file.end());
    return false;
}

CSaveFolder::CSaveFolder(std::string folder)
    : m_folder(std::move(folder)), m_writers(CreateOsFile) {}

bool CSaveFolder::OsPath(const std::string& name, int charset, std::string& osPath) const {
    return PathInFolder(m_folder, name, charset, osPath);
}

bool CSaveFolder::Write(const std::string& name, int charset,
                        const std::vector<std::uint8_t>& bytes) const {
    std::string osPath;
    if (OsPath(name, charset, osPath)) return true;
    const std::size_t slash = osPath.rfind('/');
    // A path whose only slash is the leading one has no folder to create.
    if (slash != std::string::npos && slash > 0 && MakeOsFolders(osPath.substr(0, slash))) {
        return true;
    }
    std::unique_ptr<IOsWriteFile> file = m_writers(osPath);
    // Short-circuit order matters: Commit runs only after a complete Write, so a failed or partial
    // write is never committed.
    return !file || file->Write(bytes.data(), bytes.size()) || file->Commit();
}

bool CSaveFolder::Read(const std::string& name, int charset,
                       std::vector<std::uint8_t>& bytes) const {
    std::string osPath;
    if (OsPath(name, charset, osPath)) return true;
    std::unique_ptr<IOsReadFile> file = OpenOsFile(osPath);
    if (!file) return true;
    const std::int64_t size = file->Size();
    // A negative size signals an error, and the 256 MiB cap refuses a huge file before resize
    // allocates for it.
    if (size < 0 || size > MAX_FILE_SIZE) return true;
    bytes.resize(static_cast<std::size_t>(size));
    return file->ReadAt(0, bytes.data(), bytes.size()) != bytes.size();
}

}  // namespace corvane
