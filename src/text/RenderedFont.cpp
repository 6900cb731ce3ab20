/*
 * Reads and writes `.rft` pre-rendered font files. BuildRenderedFont lays out a whole file in
 * memory. CRenderedFontFile opens a file through the file factory, identifies its magic and maps a
 * character code to an index slot across the version's ranges; from then on it acts as a file
 * bounded to that one entry. CRenderedFont opens a fresh view for each request, reads the property
 * text or a glyph image through it, decodes the image with its loader and hands out the pixels.
 * Two process-wide tables are shared by every instance until ForgetFiles clears them: the
 * character set of each "rft3" file name, and the rejected glyphs.
 */
#include "text/RenderedFont.h"

#include <array>
#include <limits>
#include <set>
#include <utility>

#include "shell/Ini.h"

namespace corvane {
namespace {

// Slot numbers run through the first range and then carry on into the next, so the order of the
// ranges fixes the index layout.
constexpr std::array<CCodeRange, 5> RANGES_0 = {
    {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8141, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}}};
constexpr std::array<CCodeRange, 5> RANGES_1 = {
    {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}}};
constexpr std::array<CCodeRange, 6> RANGES_3_SJIS = {
    {{0, 0}, {0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}}};
// Slot counts are 1 + 94 + 55168 + 8192 = 63455, so the index of a UTF-8 "rft3" file alone takes 4
// + 8 × 63455 = 507644 bytes.
constexpr std::array<CCodeRange, 4> RANGES_3_UTF8 = {
    {{0, 0}, {0x21, 0x7E}, {0x80, 0xD7FF}, {0xE000, 0xFFFF}}};

// Indexed by kind. Only the first 4 bytes of each are written or compared; the fifth is the
// terminator.
constexpr const char MAGICS[4][5] = {"rft0", "rft1", "rft2", "rft3"};
// "rft2" reports version 1 like "rft1" and shares its ranges; it differs only in the colour flag
// that Open sets for kind 2.
constexpr int VERSIONS[4] = {0, 1, 1, 3};

// Index slot of `code`, or -1 when no range holds it.
std::int64_t SlotOf(std::span<const CCodeRange> ranges, std::uint32_t code) {
    // Worked example with RANGES_1: code 0xA1 misses 0x21..0x7E, whose 94 codes are added to
    // `before`, and lands at slot 94 + 0 = 94. Its index pair sits at byte 4 + 8 × 94 = 756.
    std::int64_t before = 0;
    for (const CCodeRange& range : ranges) {
        if (code >= range.first && code <= range.last) return before + (code - range.first);
        before += range.last - range.first + 1;
    }
    return -1;
}

// Counts every code of every range, whether or not it has an entry, because the index has a pair
// for each one.
std::int64_t SlotCount(std::span<const CCodeRange> ranges) {
    std::int64_t count = 0;
    for (const CCodeRange& range : ranges) count += range.last - range.first + 1;
    return count;
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
    // p[3] is cast before the 24-bit shift because the bytes promote to int, and a byte of 0x80 or
    // more shifted into the sign bit would overflow int. The lower bytes shift at most 16 bits and
    // stay in range.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLe32(std::uint8_t* p, std::uint32_t value) {
    // Least significant byte first, the order ReadLe32 reads back.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Whether each "rft3" file, by name, holds UTF-16 codes; read once per name for the run.
std::map<std::string, bool>& KnownCharsets() {
    // Function-local static, created on first use and shared by every instance in the process.
    static std::map<std::string, bool> charsets;
    return charsets;
}

// The glyphs rejected in the run, by file name and code.
std::set<std::pair<std::string, std::uint32_t>>& RejectedGlyphs() {
    static std::set<std::pair<std::string, std::uint32_t>> rejected;
    return rejected;
}

// Property text longer than this is not property text.
constexpr std::int64_t MAX_PROPERTY_TEXT = 1 << 16;

}  // namespace

std::span<const CCodeRange> RenderedFontRanges(int magic, bool utf8) {
    switch (magic) {
        case 0:
            return RANGES_0;
        case 1:
        case 2:
            return RANGES_1;
        case 3:
            return utf8 ? std::span<const CCodeRange>(RANGES_3_UTF8) : RANGES_3_SJIS;
        default:
            return {};
    }
}

bool BuildRenderedFont(int magic, bool utf8,
                       const std::map<std::uint32_t, std::vector<std::uint8_t>>& entries,
                       std::vector<std::uint8_t>& out) {
    // True means failure throughout, as in the rest of this file.
    if (magic < 0 || magic > 3) return true;
    const std::span<const CCodeRange> ranges = RenderedFontRanges(magic, utf8);
    // The index size is fixed by the magic, not by how many entries are given; entry data begins
    // right after it.
    const std::int64_t indexEnd = 4 + 8 * SlotCount(ranges);
    std::int64_t total = indexEnd;
    // The first pass checks every code and sums the sizes before anything is written, so a failure
    // leaves `out` untouched.
    for (const auto& [code, bytes] : entries) {
        if (SlotOf(ranges, code) < 0) return true;
        total += static_cast<std::int64_t>(bytes.size());
    }
    // Offsets and sizes are stored in 32 bits, so the end of the last entry must fit in uint32.
    if (total > std::numeric_limits<std::uint32_t>::max()) return true;
    out.assign(static_cast<std::size_t>(indexEnd), 0);
    std::copy(MAGICS[magic], MAGICS[magic] + 4, out.begin());
    // Entries go in ascending code order, the map's order. Each pair records the current end of
    // `out` as its offset, and the bytes are appended exactly there. An empty vector gets a size-0
    // pair, which readers treat as no entry.
    for (const auto& [code, bytes] : entries) {
        const std::size_t slot = 4 + 8 * static_cast<std::size_t>(SlotOf(ranges, code));
        PutLe32(&out[slot], static_cast<std::uint32_t>(out.size()));
        PutLe32(&out[slot + 4], static_cast<std::uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return false;
}

CRenderedFontFile::CRenderedFontFile(std::shared_ptr<CFileFactory> files)
    : m_files(std::move(files)) {}

void CRenderedFontFile::ForgetFiles() {
    KnownCharsets().clear();
    RejectedGlyphs().clear();
}

std::shared_ptr<CFile> CRenderedFontFile::Clone(bool withState) const {
    // Without state, or when this view has nothing open, the copy shares only the factory and
    // starts closed. With state, the underlying file is cloned too, so the two views position
    // independently.
    auto copy = std::make_shared<CRenderedFontFile>(m_files);
    if (withState && m_file != nullptr) {
        copy->m_file = m_file->Clone(true);
        copy->m_name = m_name;
        copy->m_version = m_version;
        copy->m_color = m_color;
        copy->m_offset = m_offset;
        copy->m_size = m_size;
        copy->m_position = m_position;
    }
    return copy;
}

bool CRenderedFontFile::Open(const std::string& name, std::uint32_t code) {
    // Closing first means any failure below leaves the view closed instead of on its previous
    // entry.
    Close();
    std::shared_ptr<CFile> file = m_files->Create();
    // The name is tried as given, then with ".rft" appended, so "face_24.rft" is also tried as
    // "face_24.rft.rft". Open fails only when both attempts fail.
    if (file->Open(name) && file->Open(name + ".rft")) return true;
    char magic[4] = {};
    // The magic is read from byte 0, wherever the factory's file starts out positioned.
    if (file->Seek(0, 0) != 0 || file->Read(magic, 4) != 4) return true;
    int kind = 0;
    while (kind < 4 && std::string_view(magic, 4) != MAGICS[kind]) ++kind;
    // `kind` is the index of the matching magic; 4 means none matched.
    if (kind == 4) return true;
    // m_file must be set before SelectEntry and Read, which both go through it.
    m_file = std::move(file);
    m_version = VERSIONS[kind];
    m_color = kind == 2;
    bool utf8 = false;
    if (kind == 3) {
        // Cached by name, so each file's property text is parsed once per run. A file with no
        // readable property entry is cached as not UTF-8 as well.
        auto known = KnownCharsets().find(name);
        if (known == KnownCharsets().end()) {
            // Code 0 lies at slot 0 in both tables, so the property text is found before the
            // character set is known.
            bool charsetUtf8 = false;
            // SelectEntry leaves m_size at the entry's size. The text is read through this view,
            // which clamps the read to the entry, and is then trimmed to the bytes actually read.
            if (!SelectEntry(RenderedFontRanges(kind, false), 0) && m_size <= MAX_PROPERTY_TEXT) {
                std::string text(static_cast<std::size_t>(m_size), '\0');
                text.resize(Read(text.data(), text.size()));
                CIni ini;
                ini.Parse(text);
                charsetUtf8 = ini.GetString("FONT", "CHARSET") == "UTF-8";
            }
            known = KnownCharsets().emplace(name, charsetUtf8).first;
        }
        utf8 = known->second;
    }
    // Selects the requested code with the ranges of the file's character set. This also resets
    // m_position, so reading the property text above leaves no trace.
    if (SelectEntry(RenderedFontRanges(kind, utf8), code)) {
        Close();
        return true;
    }
    m_name = name;
    return false;
}

bool CRenderedFontFile::SelectEntry(std::span<const CCodeRange> ranges, std::uint32_t code) {
    const std::int64_t slot = SlotOf(ranges, code);
    // The code lies in no range.
    if (slot < 0) return true;
    std::uint8_t pair[8];
    // The pair for a slot sits at 4 + 8 × slot, just after the magic.
    if (m_file->Seek(4 + 8 * slot, 0) != 0 || m_file->Read(pair, 8) != 8) return true;
    const std::int64_t offset = ReadLe32(pair);
    const std::int64_t size = ReadLe32(pair + 4);
    const std::int64_t fileSize = m_file->Size();
    // An offset below 4 would overlap the magic. Both values come from 32-bit fields, so offset +
    // size cannot overflow int64. A negative fileSize means the underlying size is unknown, and
    // the entry is refused.
    if (size == 0 || offset < 4 || fileSize < 0 || offset + size > fileSize) return true;
    m_offset = offset;
    m_size = size;
    m_position = 0;
    return false;
}

std::size_t CRenderedFontFile::Read(void* buffer, std::size_t count) {
    if (m_file == nullptr || m_position >= m_size) return 0;
    const auto left = static_cast<std::size_t>(m_size - m_position);
    if (count > left) count = left;
    // The underlying file is re-seeked on every read, because Seek on this view moves only
    // m_position.
    if (m_file->Seek(m_offset + m_position, 0) != 0) return 0;
    const std::size_t read = m_file->Read(buffer, count);
    // Advances by the bytes actually read, so a short read leaves the position where the data
    // ended.
    m_position += static_cast<std::int64_t>(read);
    return read;
}

int CRenderedFontFile::Seek(std::int64_t offset, int origin) {
    if (m_file == nullptr) return -1;
    std::int64_t base;
    // Origins 0, 1 and 2 measure from the entry's start, the current position and the entry's end.
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = m_position;
            break;
        case 2:
            base = m_size;
            break;
        default:
            return -1;
    }
    // Positions stay within 0..m_size, with the end included. Testing base > m_size - offset
    // avoids forming base + offset. With m_size 10 and position 8, Seek(3, 1) fails because 8 > 7,
    // while Seek(2, 1) lands at 10.
    if ((offset > 0 && base > m_size - offset) || base + offset < 0) return -1;
    m_position = base + offset;
    return 0;
}

std::int64_t CRenderedFontFile::Tell() {
    return m_file == nullptr ? -1 : m_position;
}

std::int64_t CRenderedFontFile::Size() {
    return m_file == nullptr ? -1 : m_size;
}

int CRenderedFontFile::Close() {
    if (m_file == nullptr) return -1;
    // Afterwards Tell and Size give -1 and Read gives 0 until the next successful Open.
    m_file.reset();
    m_name.clear();
    m_offset = m_size = m_position = 0;
    return 0;
}

CRenderedFont::CRenderedFont(std::shared_ptr<CFileFactory> files,
                             std::shared_ptr<IImageLoader> loader, CRejectionReporter rejected)
    : m_files(std::move(files)), m_loader(std::move(loader)), m_rejected(std::move(rejected)) {
    constexpr std::int64_t side = MAX_GLYPH_CELL_SIDE;
    // Both limits derive from MAX_GLYPH_CELL_SIDE: the side itself, and side × side × 4, room for
    // a full square cell at four bytes a pixel.
    m_loader->SetLimits({side, side * side * 4});
}

bool CRenderedFont::Select(const std::string& face, int, std::uint8_t size, bool, bool,
                           bool monochrome) {
    if (monochrome) return true;
    // Face "face" at size 24 gives "face_24.rft".
    const std::string name = face + "_" + std::to_string(size) + ".rft";
    CRenderedFontFile file(m_files);
    // Only "rft3" files can succeed here. The other tables start at 0x21, so code 0 has no slot in
    // them and Open fails.
    bool withProperties = !file.Open(name, 0);
    // Without a property entry, opening 'A' tests that the file exists with a known magic. A file
    // that lacks an entry for 'A' is refused.
    if (!withProperties && file.Open(name, 'A')) return true;
    m_fileName = name;
    m_size = size;
    if (withProperties) {
        std::vector<std::uint8_t> text;
        ReadRestOfFile(file, text);
        CIni ini;
        ini.Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        // These are the keys that PropertyText writes when a font is made.
        SetBands(ini.GetInt("FONT", "STRIKEOUT_SIZE"), ini.GetInt("FONT", "STRIKEOUT_POSITION"),
                 ini.GetInt("FONT", "UNDERSCORE_SIZE"), ini.GetInt("FONT", "UNDERSCORE_POSITION"));
        m_color = ini.GetBool("FONT", "COLOR_32");
    } else {
        SetBands(0, 0, 0, 0);
        // Without property text, only an "rft2" file reports colour.
        m_color = file.IsColorFile();
    }
    return false;
}

bool CRenderedFont::GetGlyph(std::uint32_t code, CGlyph& glyph) {
    // Fails until a Select has succeeded.
    if (m_fileName.empty()) return true;
    // Starts from default values, so fields that the branches below leave unset carry no data from
    // an earlier glyph.
    glyph = CGlyph{};
    CRenderedFontFile file(m_files);
    // A fresh view is opened per glyph; a failed open means the code has no usable entry.
    if (file.Open(m_fileName, code)) {
        // Blank sizes: at size 24 a space is 12 wide, at 25 it is 13; other blank codes take the
        // full size.
        if (code == 0x20)
            glyph.cellWidth = (m_size + 1) / 2;
        else if (IsBlankCode(code, m_encoding))
            glyph.cellWidth = m_size;
        else
            return true;
        glyph.cellHeight = m_size;
        return false;
    }
    const auto key = std::make_pair(m_fileName, code);
    // Checked before reading, so a rejected glyph is never read or decoded again, and the reporter
    // is called at most once per file name and code until ForgetFiles.
    if (RejectedGlyphs().count(key)) return true;
    std::vector<std::uint8_t> bytes;
    // The || short-circuits, so a read failure skips decoding. Both failures count as a rejection.
    if (ReadRestOfFile(file, bytes) || m_loader->LoadMemory(m_image, bytes.data(), bytes.size())) {
        RejectedGlyphs().insert(key);
        if (m_rejected) m_rejected({m_fileName, code, m_loader->GetRefusal()});
        return true;
    }
    // The decoded format decides how the pixels are read, whatever the file's colour flag says,
    // so that no read can run past the image.
    const int bytesPerPixel = m_image.GetBytesPerPixel();
    if (m_image.GetWidth() < 1 || m_image.GetHeight() < 1 ||
        (bytesPerPixel != 1 && bytesPerPixel != 4))
        return true;
    // The bitmap points into m_image, so it holds this glyph's pixels only until the next decode
    // into m_image.
    glyph.bitmap = m_image.GetLine(0);
    // The cell is the whole image, because made files store each glyph's full cell with the ink
    // already at its offset.
    glyph.cellWidth = glyph.width = m_image.GetWidth();
    glyph.cellHeight = glyph.rows = m_image.GetHeight();
    glyph.bytesPerPixel = bytesPerPixel;
    glyph.pitch = m_image.GetPitch();
    return false;
}

}  // namespace corvane
