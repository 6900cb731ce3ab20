/*
 * Tests CFontRenderer over box-font engines from the text test support, drawing into in-memory
 * surfaces. Rendered glyphs live in a process-wide cache and in atlases shared by all renderers,
 * so every fixture run starts and ends with ResetCaches. Make builds a renderer over the single
 * engine, sets encoding 2 and selects the "box" face. The cases cover cell growth from shadow and
 * outline, caching per colour and style, shelf packing in 512-pixel atlases, composited pixel
 * values, bands, clipping, blanks and failures, engine selection, and character decoding.
 */
#include <gtest/gtest.h>

#include "text/FontRenderer.h"
#include "text/TextTestSupport.h"

namespace corvane {
namespace {

using testing_text::CBoxFont;
using testing_text::CMemorySurfaces;

class FontRendererTest : public ::testing::Test {
protected:
    // Caches outlive renderers. Without this reset a glyph cached by an earlier test would be
    // reused, and counts such as the engine's asked and AtlasBytes would be off.
    void SetUp() override { CFontRenderer::ResetCaches(); }
    void TearDown() override { CFontRenderer::ResetCaches(); }

    // A renderer over one box engine, selected at `size`.
    CFontRenderer& Make(std::uint8_t size = 24, bool underline = false, bool strikeout = false) {
        // This replaces any earlier renderer but leaves the glyph cache alone. Tests that change
        // what the engine draws for a code they have already rendered therefore call ResetCaches
        // before Make.
        m_renderer = std::make_unique<CFontRenderer>(m_surfaces,
                                                     std::vector<std::shared_ptr<CFont>>{m_font});
        m_renderer->SetEncoding(2);
        // SelectFont returns false on success. After the face and the 128 come the size and then
        // the bold, italic, underline and strikeout flags, as SelectionTriesEnginesInOrder bears
        // out.
        EXPECT_FALSE(
            m_renderer->SelectFont("box", 128, size, false, false, underline, strikeout, false));
        return *m_renderer;
    }

    // The cell's pixel at (x, y) of the cell.
    static std::uint32_t Pixel(const CFontRenderer::CClippedSurface& cell, int x, int y) {
        // A cell is a rectangle inside a possibly shared surface, so cell coordinates are offset
        // by the cell's position in that surface.
        return cell.surface->GetPixel({cell.x + x, cell.y + y});
    }

    std::shared_ptr<CMemorySurfaces> m_surfaces = std::make_shared<CMemorySurfaces>();
    std::shared_ptr<CBoxFont> m_font = std::make_shared<CBoxFont>();
    std::unique_ptr<CFontRenderer> m_renderer;
};

TEST_F(FontRendererTest, ShadowAndOutlineGrowTheCell) {
    struct Case {
        bool shadow;
        bool outline;
        int grow;
    };
    // The box glyph's cell is 4×4 here. A shadow adds 1 pixel in each direction, an outline adds 2
    // (one on each side), and the two together add 3.
    const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
    for (const Case& c : cases) {
        CFontRenderer& renderer = Make();
        renderer.SetShadow(c.shadow);
        renderer.SetOutline(c.outline);
        const auto cell = renderer.Render('A', 0xFFFFFF, 0, 0);
        ASSERT_FALSE(cell.IsEmpty());
        EXPECT_EQ(cell.width, 4 + c.grow) << c.shadow << c.outline;
        EXPECT_EQ(cell.height, 4 + c.grow) << c.shadow << c.outline;
    }
}

TEST_F(FontRendererTest, EachGlyphIsDrawnOnceAndShared) {
    CFontRenderer& renderer = Make();
    const auto first = renderer.Render('A', 0xFFFFFF, 0, 0);
    const auto again = renderer.Render('A', 0xFFFFFF, 0, 0);
    // A second identical request returns the same surface and position without asking the engine
    // again.
    EXPECT_EQ(again.surface, first.surface);
    EXPECT_EQ(std::make_pair(again.x, again.y), std::make_pair(first.x, first.y));
    EXPECT_EQ(m_font->asked, 1);
    // Another renderer shares the process-wide cache.
    CFontRenderer other(m_surfaces, {m_font});
    other.SetEncoding(2);
    ASSERT_FALSE(other.SelectFont("box", 128, 24, false, false, false, false, false));
    EXPECT_EQ(other.Render('A', 0xFFFFFF, 0, 0).x, first.x);
    EXPECT_EQ(m_font->asked, 1);
    // Any change of colour or style is another glyph.
    const auto red = renderer.Render('A', 0xFF0000, 0, 0);
    EXPECT_NE(red.x, first.x);
    renderer.SetShadow(true);
    renderer.Render('A', 0xFF0000, 0, 0);
    // The red glyph and the red glyph with a shadow are each drawn once more, making three engine
    // calls in all.
    EXPECT_EQ(m_font->asked, 3);
}

TEST_F(FontRendererTest, AtlasShelvesAndNewSurfaces) {
    m_font->cellWidth = m_font->cellHeight = 100;
    CFontRenderer& renderer = Make();
    std::vector<CFontRenderer::CClippedSurface> cells;
    // Cells are 100 pixels wide with a 1-pixel gap, so cell i of a shelf sits at x = 101 × i. The
    // fifth sits at 404 (404 + 100 fits in 512, while a sixth at 505 would not), and shelf j
    // starts at y = 101 × j. The 26th cell finds no room and opens a second 512×512 atlas at (0,
    // 0).
    for (std::uint32_t code = 1; code <= 26; ++code)
        cells.push_back(renderer.Render(code, 0, 0, 0));
    // Five 100-pixel cells with their gaps fill a shelf; five shelves fill the atlas.
    EXPECT_EQ(std::make_pair(cells[4].x, cells[4].y), std::make_pair(404, 0));
    EXPECT_EQ(std::make_pair(cells[5].x, cells[5].y), std::make_pair(0, 101));
    EXPECT_EQ(std::make_pair(cells[24].x, cells[24].y), std::make_pair(404, 404));
    EXPECT_EQ(cells[24].surface, cells[0].surface);
    EXPECT_NE(cells[25].surface, cells[0].surface);
    EXPECT_EQ(std::make_pair(cells[25].x, cells[25].y), std::make_pair(0, 0));
    EXPECT_EQ(cells[25].surface->GetWidth(), 512);
    // AtlasBytes counts each atlas as 512 × 512 × 4 bytes; here there are two.
    EXPECT_EQ(CFontRenderer::AtlasBytes(), 2 * 512 * 512 * 4);

    // Another size class has an atlas of its own.
    Make(8);
    // The 24-size atlases are still cached, yet the size-8 glyph goes into a new one, so the total
    // rises to three.
    EXPECT_NE(m_renderer->Render(1, 0, 0, 0).surface, cells[25].surface);
    EXPECT_EQ(CFontRenderer::AtlasBytes(), 3 * 512 * 512 * 4);
}

TEST_F(FontRendererTest, CellLargerThanAnAtlasGetsItsOwnSurface) {
    m_font->cellWidth = 600;
    m_font->cellHeight = 30;
    CFontRenderer& renderer = Make();
    // A 600-pixel cell is wider than an atlas, so it gets a surface of exactly its own size
    // instead of a shelf.
    const auto wide = renderer.Render('W', 0xFFFFFF, 0, 0);
    ASSERT_FALSE(wide.IsEmpty());
    EXPECT_EQ(wide.surface->GetWidth(), 600);
    EXPECT_EQ(wide.surface->GetHeight(), 30);
    EXPECT_EQ(Pixel(wide, 0, 0), 0xFFFFFFFFu);
    m_font->cellWidth = 10;
    // The next ordinary cell opens the first atlas at its origin, which shows the oversized cell
    // used no atlas space.
    const auto next = renderer.Render('n', 0xFFFFFF, 0, 0);
    EXPECT_EQ(next.surface->GetWidth(), 512);
    EXPECT_EQ(std::make_pair(next.x, next.y), std::make_pair(0, 0));
    // Cells no glyph can have are bad data.
    m_font->cellWidth = 100000;
    EXPECT_TRUE(renderer.Render('x', 0xFFFFFF, 0, 0).IsEmpty());
}

TEST_F(FontRendererTest, CompositedPixels) {
    struct Case {
        const char* name;
        bool shadow;
        bool outline;
        int inkWidth;
        std::uint8_t coverage;
        std::vector<std::pair<CPoint, std::uint32_t>> expected;
        int bytesPerPixel = 1;
    };
    // Render's three colours are body, shadow and outline, and the shadow and outline colours come
    // out as 0xFE rather than 0xFF below. With bytesPerPixel 0 the coverage byte is read as bits:
    // 0xA0 is 1010 0000, so pixels 0 and 2 get full alpha and pixel 1 keeps the colour with zero
    // alpha. In the plain case, inkWidth 2 covers pixels 0 and 1 and leaves pixel 2 at 0.
    const Case cases[] = {
        {"monochrome bits are full coverage",
         false,
         false,
         3,
         0xA0,
         {{{0, 0}, 0xFFFF0000}, {{1, 0}, 0x00FF0000}, {{2, 0}, 0xFFFF0000}},
         0},
        {"plain writes coverage as alpha",
         false,
         false,
         2,
         128,
         {{{0, 0}, 0x80FF0000}, {{1, 0}, 0x80FF0000}, {{2, 0}, 0}}},
        {"shadow one pixel down-right, body over it",
         true,
         false,
         1,
         255,
         {{{0, 0}, 0xFFFF0000}, {{1, 1}, 0xFF0000FE}, {{1, 0}, 0}}},
        // Half-covered body over nothing: the colour comes back out as 127 * 255 / 128.
        {"partial body over a transparent pixel",
         true,
         false,
         1,
         128,
         {{{0, 0}, 0x80FD0000}, {{1, 1}, 0x8000007F}}},
        {"outline around the body",
         false,
         true,
         1,
         255,
         {{{1, 1}, 0xFFFF0000}, {{0, 0}, 0xFF00FE00}, {{2, 2}, 0xFF00FE00}, {{3, 3}, 0}}},
        {"shadow under the outline",
         true,
         true,
         1,
         255,
         {{{1, 1}, 0xFFFF0000}, {{2, 1}, 0xFF00FE00}, {{3, 3}, 0xFF0000FE}, {{4, 4}, 0}}},
    };
    for (const Case& c : cases) {
        // Every case draws 'A' in the same colours, so without this reset each case would get the
        // first case's cached glyph.
        CFontRenderer::ResetCaches();
        m_font->inkWidth = c.inkWidth;
        m_font->coverage = c.coverage;
        m_font->bytesPerPixel = c.bytesPerPixel;
        CFontRenderer& renderer = Make();
        renderer.SetShadow(c.shadow);
        renderer.SetOutline(c.outline);
        const auto cell = renderer.Render('A', 0xFF0000, 0x0000FF, 0x00FF00);
        ASSERT_FALSE(cell.IsEmpty()) << c.name;
        for (const auto& [point, pixel] : c.expected)
            EXPECT_EQ(Pixel(cell, point.x, point.y), pixel)
                << c.name << " at " << point.x << "," << point.y;
    }
}

TEST_F(FontRendererTest, UnderlineAndStrikeoutBands) {
    struct Case {
        const char* name;
        bool outline;
        bool strikeout;
        int position;
        int size;
        std::vector<std::pair<int, std::uint32_t>> rows;  // row, pixel at its first column
    };
    // Each row gives a cell row and the pixel expected in both its first and last column, so a
    // band must span the full width. Position is the band's first row and size its height; the
    // band takes the body colour and the outline takes the 0xFF0000 passed last. In the outlined
    // cases the body starts one row lower, so a band at position 2 fills row 3 and the outline
    // fills rows 2 and 4.
    const Case cases[] = {
        {"underline at its row", false, false, 2, 1, {{1, 0}, {2, 0xFF00FF00}, {3, 0}}},
        {"strikeout the same way", false, true, 1, 1, {{0, 0}, {1, 0xFF00FF00}, {2, 0}}},
        // The body's band moves down one row and the outline frames it.
        {"outlined band",
         true,
         false,
         2,
         1,
         {{1, 0}, {2, 0xFFFE0000}, {3, 0xFF00FF00}, {4, 0xFFFE0000}, {5, 0}}},
        // A band that starts below the cell draws nothing.
        {"band outside the cell", false, false, 9, 1, {{3, 0}}},
        // Band sizes come from font files: the largest one runs to the cell's bottom.
        {"outlined band of the largest size",
         true,
         true,
         2,
         2147483647,
         {{1, 0}, {2, 0xFFFE0000}, {3, 0xFF00FF00}, {5, 0xFF00FF00}}},
    };
    for (const Case& c : cases) {
        CFontRenderer::ResetCaches();
        // With no ink, only the band is drawn into the cell.
        m_font->inkWidth = 0;
        if (c.strikeout)
            m_font->SetStrikeout(c.size, c.position);
        else
            m_font->SetUnderline(c.size, c.position);
        // Underline is requested unless the case is a strikeout, so each case turns on exactly the
        // band whose metrics it set.
        CFontRenderer& renderer = Make(24, !c.strikeout, c.strikeout);
        renderer.SetOutline(c.outline);
        const auto cell = renderer.Render('_', 0x00FF00, 0, 0xFF0000);
        ASSERT_FALSE(cell.IsEmpty()) << c.name;
        for (const auto& [row, pixel] : c.rows) {
            EXPECT_EQ(Pixel(cell, 0, row), pixel) << c.name << " row " << row;
            EXPECT_EQ(Pixel(cell, cell.width - 1, row), pixel) << c.name << " row " << row;
        }
    }
}

TEST_F(FontRendererTest, InkOutsideItsCellIsClipped) {
    // Ink that runs past the right and bottom edges, with a shadow and an outline reaching further.
    m_font->left = 3;
    m_font->top = 2;
    m_font->inkWidth = 6;
    m_font->inkRows = 6;
    CFontRenderer& renderer = Make();
    renderer.SetShadow(true);
    renderer.SetOutline(true);
    const auto first = renderer.Render('A', 0xFFFFFF, 0x808080, 0x404040);
    m_font->left = m_font->top = 0;
    m_font->inkWidth = m_font->inkRows = 0;
    const auto second = renderer.Render('B', 0xFFFFFF, 0, 0);
    ASSERT_EQ(second.surface, first.surface);
    // The second glyph has no ink and is packed right after the first, with one gap column between
    // them. Ink spilling past the first cell would therefore show inside the second cell, in the
    // gap column at x = first.width, or in the row just below the first cell, and every one of
    // those pixels must stay 0.
    EXPECT_EQ(second.x, first.width + 1);
    for (int y = 0; y < second.height; ++y)
        for (int x = 0; x < second.width; ++x) EXPECT_EQ(Pixel(second, x, y), 0u) << x << "," << y;
    for (int y = 0; y < 20; ++y) EXPECT_EQ(first.surface->GetPixel({first.width, y}), 0u) << y;
    EXPECT_EQ(first.surface->GetPixel({0, first.height}), 0u);
}

TEST_F(FontRendererTest, BlanksColourGlyphsAndFailures) {
    CFontRenderer& renderer = Make();
    // A blank gets its cell, left transparent unless a band is on.
    const auto space = renderer.Render(0x3000, 0xFFFFFF, 0, 0);
    ASSERT_FALSE(space.IsEmpty());
    EXPECT_EQ(Pixel(space, 0, 0), 0u);
    // The ASCII space gets the same 4-pixel width as other glyphs.
    EXPECT_EQ(renderer.Render(0x20, 0xFFFFFF, 0, 0).width, 4);

    // Colour glyphs are copied as they are.
    m_font->bytesPerPixel = 4;
    // With 4 bytes per pixel the engine's pixel is copied unchanged, and the white body colour is
    // ignored.
    EXPECT_EQ(Pixel(renderer.Render('C', 0xFFFFFF, 0, 0), 0, 0), 0x80302010u);

    // A failing character is empty and asked again next time.
    m_font->missingCode = 'M';
    const int asked = m_font->asked;
    EXPECT_TRUE(renderer.Render('M', 0xFFFFFF, 0, 0).IsEmpty());
    EXPECT_TRUE(renderer.Render('M', 0xFFFFFF, 0, 0).IsEmpty());
    EXPECT_EQ(m_font->asked, asked + 2);
    // Code 0 also yields an empty cell.
    EXPECT_TRUE(renderer.Render(0, 0xFFFFFF, 0, 0).IsEmpty());
}

TEST_F(FontRendererTest, SelectionTriesEnginesInOrder) {
    auto first = std::make_shared<CBoxFont>("one");
    auto second = std::make_shared<CBoxFont>("two");
    // Engines are given in order; "two" selects the second engine and "none" matches neither.
    CFontRenderer renderer(m_surfaces, {first, second});
    EXPECT_TRUE(renderer.Render('A', 0, 0, 0).IsEmpty());  // nothing selected yet
    // A failed selection returns true, and since nothing was selected before, no engine is
    // current.
    EXPECT_TRUE(renderer.SelectFont("none", 128, 24, false, false, false, false, false));
    EXPECT_EQ(renderer.GetCurrentFont(), nullptr);
    EXPECT_FALSE(renderer.SelectFont("two", 128, 24, true, false, true, false, false));
    EXPECT_EQ(renderer.GetCurrentFont(), second);
    EXPECT_TRUE(renderer.IsBold());
    EXPECT_TRUE(renderer.IsUnderline());
    EXPECT_FALSE(renderer.IsItalic());
    // A failed selection keeps the engine but stores the request.
    EXPECT_TRUE(renderer.SelectFont("none", 128, 30, false, true, false, false, false));
    EXPECT_EQ(renderer.GetCurrentFont(), second);
    EXPECT_EQ(renderer.GetFace(), "none");
    EXPECT_EQ(renderer.GetSize(), 30);
    EXPECT_TRUE(renderer.IsItalic());
    EXPECT_FALSE(renderer.Render('A', 0, 0, 0).IsEmpty());
}

TEST_F(FontRendererTest, DecodeChar) {
    struct Case {
        int encoding;
        std::string text;
        std::uint32_t code;
    };
    // In encoding 0 a lead byte and its trail byte join into one 16-bit code (0x82 then 0xA0 gives
    // 0x82A0), a single byte such as 0xB1 passes through, and a lead byte at the end of the text
    // comes back as itself. Encoding 1 joins 0xA4 0xA2 into 0xA4A2 the same way. Encoding 2
    // decodes UTF-8 into UTF-16 units, so U+1F600 gives its high surrogate: (0x1F600 − 0x10000) >>
    // 10 = 0x3D, plus 0xD800, is 0xD83D. Truncated or malformed sequences, empty text and encoding
    // 3 all give 0.
    const Case cases[] = {
        {0, "\x82\xA0", 0x82A0},
        {0, "A", 'A'},
        {0, "\xB1", 0xB1},
        {0, "\x82", 0x82},
        {1, "\xA4\xA2", 0xA4A2},
        {2, "あ", 0x3042},
        {2, "\xF0\x9F\x98\x80", 0xD83D},
        {2, "\xE3\x81", 0},
        {2, "\x80", 0},
        {2, "\xE3\x41\x42", 0},
        {2, "", 0},
        {3, "A", 0},
    };
    for (const Case& c : cases) {
        // No engines are needed, since only the encoding is under test.
        CFontRenderer renderer(m_surfaces, {});
        renderer.SetEncoding(c.encoding);
        EXPECT_EQ(renderer.DecodeChar(c.text.data(), c.text.data() + c.text.size()), c.code)
            << c.encoding << " " << c.text;
    }
}

}  // namespace
}  // namespace corvane
