// Whole-engine runs of the message games under the headless runner: text in the installed
// Japanese font, page overflow, the click-wait glyph, message-layer switching, with scripted
// clicks, variable dumps and screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "HeadlessRun.h"
#include "graphics/Png.h"
#include "graphics/Surface.h"

namespace corvane {
namespace {

class MessageRun : public CHeadlessRunTest {
protected:
    int Run(const std::string& game, const std::vector<int>& shots, int frames = 0) {
        std::vector<std::string> options = {"-dumpvars", (m_out / "vars.txt").string()};
        if (frames > 0) options.insert(options.end(), {"-frames", std::to_string(frames)});
        return RunHeadless(E2E_GAMES / game, WithShots(options, shots));
    }

    // How many pixels of the rectangle are not black.
    static int Lit(CSurface& shot, int left, int top, int right, int bottom) {
        int lit = 0;
        for (int y = top; y < bottom && y < shot.GetHeight(); ++y) {
            for (int x = left; x < right && x < shot.GetWidth(); ++x) {
                if ((shot.GetPixel(CPoint(x, y)) & 0xFFFFFFu) != 0) ++lit;
            }
        }
        return lit;
    }

    bool Logged(const std::string& line) const {
        return Log().find(line + "\n") != std::string::npos;
    }
};

TEST_F(MessageRun, ThreeLinesOnATwoLineLayerContinueOnTheNextPageAfterAClick) {
    ASSERT_EQ(Run("message_overflow", {4, 10}, 14), 0) << m_errors;
    EXPECT_TRUE(Logged("main.iet(4): メッセージレイヤーがあふれました。(三行目)")) << Log();
    std::map<std::string, std::string> vars = Vars();
    EXPECT_EQ(vars["s.overflowed"], "1");
    EXPECT_EQ(vars["t.tags.size"], "1");
    EXPECT_EQ(vars["t.tags.0"], "print,data,三行目") << "the new page's record";
    EXPECT_EQ(vars["t.height"], "32") << "one line on the new page";

    // Lines start at y = 8 and are 32 high (ruby row 8, text 24); text at the layer's left 8.
    CSurface before = Shot(4);
    CSurface after = Shot(10);
    EXPECT_GT(Lit(before, 8, 8, 120, 40), 0) << "the first line";
    EXPECT_GT(Lit(before, 8, 40, 120, 72), 0) << "the second line";
    EXPECT_EQ(Lit(before, 0, 72, 320, 120), 0) << "no third line on the first page";
    EXPECT_GT(Lit(after, 8, 8, 120, 40), 0) << "the third line opens the next page";
    EXPECT_EQ(Lit(after, 0, 40, 320, 120), 0) << "the first page is gone";
}

TEST_F(MessageRun, TheEnginesOwnMessageLayerAnswersToTilde) {
    ASSERT_EQ(Run("message_tilde", {3, 30}, 32), 0) << m_errors;
    EXPECT_EQ(Log().find("見つかりません"), std::string::npos) << Log();
    CSurface moving = Shot(3), done = Shot(30);
    EXPECT_EQ(Lit(moving, 0, 0, 40, 120), 0) << "[lyprop id=~ left=40] moved the text";
    EXPECT_GT(Lit(moving, 40, 0, 80, 120), 0);
    EXPECT_EQ(Lit(moving, 80, 0, 320, 120), 0) << "the script waits for the sync tween";
    EXPECT_EQ(Lit(done, 0, 0, 100, 120), 0) << "moved to 100 once the tween ended";
    EXPECT_EQ(Lit(done, 100, 0, 320, 30), 0) << "and 30 down";
    EXPECT_GT(Lit(done, 100, 30, 140, 70), 0);
    // [lytweendel] finishes the endless fade at its end value, alpha 100 of 255.
    std::uint32_t brightest = 0;
    for (int y = 30; y < 70; ++y) {
        for (int x = 100; x < 140; ++x) {
            brightest = std::max(brightest, done.GetPixel(CPoint(x, y)) & 0xFFu);
        }
    }
    EXPECT_GT(brightest, 80u);
    EXPECT_LT(brightest, 120u);
}

TEST_F(MessageRun, TheHomingGlyphFollowsTheLastCharacter) {
    ASSERT_EQ(Run("message_glyph", {4, 10}, 12), 0) << m_errors;
    CSurface first = Shot(4);
    CSurface second = Shot(10);
    const auto red = [](CSurface& shot, int x, int y) {
        return (shot.GetPixel(CPoint(x, y)) & 0xFFFFFFu) == 0xFF0000u;
    };
    // Two characters of 24 pixels: the glyph's box starts at (48 + 2, 4); after five at 120 + 2.
    EXPECT_TRUE(red(first, 50, 4) && red(first, 55, 9)) << "after あい";
    EXPECT_FALSE(red(first, 49, 4) || red(first, 56, 9));
    EXPECT_TRUE(red(second, 122, 4) && red(second, 127, 9)) << "after うえお on the same page";
    EXPECT_FALSE(red(second, 50, 4)) << "not where it was";
    EXPECT_GT(Lit(second, 0, 8, 120, 32), 0) << "the text stays";
}

TEST_F(MessageRun, LinksPulseOnHoverAndAClickJumpsOnceUntilLinkenable) {
    ASSERT_EQ(Run("links", {2, 20, 33}, 80), 0) << m_errors;
    // Characters of 24 pixels from x = 8 on the text row y = 16 to 40: the first link あいう at
    // 8-80, the second えお at 104-152. The highlight lights every pixel of a pulsing cell.
    const int firstArea = 72 * 24, secondArea = 48 * 24;
    CSurface before = Shot(2), hovered = Shot(20), clicked = Shot(33);
    EXPECT_LT(Lit(before, 8, 16, 80, 40), firstArea) << "no pulse before the pointer comes";
    EXPECT_EQ(Lit(hovered, 8, 16, 80, 40), firstArea) << "the hovered link pulses";
    EXPECT_LT(Lit(hovered, 104, 16, 152, 40), secondArea) << "the other link does not";
    EXPECT_EQ(Lit(hovered, 80, 16, 104, 40), 0) << "nor the space between them";
    EXPECT_EQ(Lit(clicked, 8, 16, 80, 40), Lit(before, 8, 16, 80, 40))
        << "a click switches every highlight off";

    const std::string log = Log();
    const std::size_t second = log.find("var data=\"second\"");
    const std::size_t enable = log.find("linkenable");
    const std::size_t first = log.find("var data=\"first\"");
    ASSERT_NE(second, std::string::npos) << log;
    ASSERT_NE(first, std::string::npos) << "the first link works again after linkenable\n" << log;
    EXPECT_LT(second, enable);
    EXPECT_LT(enable, first) << "the click on the disabled link did nothing";
    EXPECT_EQ(log.find("var data=\"first\"", first + 1), std::string::npos) << log;
    EXPECT_EQ(Vars()["t.went"], "first");
}

TEST_F(MessageRun, ChgmsgWithoutIdMakesANumberedLayerAndSlashChgmsgReturns) {
    ASSERT_EQ(Run("message_chgmsg", {}), 0) << m_errors;
    std::map<std::string, std::string> vars = Vars();
    const std::string numbered = vars["t.numbered"];
    ASSERT_FALSE(numbered.empty());
    EXPECT_EQ(numbered.find_first_not_of("0123456789"), std::string::npos) << numbered;
    EXPECT_EQ(vars["t.back"], "first");
    EXPECT_EQ(vars["t.first.size"], "1");
    EXPECT_EQ(vars["t.first.0"], "print,data,一つ目");
    EXPECT_EQ(vars["t.second.0"], "print,data,二つ目");
    EXPECT_TRUE(
        Logged("main.iet(4): [chgmsg] メッセージレイヤーが " + numbered + " に変更されました。"));
    EXPECT_TRUE(Logged("main.iet(7): [/chgmsg] メッセージレイヤーが first に変更されました。"));
    EXPECT_TRUE(
        Logged("main.iet(12): [/chgmsg] 対になるchgmsgタグが見つかりません。"
               "現在のメッセージレイヤーは  です。"));
    EXPECT_EQ(vars["s.current_message_layer"], "");
}

TEST_F(MessageRun, HoverPulsesOneLinkAndAClickDisablesBothUntilLinkenable) {
    ASSERT_EQ(Run("message_links", {20, 27}, 80), 0) << m_errors;
    std::map<std::string, std::string> vars = Vars();
    EXPECT_EQ(vars["t.two"], "1") << "the click on the second link jumped to its label";
    EXPECT_EQ(vars["t.one_while_disabled"], "0") << "the first link ignored the click at frame 30";
    EXPECT_EQ(vars["t.one"], "1") << "after linkenable it works again";

    // The highlight covers the main text row (y 16 to 39) of each character of the link; the
    // corner pixel of a cell holds no ink, so it shows the additive white alone.
    CSurface hovered = Shot(20);
    const std::uint32_t pulse = hovered.GetPixel(CPoint(9, 17)) & 0xFFFFFFu;
    EXPECT_NE(pulse, 0u) << "the first link pulses";
    EXPECT_EQ(pulse & 0xFF, (pulse >> 16) & 0xFF) << "white, added";
    EXPECT_EQ(hovered.GetPixel(CPoint(54, 38)) & 0xFFFFFFu, pulse) << "its second character";
    EXPECT_EQ(hovered.GetPixel(CPoint(60, 17)) & 0xFFFFFFu, 0u) << "the space is no link";
    EXPECT_EQ(hovered.GetPixel(CPoint(81, 17)) & 0xFFFFFFu, 0u) << "the second link stays dark";
    CSurface clicked = Shot(27);
    EXPECT_EQ(clicked.GetPixel(CPoint(9, 17)) & 0xFFFFFFu, 0u) << "disabled links do not pulse";
}

// Text is drawn by the software compositor from FreeType glyphs of the installed Japanese font:
// a page with a ruby group, a comma that pulls the character before it down to the next line,
// shadowed and outlined text must give exactly the golden picture's pixels.
TEST_F(MessageRun, RubyKinsokuShadowAndOutlineMatchTheGoldenPicture) {
    ASSERT_EQ(Run("message_golden", {2}, 4), 0) << m_errors;
    ExpectGoldenPicture(ShotPath(2), E2E_GAMES / "message_golden" / "expected-2.png");
    // Hand-checked anchors, so that a wrong golden picture cannot pass unnoticed. Lines are 30
    // high (ruby 10, text 20) from y = 2, the text starts at x = 4, 20 pixels a character.
    CSurface shot = Shot(2);
    constexpr std::uint32_t BACKGROUND = 0x406080;
    const auto count = [&shot](int left, int top, int right, int bottom, auto&& test) {
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) n += test(shot.GetPixel(CPoint(x, y)) & 0xFFFFFFu);
        }
        return n;
    };
    const auto ink = [](std::uint32_t rgb) { return rgb != BACKGROUND; };
    EXPECT_EQ(shot.GetPixel(CPoint(199, 129)) & 0xFFFFFFu, BACKGROUND);
    EXPECT_GT(count(4, 2, 44, 12, ink), 0) << "ruby over the first two characters";
    EXPECT_EQ(count(44, 2, 188, 12, ink), 0) << "no ruby elsewhere";
    EXPECT_EQ(count(164, 12, 200, 32, ink), 0) << "は left the end of the first line";
    EXPECT_GT(count(4, 42, 24, 62, ink), 0) << "は opens the second line";
    EXPECT_GT(count(4, 62, 150, 94, [](std::uint32_t rgb) { return rgb == 0x101010; }), 0)
        << "shadow pixels on the third line";
    // The outline is blended at its edges; its inside is the outline colour or close to it.
    const auto orange = [](std::uint32_t rgb) {
        return (rgb >> 16) >= 0xA0 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x30;
    };
    EXPECT_GT(count(4, 94, 150, 128, orange), 0) << "outline pixels on the fourth line";
}

}  // namespace
}  // namespace corvane
