// Pre-rendered fonts: one `.rft` file per face and size holding an image file for every
// character. The file starts with a 4-byte magic ("rft0" to "rft3") and an index of (offset,
// size) pairs, little-endian, one per code of the version's code ranges; "rft3" keeps property
// text (an INI `FONT` section) as the entry of code 0. An index entry of size 0, or one that
// points outside the file, is no entry.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graphics/ImageLimits.h"
#include "graphics/ImageLoaders.h"
#include "graphics/Surface.h"
#include "storage/File.h"
#include "text/Font.h"

namespace corvane {

struct CCodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

// The code ranges of a magic ("rft0" ... "rft3" as 0 ... 3); `utf8` chooses the UTF-16 ranges of
// "rft3".
std::span<const CCodeRange> RenderedFontRanges(int magic, bool utf8);

// Lays out a whole `.rft` file with the entries given by code; codes left out get no entry.
// True on failure (a code outside the ranges, an unknown magic, data beyond 4 GiB).
bool BuildRenderedFont(int magic, bool utf8,
                       const std::map<std::uint32_t, std::vector<std::uint8_t>>& entries,
                       std::vector<std::uint8_t>& out);

// One entry of an `.rft` file, seen as a file of its own: reads, seeks, tell and size stay inside
// the entry.
class CRenderedFontFile : public CFile {
public:
    // Files are opened through `files` (the engine's search order).
    explicit CRenderedFontFile(std::shared_ptr<CFileFactory> files);
    std::shared_ptr<CFile> Clone(bool withState) const override;
    // Opens `name` (or `name` + ".rft") at the entry of `code`. True on failure: no such file, an
    // unknown magic, a code outside the ranges or without an entry.
    bool Open(const std::string& name, std::uint32_t code);
    // The entry of code 0.
    bool Open(const std::string& name) override { return Open(name, 0); }
    std::size_t Read(void* buffer, std::size_t count) override;
    int Seek(std::int64_t offset, int origin) override;
    std::int64_t Tell() override;
    std::int64_t Size() override;
    int Close() override;
    // 0, 1 or 3, and whether an "rft2" file says its glyphs are coloured.
    int GetVersion() const { return m_version; }
    bool IsColorFile() const { return m_color; }
    // Forgets what the run remembers about files by name: the character sets of "rft3" files
    // and the glyphs CRenderedFont rejected.
    static void ForgetFiles();

private:
    // Positions the view at the entry of `code`; true when it has none.
    bool SelectEntry(std::span<const CCodeRange> ranges, std::uint32_t code);

    std::shared_ptr<CFileFactory> m_files;
    std::shared_ptr<CFile> m_file;
    int m_version = 0;
    bool m_color = false;
    std::int64_t m_offset = 0;
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;  // inside the entry
};

// A glyph image that is in the file but could not be decoded, or was refused for its size
// (`refusal` not empty). It is rejected for the rest of the run: never decoded again.
struct CGlyphRejection {
    std::string fileName;
    std::uint32_t code = 0;
    CImageRefusal refusal;
};

class CRenderedFont : public CFont {
public:
    // Told once per rejected glyph, when it is first rejected.
    using CRejectionReporter = std::function<void(const CGlyphRejection&)>;

    // Glyph images are decoded by `loader`, whose limits become those of a glyph cell.
    CRenderedFont(std::shared_ptr<CFileFactory> files, std::shared_ptr<IImageLoader> loader,
                  CRejectionReporter rejected = {});
    // Opens face + "_" + size + ".rft"; fails for monochrome requests and missing files.
    bool Select(const std::string& face, int charset, std::uint8_t size, bool bold, bool italic,
                bool monochrome) override;
    // A code without an entry: spaces succeed without ink ((size + 1) / 2 wide, full-width ones
    // size wide), anything else fails. Glyph images give their own pixel format; one that does
    // not decode fails now and for the rest of the run.
    bool GetGlyph(std::uint32_t code, CGlyph& glyph) override;
    bool IsColor() const { return m_color; }

private:
    std::shared_ptr<CFileFactory> m_files;
    std::shared_ptr<IImageLoader> m_loader;
    CRejectionReporter m_rejected;
    std::string m_fileName;
    bool m_color = false;
    CSurface m_image;  // the last glyph decoded
};

}  // namespace corvane
