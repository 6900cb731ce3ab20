/*
 * Keeps an ordered list of decoders and tries them on a buffer, a file or a name, with false
 * meaning success and true failure. Each decode first receives the collection's limits, and when
 * it fails any size refusal it recorded is copied up, so a failed load can report why an image was
 * refused. Each public load starts by forgetting the previous refusal.
 */
#include "graphics/ImageLoaders.h"

#include <algorithm>

#include "graphics/Jpg.h"
#include "graphics/Png.h"
#include "graphics/PsdLoader.h"

namespace corvane {
namespace {

// The text after the last dot of the last path component; empty when there is none.
std::string ExtensionOf(const std::string& name) {
    const std::size_t slash = name.find_last_of("\\/");
    const std::size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a directory: "a.b/c" gives an empty extension,
    // "c.png" gives "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return name.substr(dot + 1);
}

bool HandlesExtension(const IImageLoader& loader, const std::string& extension) {
    std::vector<std::string> extensions;
    loader.GetExtensions(extensions);
    // The match is exact, so case must agree with what the loader lists.
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace

bool IImageLoader::Refuses(std::int64_t width, std::int64_t height, ISurface::PIXEL_BITS bits) {
    if (m_limits.Admits(width, height, bits)) return false;
    m_refusal = CImageRefusal{width, height, bits};
    return true;
}

void IImageLoader::TakeRefusal(const IImageLoader& decoder) {
    // A decoder that failed without refusing leaves an earlier decoder's refusal in place.
    if (!decoder.m_refusal.IsEmpty()) m_refusal = decoder.m_refusal;
}

void CImageLoaders::AddStandardLoaders() {
    AddLoader(std::make_shared<CPng>());
    AddLoader(std::make_shared<CJpg>());
    AddLoader(std::make_shared<CPsdLoader>());
}

bool CImageLoaders::AddLoader(std::shared_ptr<IImageLoader> loader) {
    if (!loader) return true;
    // The same loader added twice is kept once; the order of adding is the order of trying.
    if (std::find(m_loaders.begin(), m_loaders.end(), loader) == m_loaders.end()) {
        m_loaders.push_back(std::move(loader));
    }
    return false;
}

bool CImageLoaders::Decode(IImageLoader& decoder, ISurface& surface, const std::uint8_t* data,
                           std::size_t size) {
    decoder.SetLimits(GetLimits());
    if (!decoder.LoadMemory(surface, data, size)) return false;
    TakeRefusal(decoder);
    return true;
}

bool CImageLoaders::LoadMemory(ISurface& surface, const std::uint8_t* data, std::size_t size) {
    ForgetRefusal();
    for (const auto& loader : m_loaders) {
        // The first decoder that succeeds ends the search.
        if (!Decode(*loader, surface, data, size)) return false;
    }
    return true;
}

bool CImageLoaders::LoadNamedBytes(ISurface& surface, const std::string& name,
                                   const std::vector<std::uint8_t>& bytes) {
    ForgetRefusal();
    const std::string extension = ExtensionOf(name);
    // Decoders listing the name's extension go first; without an extension only the content pass
    // runs.
    if (!extension.empty()) {
        for (const auto& loader : m_loaders) {
            if (HandlesExtension(*loader, extension) &&
                !Decode(*loader, surface, bytes.data(), bytes.size())) {
                return false;
            }
        }
    }
    // The content pass runs the same decoders again, so it refuses what the first pass refused.
    return LoadMemory(surface, bytes.data(), bytes.size());
}

std::vector<std::string> CImageLoaders::Extensions() const {
    std::vector<std::string> all, extensions;
    for (const auto& loader : m_loaders) {
        loader->GetExtensions(extensions);
        all.insert(all.end(), extensions.begin(), extensions.end());
    }
    return all;
}

bool CImageLoaders::LoadByName(ISurface& surface, const std::string& name) {
    ForgetRefusal();
    std::vector<std::uint8_t> bytes;
    // The name as given is tried first; only when it cannot be read is each loader's extension
    // appended in turn, so "bg" becomes "bg.png", and each candidate goes to that loader alone.
    if (m_readFile && !m_readFile(name, bytes)) return LoadNamedBytes(surface, name, bytes);
    std::vector<std::string> extensions;
    for (const auto& loader : m_loaders) {
        loader->GetExtensions(extensions);
        for (const std::string& extension : extensions) {
            if (!m_readFile || m_readFile(name + "." + extension, bytes)) continue;
            if (!Decode(*loader, surface, bytes.data(), bytes.size())) return false;
        }
    }
    // Without a file reader, or when no candidate both reads and decodes, the load fails.
    return true;
}

}  // namespace corvane
