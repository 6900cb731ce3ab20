/*
 * Selects and sizes FreeType faces for two font engines and renders their glyphs; every method
 * reports failure as true. CFreeTypeFont reads a named font file through its file factory and
 * shares the bytes with other fonts of the same name through a process-wide table of weak
 * references. It replaces its face only once a new one opens and sizes, and a later selection of
 * the same name just resizes. CSystemFont asks a font catalogue for a match and reopens its face
 * only when the match changes. It also gives blank characters that render without a bitmap a cell.
 */
#include "text/FreeTypeFont.h"

#include <map>

#include "encoding/Encoding.h"
#include "storage/File.h"

namespace corvane {
namespace {

using CBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Face name to the bytes of its file, alive for as long as some font uses them.
std::map<std::string, std::weak_ptr<const std::vector<std::uint8_t>>>& SharedFiles() {
    // Function-local static, built on first use and shared by every CFreeTypeFont. Entries whose
    // bytes have been released stay as expired weak references until ForgetSharedFiles clears the
    // table.
    static std::map<std::string, std::weak_ptr<const std::vector<std::uint8_t>>> files;
    return files;
}

// Sizes the face and synthesises what it lacks; true on failure.
bool SizeFace(CFreeTypeFace& face, std::uint8_t size, bool bold, bool italic) {
    // SetCellSize reports failure as true. Synthesis is asked only for a style the face lacks, so
    // bold requested on a face that is already bold adds nothing.
    if (face.SetCellSize(size)) return true;
    face.SetSynthesis(bold && !face.IsBold(), italic && !face.IsItalic());
    return false;
}

}  // namespace

CFreeTypeFont::CFreeTypeFont(std::shared_ptr<CFileFactory> files) : m_files(std::move(files)) {}

void CFreeTypeFont::ForgetSharedFiles() {
    SharedFiles().clear();
}

bool CFreeTypeFont::Select(const std::string& face, int, std::uint8_t size, bool bold, bool italic,
                           bool monochrome) {
    // Monochrome requests and an empty name fail before any file is touched. The unnamed int
    // argument is not read.
    if (monochrome || face.empty()) return true;
    if (face == m_faceName && m_face != nullptr) return Apply(size, bold, italic);
    // operator[] adds an empty entry for a name not yet seen. lock yields null when no font still
    // holds the bytes, and then the file is read again.
    CBytes bytes = SharedFiles()[face].lock();
    if (bytes == nullptr) {
        std::shared_ptr<CFile> file = m_files->Create();
        auto read = std::make_shared<std::vector<std::uint8_t>>();
        if (file->Open(face) || file->ReadAll(*read)) return true;
        bytes = std::move(read);
    }
    return SelectBytes(face, std::move(bytes), size, bold, italic);
}

bool CFreeTypeFont::SelectBytes(const std::string& face, CBytes bytes, std::uint8_t size, bool bold,
                                bool italic) {
    // Only a face FreeType accepts replaces the current one.
    auto loaded = std::make_unique<CFreeTypeFace>();
    // The new face is opened and sized before anything is recorded, so a failure leaves the table,
    // the name and the current face as they were.
    if (loaded->OpenMemory(bytes, 0) || SizeFace(*loaded, size, bold, italic)) return true;
    SharedFiles()[face] = bytes;
    m_faceName = face;
    m_face = std::move(loaded);
    // Apply sizes the face a second time, then takes the size and the strikeout and underline
    // metrics.
    return Apply(size, bold, italic);
}

bool CFreeTypeFont::Apply(std::uint8_t size, bool bold, bool italic) {
    if (SizeFace(*m_face, size, bold, italic)) return true;
    m_size = size;
    SetBands(m_face->StrikeoutSize(), m_face->StrikeoutPosition(), m_face->UnderlineSize(),
             m_face->UnderlinePosition());
    return false;
}

bool CFreeTypeFont::GetGlyph(std::uint32_t code, CGlyph& glyph) {
    if (m_face == nullptr) return true;
    const std::uint32_t codePoint = CodeToUnicode(code, m_encoding);
    // A code that maps to code point 0 counts as a failure.
    return codePoint == 0 || m_face->Render(codePoint, false, glyph);
}

CSystemFont::CSystemFont(std::shared_ptr<IFontCatalogue> catalogue)
    : m_catalogue(std::move(catalogue)) {}

bool CSystemFont::Select(const std::string& face, int, std::uint8_t size, bool bold, bool italic,
                         bool monochrome) {
    if (m_catalogue == nullptr || size == 0) return true;
    // The family name goes to the catalogue in UTF-8. Encoding 2 passes it unchanged, 1 converts
    // it from EUC-JP, and any other value converts it from Shift JIS, with '?' for characters that
    // cannot convert.
    CFontRequest request;
    request.family =
        m_encoding == 2 ? face
                        : ConvertTextLossy(face, m_encoding == 1 ? ENCODING::EUCJP : ENCODING::SJIS,
                                           ENCODING::UTF8, "?");
    request.pixelSize = size;
    request.bold = bold;
    request.italic = italic;
    CFontMatch match;
    if (m_catalogue->Find(request, match)) return true;
    // The face is reopened only when none is open, or when the match names another file or another
    // face index within it.
    if (!m_face.IsOpen() || match.path != m_match.path || match.index != m_match.index) {
        if (m_face.OpenPath(match.path, match.index)) return true;
        m_match = match;
    }
    if (SizeFace(m_face, size, bold, italic)) return true;
    m_size = size;
    m_monochrome = monochrome;
    SetBands(m_face.StrikeoutSize(), m_face.StrikeoutPosition(), m_face.UnderlineSize(),
             m_face.UnderlinePosition());
    return false;
}

bool CSystemFont::GetGlyph(std::uint32_t code, CGlyph& glyph) {
    if (!m_face.IsOpen()) return true;
    const std::uint32_t codePoint = CodeToUnicode(code, m_encoding);
    if (codePoint == 0 || m_face.Render(codePoint, m_monochrome, glyph)) return true;
    // A glyph with a bitmap fails only on an empty cell.
    if (glyph.bitmap != nullptr) return glyph.cellWidth < 1 || glyph.cellHeight < 1;
    if (IsBlankCode(code, m_encoding)) {
        // A blank without ink gets the face's average width for code 0x20 and twice that for any
        // other blank. For example, an average of 7 gives 7 or 14, with the selected size as the
        // height.
        glyph.cellWidth = code == 0x20 ? m_face.AverageWidth() : 2 * m_face.AverageWidth();
        glyph.cellHeight = m_size;
    }
    return glyph.cellWidth < 1;
}

}  // namespace corvane
