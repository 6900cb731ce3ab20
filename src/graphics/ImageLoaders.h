// Image decoders and the ordered set that finds an image file by name and decodes it. Decoders
// work on whole files in memory, so that each attempt starts from the first byte and no read
// can leave the data. Every load returns true on failure and reports nothing by itself; the
// caller writes the message. A failed load may leave the surface created and partly filled.
// Each decoder checks the image size its header gives against its limits before it allocates
// anything for the pixels, and remembers an image it refused so that the message can say why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/ImageLimits.h"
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

    // The limits of the loads that follow (those of ImageLimits.h until set).
    void SetLimits(const CImageLimits& limits) { m_limits = limits; }
    const CImageLimits& GetLimits() const { return m_limits; }
    // The image the last load refused for its size; empty when it was not refused.
    const CImageRefusal& GetRefusal() const { return m_refusal; }

protected:
    // For decoders, at the start of every load.
    void ForgetRefusal() { m_refusal = {}; }
    // For decoders, once the header is read: true, remembering the size, when an image of this
    // size and format passes the limits.
    bool Refuses(std::int64_t width, std::int64_t height, ISurface::PIXEL_BITS bits);
    // Takes over the refusal of a decoder this one ran.
    void TakeRefusal(const IImageLoader& decoder);

private:
    CImageLimits m_limits;
    CImageRefusal m_refusal;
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
    // Each decoder in order, each with the set's limits; the first success wins.
    bool LoadMemory(ISurface& surface, const std::uint8_t* data, std::size_t size) override;
    // Appends the decoder unless it is already in the set. True only for an empty reference.
    virtual bool AddLoader(std::shared_ptr<IImageLoader> loader);
    virtual bool LoadByName(ISurface& surface, const std::string& name);
    // The extensions LoadByName appends, in the order it tries them, for a name that does not
    // open as given.
    std::vector<std::string> Extensions() const;
    // The file `name` already read: decoders for its extension, then every decoder.
    bool LoadNamedBytes(ISurface& surface, const std::string& name,
                        const std::vector<std::uint8_t>& bytes);

private:
    // One decoder with the set's limits; keeps its refusal. True on failure.
    bool Decode(IImageLoader& decoder, ISurface& surface, const std::uint8_t* data,
                std::size_t size);

    CFileReader m_readFile;
    std::vector<std::shared_ptr<IImageLoader>> m_loaders;
};

}  // namespace corvane
