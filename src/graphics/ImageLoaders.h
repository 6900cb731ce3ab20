// Image decoders and the ordered set that finds an image file by name and decodes it. Decoders
// work on whole files in memory, so that each attempt starts from the first byte and no read
// can leave the data. Every load returns true on failure and reports nothing by itself; the
// caller writes the message. A failed load may leave the surface created and partly filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Surface.h"

namespace corvane {

class CFile;
class CFileFactory;

class IImageLoader {
public:
    virtual ~IImageLoader() = default;
    // Replaces the list's contents with the extensions this decoder handles, without the dot.
    virtual void GetExtensions(std::vector<std::string>& extensions) const = 0;
    // Decodes `size` bytes at `data`.
    virtual bool LoadMemory(ISurface& surface, const std::uint8_t* data, std::size_t size) = 0;
    // Decodes the file from its current position to its end.
    bool LoadFile(ISurface& surface, CFile& file);
};

// The rest of an open file, from its current position. Returns true on failure.
bool ReadRestOfFile(CFile& file, std::vector<std::uint8_t>& bytes);

// The decoders in a fixed order. A name is tried as given (by its extension first, then every
// decoder on its content); a name that does not open is tried with each decoder's extensions
// in decoder order, so "bg" finds bg.png before bg.jpg.
class CImageLoaders : public IImageLoader {
public:
    // Reads the whole file `name` into `bytes`; true when it cannot be opened or read.
    using CFileReader =
        std::function<bool(const std::string& name, std::vector<std::uint8_t>& bytes)>;

    // Files are opened by name through the factory (the engine's search order).
    explicit CImageLoaders(std::shared_ptr<CFileFactory> files);
    explicit CImageLoaders(CFileReader readFile) : m_readFile(std::move(readFile)) {}
    // The set the engine uses: PNG, JPEG, Photoshop, in that order.
    static std::shared_ptr<CImageLoaders> CreateStandard(std::shared_ptr<CFileFactory> files);
    void AddStandardLoaders();

    // The set itself names no extension: the list is left as it is.
    void GetExtensions(std::vector<std::string>&) const override {}
    // Each decoder in order; the first success wins.
    bool LoadMemory(ISurface& surface, const std::uint8_t* data, std::size_t size) override;
    // Appends the decoder unless it is already in the set. True only for an empty reference.
    virtual bool AddLoader(std::shared_ptr<IImageLoader> loader);
    virtual bool LoadByName(ISurface& surface, const std::string& name);
    // The file `name` already read: decoders for its extension, then every decoder.
    bool LoadNamedBytes(ISurface& surface, const std::string& name,
                        const std::vector<std::uint8_t>& bytes);

private:
    CFileReader m_readFile;
    std::vector<std::shared_ptr<IImageLoader>> m_loaders;
};

}  // namespace corvane
