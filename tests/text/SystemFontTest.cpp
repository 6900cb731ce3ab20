/*
 * Tests CSystemFont, which resolves a face name through the platform font catalogue to an
 * installed face and draws its glyphs in the script's character set. The tests expect the IPA
 * fonts to be installed: Japanese names must resolve to the matching IPA family, and unknown names
 * must fall back to IPAGothic. The glyph checks cover advances, blanks, unmapped codes, one-bit
 * monochrome glyphs, and synthesised bold and italic.
 */
#include <gtest/gtest.h>

#include "encoding/Charset.h"
#include "text/FreeTypeFont.h"

namespace corvane {
namespace {

// Advances at size 24 of the face the default name resolves to, and what it resolved to.
TEST(SystemFont, DefaultJapaneseFaceResolvesThroughTheAliasSet) {
    for (int encoding : {CHARSET_UTF8, CHARSET_SJIS}) {
        CSystemFont font(PlatformFontCatalogue());
        font.SetEncoding(encoding);
        // The face name is passed as bytes in the selected encoding.
        const std::string face = encoding == CHARSET_UTF8
                                     ? "ＭＳ ゴシック"
                                     : "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
        ASSERT_FALSE(font.Select(face, 128, 24, false, false, false)) << encoding;
        EXPECT_EQ(font.GetMatch().family, "IPAGothic") << encoding;
        struct Case {
            std::uint32_t utf16;
            std::uint32_t sjis;
            int advance;
        };
        const Case cases[] = {
            {0x3042, 0x82A0, 24},  // あ
            {0x6F22, 0x8ABF, 24},  // 漢
            {'A', 'A', 12},
            {0xFF71, 0xB1, 12},  // half-width katakana ｱ
        };
        for (const Case& c : cases) {
            CFont::CGlyph glyph;
            // Each case carries the same character as a UTF-16 code and as a Shift_JIS code, and
            // the encoding picks which one is used.
            const std::uint32_t code = encoding == CHARSET_UTF8 ? c.utf16 : c.sjis;
            ASSERT_FALSE(font.GetGlyph(code, glyph)) << std::hex << code;
            EXPECT_EQ(glyph.cellWidth, c.advance) << std::hex << code;
            EXPECT_NE(glyph.bitmap, nullptr) << std::hex << code;
            // The cell is at least as high as the requested size.
            EXPECT_GE(glyph.cellHeight, 24);
        }
    }
}

TEST(SystemFont, NamesResolveToACloseFont) {
    struct Case {
        const char* face;
        const char* family;
    };
    const Case cases[] = {
        {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS Mincho", "IPAMincho"},
        {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"IPAGothic", "IPAGothic"},
        {"No Such Face 123", "IPAGothic"},
    };
    for (const Case& c : cases) {
        CSystemFont font(PlatformFontCatalogue());
        font.SetEncoding(CHARSET_UTF8);
        ASSERT_FALSE(font.Select(c.face, 128, 24, false, false, false)) << c.face;
        EXPECT_EQ(font.GetMatch().family, c.family) << c.face;
    }
}

TEST(SystemFont, BlanksAndMissingCharacters) {
    CSystemFont font(PlatformFontCatalogue());
    font.SetEncoding(CHARSET_SJIS);
    ASSERT_FALSE(font.Select("MS Gothic", 128, 24, false, false, false));
    CFont::CGlyph half, full, wide;
    // The half-width blank has no bitmap and advances 12, and the full-width blank 0x8140 advances
    // twice that.
    ASSERT_FALSE(font.GetGlyph(0x20, half));
    ASSERT_FALSE(font.GetGlyph(0x8140, full));
    EXPECT_EQ(half.bitmap, nullptr);
    EXPECT_EQ(half.cellWidth, 12);
    EXPECT_EQ(full.cellWidth, 2 * half.cellWidth);
    // A code point the face does not map fails instead of drawing the face's box.
    font.SetEncoding(CHARSET_UTF8);
    // Thai U+0E01 and private-use U+E000 are codes this face has no glyph for.
    EXPECT_TRUE(font.GetGlyph(0x0E01, wide));
    EXPECT_TRUE(font.GetGlyph(0xE000, wide));
    // Two-byte codes that are no character fail too.
    font.SetEncoding(CHARSET_SJIS);
    EXPECT_TRUE(font.GetGlyph(0x81FF, wide));
    // EUC-JP codes convert as Shift_JIS ones do.
    font.SetEncoding(CHARSET_EUCJP);
    // 0xA4A2 draws like the Shift_JIS 0x82A0, full width at 24.
    ASSERT_FALSE(font.GetGlyph(0xA4A2, wide));
    EXPECT_EQ(wide.cellWidth, 24);
}

TEST(SystemFont, MonochromeGlyphsComeAsBits) {
    CSystemFont font(PlatformFontCatalogue());
    font.SetEncoding(CHARSET_UTF8);
    ASSERT_FALSE(font.Select("MS Gothic", 128, 24, false, false, true));
    CFont::CGlyph glyph;
    ASSERT_FALSE(font.GetGlyph(0x6F22, glyph));
    // 0 bytes per pixel means one bit per pixel, so a row of `width` pixels needs at least width /
    // 8 bytes of pitch.
    EXPECT_EQ(glyph.bytesPerPixel, 0);
    EXPECT_GE(glyph.pitch * 8, glyph.width);
    int set = 0;
    for (int y = 0; y < glyph.rows; ++y)
        for (int x = 0; x < glyph.width; ++x) set += glyph.CoverageAt(x, y) == 255;
    EXPECT_GT(set, 50);
}

TEST(SystemFont, BoldAndItalicAreSynthesised) {
    CSystemFont plain(PlatformFontCatalogue()), bold(PlatformFontCatalogue()),
        italic(PlatformFontCatalogue());
    for (CSystemFont* font : {&plain, &bold, &italic}) font->SetEncoding(CHARSET_UTF8);
    ASSERT_FALSE(plain.Select("MS Gothic", 128, 24, false, false, false));
    ASSERT_FALSE(bold.Select("MS Gothic", 128, 24, true, false, false));
    ASSERT_FALSE(italic.Select("MS Gothic", 128, 24, false, true, false));
    // Sums the 8-bit coverage over each row's `width` pixels, giving the total ink and the glyph
    // width.
    auto ink = [](CSystemFont& font, std::uint32_t code) {
        CFont::CGlyph glyph;
        EXPECT_FALSE(font.GetGlyph(code, glyph));
        long sum = 0;
        for (int y = 0; y < glyph.rows; ++y)
            for (int x = 0; x < glyph.width; ++x) sum += glyph.bitmap[y * glyph.pitch + x];
        return std::make_pair(sum, glyph.width);
    };
    // Bold must add more than a quarter more ink, and italic must widen the glyph by slanting it.
    EXPECT_GT(ink(bold, 'l').first, ink(plain, 'l').first * 5 / 4);
    EXPECT_GT(ink(italic, 'l').second, ink(plain, 'l').second);
}

}  // namespace
}  // namespace corvane
