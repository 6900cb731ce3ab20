// The decoders' links to the storage layer, kept apart so that code decoding from memory does
// not pull in file access.
#include <new>

#include "graphics/ImageLoaders.h"
#include "storage/File.h"

namespace corvane {

// Reads from the current position to the end of the file; true means failure, returned for a
// negative size or position, a position past the end, a failed allocation or a short read.
bool ReadRestOfFile(CFile& file, std::vector<std::uint8_t>& bytes) {
    const std::int64_t size = file.Size();
    const std::int64_t position = file.Tell();
    if (size < 0 || position < 0 || position > size) return true;
    try {
        bytes.resize(static_cast<std::size_t>(size - position));
    } catch (const std::bad_alloc&) {
        return true;
    }
    return file.Read(bytes.data(), bytes.size()) != bytes.size();
}

bool IImageLoader::LoadFile(ISurface& surface, CFile& file) {
    std::vector<std::uint8_t> bytes;
    // The short-circuit decodes only after the whole rest of the file was read.
    return ReadRestOfFile(file, bytes) || LoadMemory(surface, bytes.data(), bytes.size());
}

CImageLoaders::CImageLoaders(std::shared_ptr<CFileFactory> files)
    : m_readFile([files](const std::string& name, std::vector<std::uint8_t>& bytes) {
          std::shared_ptr<CFile> file = files ? files->Create() : nullptr;
          if (!file || file->Open(name)) return true;
          return ReadRestOfFile(*file, bytes);
      }) {}

std::shared_ptr<CImageLoaders> CImageLoaders::CreateStandard(std::shared_ptr<CFileFactory> files) {
    auto loaders = std::make_shared<CImageLoaders>(std::move(files));
    loaders->AddStandardLoaders();
    return loaders;
}

}  // namespace corvane
