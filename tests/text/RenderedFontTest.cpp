/*
 * Tests pre-rendered bitmap fonts, which are read from files named face_size.rft in a temporary
 * data folder. Each test builds such a file with BuildRenderedFont or MakeRenderedFont, writes it
 * to the folder, selects it through CRenderedFont and checks the glyphs and metrics that come
 * back. Engine calls return false on success, so ASSERT_FALSE guards each step that must work and
 * EXPECT_TRUE marks a failure the test expects. SetUp and TearDown point storage at the folder and
 * clear the font-file, shared-file and renderer caches on both sides, so no test sees files or
 * glyphs cached by another. Later tests cover damaged files, the per-entry file view, fonts made
 * from an installed FreeType face, and the order in which the renderer tries its engines.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/ImagePatches.h"
#include "common/TempFolder.h"
#include "graphics/ImageLoaders.h"
#include "graphics/Png.h"
#include "storage/File.h"
#include "text/FontRenderer.h"
#include "text/FreeTypeFont.h"
#include "text/RenderedFont.h"
#include "text/RenderedFontMaker.h"
#include "text/TextTestSupport.h"

namespace corvane {
namespace {

using Entries = std::map<std::uint32_t, std::vector<std::uint8_t>>;

// A PNG of width x height in the format, every byte `value`.
std::vector<std::uint8_t> Image(int width, int height, ISurface::PIXEL_BITS bits,
                                std::uint8_t value) {
    // Create and Encode both report failure as true, hence EXPECT_FALSE; each row is filled across
    // its whole pitch, padding included, so every byte of the surface holds `value` before
    // encoding.
    CSurface surface;
    EXPECT_FALSE(surface.Create(width, height, bits, 0));
    for (int y = 0; y < height; ++y) std::fill_n(surface.GetLine(y), surface.GetPitch(), value);
    std::vector<std::uint8_t> png;
    EXPECT_FALSE(CPng().Encode(surface, png, 1));
    return png;
}

// Returns the raw bytes with no terminator; the tests use it for property text and for entries
// that are deliberately not an image.
std::vector<std::uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

class RenderedFontTest : public ::testing::Test {
protected:
    // Storage is reset after the folder is set so that later opens look in it, and the three
    // caches are emptied so a face name reused by an earlier test cannot resolve to that test's
    // files.
    void SetUp() override {
        storage::SetDataFolder(m_folder.Path());
        storage::SetPrimaryPackPath("");
        storage::Reset();
        CRenderedFontFile::ForgetFiles();
        CFreeTypeFont::ForgetSharedFiles();
        CFontRenderer::ResetCaches();
    }
    // Runs before m_folder is destroyed, so no storage setting or cache still refers to the
    // deleted folder afterwards.
    void TearDown() override {
        storage::SetDataFolder("");
        storage::Reset();
        CRenderedFontFile::ForgetFiles();
        CFreeTypeFont::ForgetSharedFiles();
        CFontRenderer::ResetCaches();
    }

    void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        m_folder.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    // ASSERT_FALSE here returns only from this helper, so a failed build is reported but the test
    // carries on without the file; in these tests magic runs from 0 to 3 and code 0 carries the
    // property text.
    void PutFont(const std::string& name, int magic, bool utf8, const Entries& entries) {
        std::vector<std::uint8_t> bytes;
        ASSERT_FALSE(BuildRenderedFont(magic, utf8, entries, bytes));
        Put(name, bytes);
    }
    // Each call makes a fresh font over the fixture's file factory with the standard image
    // loaders; the tests pass 0 for two-byte codes and 2 for UTF-16 ones.
    std::unique_ptr<CRenderedFont> Font(int encoding = 0) {
        auto font =
            std::make_unique<CRenderedFont>(m_files, CImageLoaders::CreateStandard(m_files));
        font->SetEncoding(encoding);
        return font;
    }

    CTempFolder m_folder;
    std::shared_ptr<CFileFactory> m_files = std::make_shared<CCorvanePackFileFactory>();
};

TEST_F(RenderedFontTest, VersionZeroGlyphsAndBlanks) {
    PutFont("game_25.rft", 0, false,
            {{'A', Image(13, 25, ISurface::PIXEL_BITS_8, 200)},
             {0x82A0, Image(25, 25, ISurface::PIXEL_BITS_8, 90)}});
    auto font = Font();
    // The size picks the file, so 25 finds game_25.rft; the same select asking for monochrome
    // fails on this font.
    ASSERT_FALSE(font->Select("game", 128, 25, false, false, false));
    EXPECT_TRUE(font->Select("game", 128, 25, false, false, true));  // monochrome
    CFont::CGlyph glyph;
    ASSERT_FALSE(font->GetGlyph(0x82A0, glyph));
    EXPECT_EQ(glyph.cellWidth, 25);
    EXPECT_EQ(glyph.bytesPerPixel, 1);
    EXPECT_EQ(glyph.bitmap[0], 90);
    // 0x8140 lies outside the version 0 ranges: it advances by the size, a space by half of it.
    ASSERT_FALSE(font->GetGlyph(0x8140, glyph));
    EXPECT_EQ(glyph.cellWidth, 25);
    EXPECT_EQ(glyph.bitmap, nullptr);
    // The blank's height stays at the full size 25.
    ASSERT_FALSE(font->GetGlyph(0x20, glyph));
    EXPECT_EQ(glyph.cellWidth, 13);
    EXPECT_EQ(glyph.cellHeight, 25);
    EXPECT_TRUE(font->GetGlyph('B', glyph));      // in range, no entry
    EXPECT_TRUE(font->GetGlyph(0x10000, glyph));  // outside every range
    // Without the size's file, or without 'A' in a file without properties, there is no font.
    EXPECT_TRUE(font->Select("game", 128, 24, false, false, false));
    PutFont("noa_24.rft", 1, false, {{'B', Image(12, 24, ISurface::PIXEL_BITS_8, 1)}});
    EXPECT_TRUE(font->Select("noa", 128, 24, false, false, false));
}

// Decodes with the standard set and counts the decodes.
class CCountingDecoder : public IImageLoader {
public:
    void GetExtensions(std::vector<std::string>& extensions) const override { extensions = {}; }
    // Clears any refusal left from the previous call, passes this loader's limits to the standard
    // set so it refuses under the same limits the font gave, then copies the set's refusal back
    // where the font can read it; the set's failure flag is returned as is.
    bool LoadMemory(ISurface& surface, const std::uint8_t* data, std::size_t size) override {
        ForgetRefusal();
        ++decodes;
        m_set->SetLimits(GetLimits());
        const bool failed = m_set->LoadMemory(surface, data, size);
        TakeRefusal(*m_set);
        return failed;
    }
    // Counts every call, whether the decode succeeds or not.
    int decodes = 0;

private:
    // Made without a file factory; only decoding from memory is used.
    std::shared_ptr<CImageLoaders> m_set = CImageLoaders::CreateStandard(nullptr);
};

// A glyph image refused for its size, or not an image at all, is decoded and told of once and
// then stays rejected, however often the text asks for it; the other glyphs draw.
TEST_F(RenderedFontTest, RejectedGlyphsAreDecodedAndToldOnce) {
    // A valid 8 x 8 PNG whose header is rewritten to claim 5000 x 5000, a size the loader's limits
    // refuse.
    std::vector<std::uint8_t> bomb = Image(8, 8, ISurface::PIXEL_BITS_8, 9);
    test::SetPngSize(bomb, 5000, 5000);
    PutFont(
        "bomb_24.rft", 1, false,
        {{'A', bomb}, {'B', Text("no image")}, {'C', Image(12, 24, ISurface::PIXEL_BITS_8, 7)}});
    auto decoder = std::make_shared<CCountingDecoder>();
    std::vector<CGlyphRejection> told;
    // The third argument collects each rejection the font reports.
    CRenderedFont font(m_files, decoder, [&](const CGlyphRejection& r) { told.push_back(r); });
    ASSERT_FALSE(font.Select("bomb", 128, 24, false, false, false));
    CFont::CGlyph glyph;
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(font.GetGlyph('A', glyph));
        EXPECT_TRUE(font.GetGlyph('B', glyph));
        EXPECT_FALSE(font.GetGlyph('C', glyph));
    }
    // 12 decodes means one each for 'A' and 'B', which then stay rejected, plus ten for 'C', which
    // is decoded on every one of the ten requests.
    EXPECT_EQ(decoder->decodes, 12);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].code, std::uint32_t('A'));
    EXPECT_EQ(told[0].fileName, "bomb_24.rft");
    EXPECT_EQ(told[0].refusal.width, 5000);
    EXPECT_EQ(told[1].code, std::uint32_t('B'));
    // 'B' failed as a non-image rather than for its size, so its refusal carries nothing.
    EXPECT_TRUE(told[1].refusal.IsEmpty());
}

TEST_F(RenderedFontTest, VersionThreePropertiesAndUtf16Codes) {
    PutFont("uni_24.rft", 3, true,
            {{0, Text("[FONT]\r\nCHARSET=UTF-8\r\nSTRIKEOUT_SIZE=2\r\nSTRIKEOUT_POSITION=11\r\n"
                      "UNDERSCORE_SIZE=1\r\nUNDERSCORE_POSITION=21\r\nCOLOR_32=1\r\n")},
             {0x3042, Image(24, 24, ISurface::PIXEL_BITS_32, 0x40)}});
    // Encoding 2 makes the codes UTF-16 code points, matching the utf8 file.
    auto font = Font(2);
    ASSERT_FALSE(font->Select("uni", 128, 24, false, false, false));
    // COLOR_32=1 in the properties marks the font as colour.
    EXPECT_TRUE(font->IsColor());
    EXPECT_EQ(font->GetStrikeoutSize(), 2);
    EXPECT_EQ(font->GetStrikeoutPosition(), 11);
    EXPECT_EQ(font->GetUnderlineSize(), 1);
    EXPECT_EQ(font->GetUnderlinePosition(), 21);
    CFont::CGlyph glyph;
    ASSERT_FALSE(font->GetGlyph(0x3042, glyph));
    EXPECT_EQ(glyph.bytesPerPixel, 4);
    // 24 pixels at 4 bytes each.
    EXPECT_EQ(glyph.pitch, 96);
    // The ideographic space U+3000 has no entry yet advances by the full size.
    ASSERT_FALSE(font->GetGlyph(0x3000, glyph));
    EXPECT_EQ(glyph.cellWidth, 24);
}

// Bytes per pixel follow the decoded image and not the file's colour flag: the version 2 file
// reports colour but yields 1-byte glyphs, and the version 1 file yields 4-byte ones.
TEST_F(RenderedFontTest, GlyphImagesAreReadInTheirDecodedFormat) {
    // A colour file whose glyph is an 8-bit image, and a grey file whose glyph is 32-bit.
    PutFont("mixed_24.rft", 2, false, {{'A', Image(12, 24, ISurface::PIXEL_BITS_8, 77)}});
    PutFont("grey_24.rft", 1, false, {{'A', Image(12, 24, ISurface::PIXEL_BITS_32, 66)}});
    struct Case {
        const char* face;
        bool color;
        int bytesPerPixel;
    };
    for (const Case& c : {Case{"mixed", true, 1}, Case{"grey", false, 4}}) {
        auto font = Font();
        ASSERT_FALSE(font->Select(c.face, 128, 24, false, false, false)) << c.face;
        EXPECT_EQ(font->IsColor(), c.color) << c.face;
        CFont::CGlyph glyph;
        ASSERT_FALSE(font->GetGlyph('A', glyph)) << c.face;
        EXPECT_EQ(glyph.bytesPerPixel, c.bytesPerPixel) << c.face;
        EXPECT_EQ(glyph.pitch, 12 * c.bytesPerPixel) << c.face;
    }
}

TEST_F(RenderedFontTest, DamagedFilesAreTreatedAsMissing) {
    std::vector<std::uint8_t> good;
    ASSERT_FALSE(BuildRenderedFont(1, false,
                                   {{'A', Image(12, 24, ISurface::PIXEL_BITS_8, 1)},
                                    {'B', Image(12, 24, ISurface::PIXEL_BITS_8, 2)},
                                    {'C', Text("not an image")}},
                                   good));
    // Patches a copy of the file: after a 4-byte header the table holds an 8-byte slot per code
    // from 0x21, a little-endian offset and then a size; for 'B' (0x42) the slot starts at 4 + 8 *
    // 33 = 268.
    auto setEntry = [](std::vector<std::uint8_t> bytes, std::uint32_t code, std::uint32_t offset,
                       std::uint32_t size) {
        const std::size_t slot = 4 + 8 * (code - 0x21);
        for (int i = 0; i < 4; ++i) {
            bytes[slot + i] = static_cast<std::uint8_t>(offset >> (8 * i));
            bytes[slot + 4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        }
        return bytes;
    };
    std::vector<std::uint8_t> badMagic = good;
    // Changing byte 3 spoils the file's magic.
    badMagic[3] = '9';
    Put("magic_24.rft", badMagic);
    // The entry starts 4 bytes before the end but claims 100 bytes.
    Put("past_24.rft", setEntry(good, 'B', static_cast<std::uint32_t>(good.size()) - 4, 100));
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, so a check on the unwrapped sum is needed to
    // catch it.
    Put("wrap_24.rft", setEntry(good, 'B', 0xFFFFFFF0u, 0x20));
    // 200 bytes ends before 'B''s slot at 268, so the table is cut short.
    Put("short_24.rft", std::vector<std::uint8_t>(good.begin(), good.begin() + 200));

    auto font = Font();
    // Damage to the whole file makes Select fail, as if the file were missing.
    EXPECT_TRUE(font->Select("magic", 128, 24, false, false, false));
    EXPECT_TRUE(font->Select("short", 128, 24, false, false, false));
    // Damage to a single entry only loses that glyph; 'A' and the blank still work.
    for (const char* face : {"past", "wrap"}) {
        ASSERT_FALSE(font->Select(face, 128, 24, false, false, false)) << face;
        CFont::CGlyph glyph;
        EXPECT_TRUE(font->GetGlyph('B', glyph)) << face;
        EXPECT_TRUE(font->GetGlyph('C', glyph)) << face;  // undecodable image
        EXPECT_FALSE(font->GetGlyph(0x20, glyph)) << face;
        EXPECT_FALSE(font->GetGlyph('A', glyph)) << face;
    }
}

TEST_F(RenderedFontTest, EntryViewStaysInsideItsEntry) {
    PutFont("view.rft", 1, false, {{'A', Text("0123456789")}, {'B', Text("abc")}});
    CRenderedFontFile file(m_files);
    // The name is given without ".rft" and without a size, and 'A' picks the entry.
    ASSERT_FALSE(file.Open("view", 'A'));  // found with the extension added
    // Size, Read and Seek all act on the 10-byte entry, not on the whole file.
    EXPECT_EQ(file.Size(), 10);
    char buffer[16] = {};
    // Asking for 16 bytes stops at the entry's end.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    // Origins 0, 1 and 2 count from the start, the current position and the end; Seek returns 0 on
    // success and -1 on failure. Here 10 - 3 = 7.
    EXPECT_EQ(file.Seek(-3, 2), 0);
    EXPECT_EQ(file.Read(buffer, 16), 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    // 11 lies past the end, and 10 - 11 = -1 lies before the start.
    EXPECT_EQ(file.Seek(1, 2), -1);
    EXPECT_EQ(file.Seek(-11, 2), -1);
    EXPECT_EQ(file.Seek(4, 0), 0);
    // 4 + 2 = 6.
    EXPECT_EQ(file.Seek(2, 1), 0);
    EXPECT_EQ(file.Tell(), 6);
    // The clone keeps the position 6, so 4 bytes remain.
    auto copy = file.Clone(true);
    EXPECT_EQ(copy->Read(buffer, 16), 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // No 'Z' entry exists, so Open fails and Size then reports -1.
    EXPECT_TRUE(file.Open("view.rft", 'Z'));
    EXPECT_EQ(file.Size(), -1);
}

TEST_F(RenderedFontTest, MadeFontsReadBackWithTheEngineMetrics) {
    // The installed IPAGothic file is copied into the data folder and read into memory, so the
    // source face is selected from those bytes at size 24.
    const std::string ttf = m_folder.Path() + "/ipag.ttf";
    CFontMatch match;
    ASSERT_FALSE(PlatformFontCatalogue()->Find({"IPAGothic", 24, false, false}, match));
    std::filesystem::copy_file(match.path, ttf);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    auto file = m_files->Create();
    // The || evaluates ReadAll only after Open succeeds; either failure returns true.
    ASSERT_FALSE(file->Open("ipag.ttf") || file->ReadAll(*bytes));
    CFreeTypeFont source(m_files);
    ASSERT_FALSE(source.SelectBytes("ipag.ttf", bytes, 24, false, false));

    struct Case {
        int magic;
        bool utf8;
        std::uint32_t code;  // あ in the file's codes
        int bytesPerPixel;
    };
    // Each case gives a version, its code form, あ in that form, and the bytes per pixel expected:
    // 1 for versions 0 and 3, 4 for version 2.
    const Case cases[] = {{0, false, 0x82A0, 1}, {2, false, 0x82A0, 4}, {3, true, 0x3042, 1}};
    for (const Case& c : cases) {
        CRenderedFontOptions options;
        options.magic = c.magic;
        options.utf8 = c.utf8;
        // Only 'A' and あ are rendered into the file.
        options.ranges = {{'A', 'A'}, {c.code, c.code}};
        std::vector<std::uint8_t> rft;
        ASSERT_FALSE(MakeRenderedFont(source, options, rft)) << c.magic;
        const std::string face = "made" + std::to_string(c.magic);
        Put(face + "_24.rft", rft);
        auto font = Font(c.utf8 ? 2 : 0);
        ASSERT_FALSE(font->Select(face, 128, 24, false, false, false)) << c.magic;
        struct Probe {
            std::uint32_t code;
            int advance;
        };
        // The full-width あ advances 24 and 'A' 12, the engine's own metrics at size 24.
        for (const Probe& probe : {Probe{c.code, 24}, Probe{'A', 12}}) {
            CFont::CGlyph glyph;
            ASSERT_FALSE(font->GetGlyph(probe.code, glyph)) << c.magic << " " << probe.code;
            EXPECT_EQ(glyph.cellWidth, probe.advance) << c.magic;
            EXPECT_EQ(glyph.bytesPerPixel, c.bytesPerPixel) << c.magic;
        }
        CFont::CGlyph glyph;
        EXPECT_TRUE(font->GetGlyph('B', glyph)) << c.magic;  // not in the chosen ranges
        // Only version 3 carries properties, so only it can preserve the source's underline size.
        if (c.magic == 3) {
            EXPECT_EQ(font->GetUnderlineSize(), source.GetUnderlineSize());
        }
    }
}

TEST_F(RenderedFontTest, GameFontFileComesBeforeRenderedAndSystemFonts) {
    CFontMatch match;
    ASSERT_FALSE(PlatformFontCatalogue()->Find({"IPAGothic", 24, false, false}, match));
    std::filesystem::copy_file(match.path, m_folder.Path() + "/ipag.ttf");
    // Rendered files are named after the full face name, extension included, plus the size.
    PutFont("ipag.ttf_24.rft", 1, false, {{'A', Image(30, 24, ISurface::PIXEL_BITS_8, 9)}});
    PutFont("broken.ttf_24.rft", 1, false, {{'A', Image(30, 24, ISurface::PIXEL_BITS_8, 9)}});
    Put("broken.ttf", Text("this is no font file at all"));

    auto surfaces = std::make_shared<testing_text::CMemorySurfaces>();
    auto engines = CFontRenderer::StandardEngines(m_files, CImageLoaders::CreateStandard(m_files),
                                                  PlatformFontCatalogue());
    CFontRenderer renderer(surfaces, engines);
    renderer.SetEncoding(0);
    struct Case {
        const char* face;
        std::size_t engine;
        int advance;
    };
    // Engine index 0 is FreeType, 1 the rendered fonts and 2 the installed fonts; the real face's
    // 12-pixel 'A' and the 30-pixel image tell apart which engine drew it.
    const Case cases[] = {
        {"ipag.ttf", 0, 12},      // the game's font file
        {"broken.ttf", 1, 30},    // FreeType cannot read it: the pre-rendered font
        {"No Such Face", 2, 12},  // an installed substitute
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(renderer.SelectFont(c.face, 128, 24, false, false, false, false, false))
            << c.face;
        EXPECT_EQ(renderer.GetCurrentFont(), engines[c.engine]) << c.face;
        EXPECT_EQ(renderer.Render('A', 0xFFFFFF, 0, 0).width, c.advance) << c.face;
    }
}

TEST_F(RenderedFontTest, FontFileBytesAreSharedByFaceName) {
    CFontMatch match;
    ASSERT_FALSE(PlatformFontCatalogue()->Find({"IPAGothic", 24, false, false}, match));
    const std::string path = m_folder.Path() + "/shared.ttf";
    std::filesystem::copy_file(match.path, path);
    CFreeTypeFont first(m_files), second(m_files);
    ASSERT_FALSE(first.Select("shared.ttf", 128, 24, false, false, false));
    // FreeType fonts refuse a monochrome select as well.
    EXPECT_TRUE(first.Select("shared.ttf", 128, 24, false, false, true));  // monochrome
    // With the file deleted and storage reset, the second select can only succeed from bytes kept
    // under the face name.
    std::filesystem::remove(path);
    storage::Reset();
    // The second font never reads the file again.
    ASSERT_FALSE(second.Select("shared.ttf", 128, 16, false, false, false));
    second.SetEncoding(0);
    CFont::CGlyph glyph;
    ASSERT_FALSE(second.GetGlyph(0x82A0, glyph));
    // The full-width character at size 16 advances 16.
    EXPECT_EQ(glyph.cellWidth, 16);
    EXPECT_TRUE(second.GetGlyph(0x81FF, glyph));  // no such character
}

}  // namespace
}  // namespace corvane
