// corvane-demoart: draws every picture of the bundled demo game by code and writes them as PNG,
// and synthesises its sounds and writes them as Ogg Vorbis (DemoSounds.cpp).
// Usage: corvane-demoart OUTPUT_FOLDER
// The output depends on nothing but this file: no fonts, no randomness beyond a fixed-seed
// generator, only additions, multiplications and square roots, so that a run on any machine
// writes the same pixels. Each file is written beside its target and renamed over it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../common/ToolUsage.h"
#include "DemoSounds.h"
#include "graphics/Png.h"
#include "graphics/Surface.h"

namespace {

using corvane::ISurface;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

Rgba Hex(std::uint32_t rgb, double alpha = 1) {
    return {double(rgb >> 16 & 0xFF) / 255, double(rgb >> 8 & 0xFF) / 255, double(rgb & 0xFF) / 255,
            alpha};
}

Rgba Mix(const Rgba& a, const Rgba& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// A region of the plane: a test of a sample point and a box that holds every point inside.
struct Shape {
    double x0, y0, x1, y1;
    std::function<bool(double, double)> inside;
};

// A picture in premultiplied colour, starting fully transparent.
class CCanvas {
public:
    CCanvas(int width, int height) : m_width(width), m_height(height), m_pixels(width * height) {
        for (Rgba& pixel : m_pixels) pixel.a = 0;
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Paints `colour` over the pixels inside the shape, with the covered share of each pixel
    // found from 4 x 4 samples; only the pixels of the shape's box are visited.
    void Fill(const Shape& shape, const std::function<Rgba(double, double)>& colour) {
        const int x0 = std::max(int(std::floor(shape.x0)), 0);
        const int y0 = std::max(int(std::floor(shape.y0)), 0);
        const int x1 = std::min(int(std::ceil(shape.x1)), m_width);
        const int y1 = std::min(int(std::ceil(shape.y1)), m_height);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                int hits = 0;
                for (int s = 0; s < 16; ++s) {
                    hits += shape.inside(x + (s % 4 + 0.5) / 4, y + (s / 4 + 0.5) / 4);
                }
                if (hits) Over(x, y, colour(x + 0.5, y + 0.5), hits / 16.0);
            }
        }
    }
    void Fill(const Shape& shape, const Rgba& colour) {
        Fill(shape, [&](double, double) { return colour; });
    }
    // Paints a colour that depends on the position over the whole picture.
    void Paint(const std::function<Rgba(double, double)>& colour) {
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) Over(x, y, colour(x + 0.5, y + 0.5), 1);
        }
    }
    void Over(int x, int y, const Rgba& c, double coverage) {
        Rgba& d = m_pixels[y * m_width + x];
        const double a = c.a * coverage;
        d.r = c.r * a + d.r * (1 - a);
        d.g = c.g * a + d.g * (1 - a);
        d.b = c.b * a + d.b * (1 - a);
        d.a = a + d.a * (1 - a);
    }
    const Rgba& At(int x, int y) const { return m_pixels[y * m_width + x]; }

private:
    int m_width, m_height;
    std::vector<Rgba> m_pixels;
};

Shape Circle(double cx, double cy, double r) {
    return {cx - r, cy - r, cx + r, cy + r,
            [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }};
}
Shape Ellipse(double cx, double cy, double rx, double ry) {
    return {cx - rx, cy - ry, cx + rx, cy + ry, [=](double x, double y) {
                return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1;
            }};
}
Shape RoundRect(double x0, double y0, double x1, double y1, double r) {
    return {x0, y0, x1, y1, [=](double x, double y) {
                const double dx = std::max({x0 + r - x, 0.0, x - (x1 - r)});
                const double dy = std::max({y0 + r - y, 0.0, y - (y1 - r)});
                return x >= x0 && x < x1 && y >= y0 && y < y1 && dx * dx + dy * dy <= r * r;
            }};
}
Shape Rect(double x0, double y0, double x1, double y1) {
    return RoundRect(x0, y0, x1, y1, 0);
}
// A trapezoid from a top edge (y0, x0a..x1a) to a bottom edge (y1, x0b..x1b).
Shape Trapezoid(double y0, double x0a, double x1a, double y1, double x0b, double x1b) {
    return {std::min(x0a, x0b), y0, std::max(x1a, x1b), y1, [=](double x, double y) {
                if (y < y0 || y >= y1) return false;
                const double t = (y - y0) / (y1 - y0);
                return x >= x0a + (x0b - x0a) * t && x < x1a + (x1b - x1a) * t;
            }};
}
// The part of `a` outside `b`.
Shape Without(const Shape& a, const Shape& b) {
    return {a.x0, a.y0, a.x1, a.y1,
            [=](double x, double y) { return a.inside(x, y) && !b.inside(x, y); }};
}

// A fixed-seed generator, so that stars and books land in the same places on every run.
class CSequence {
public:
    std::uint32_t Next() { return m_state = m_state * 1664525u + 1013904223u, m_state >> 8; }
    int Below(int n) { return int(Next() % std::uint32_t(n)); }

private:
    std::uint32_t m_state = 20261213u;
};

// Block letters, 5 x 7 cells, one row of five bits per line (the high bit at the left).
const struct {
    char letter;
    std::uint8_t rows[7];
} LETTERS[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 25, 21, 19, 17, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'Q', {14, 17, 17, 17, 21, 18, 13}},
    {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}},
    {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},
};

// Width in pixels of `text` in block letters of `cell` pixels (a letter is 5 cells and a gap 1).
int TextWidth(const std::string& text, int cell) {
    return int(text.size()) * 6 * cell - cell;
}

// Writes `text` with its top left corner at (left, top); each lit cell is a rounded square.
void DrawText(CCanvas& canvas, const std::string& text, int left, int top, int cell,
              const Rgba& colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (const auto& glyph : LETTERS) {
            if (glyph.letter != text[i]) continue;
            for (int row = 0; row < 7; ++row) {
                for (int column = 0; column < 5; ++column) {
                    if (!(glyph.rows[row] >> (4 - column) & 1)) continue;
                    const int x = left + int(i) * 6 * cell + column * cell, y = top + row * cell;
                    canvas.Fill(RoundRect(x, y, x + cell, y + cell, cell / 4.0), colour);
                }
            }
        }
    }
}

void DrawSky(CCanvas& c) {
    c.Paint([](double, double y) { return Mix(Hex(0x4A90D9), Hex(0xCFE8F7), y / 520); });
    c.Fill(Circle(1080, 140, 100), Hex(0xFFF6D0, 0.35));
    c.Fill(Circle(1080, 140, 64), Hex(0xFFF3B8));
    const struct {
        double x, y, scale;
    } clouds[] = {{220, 130, 1.0}, {610, 90, 0.7}, {820, 230, 0.85}};
    for (const auto& cloud : clouds) {
        const double s = cloud.scale;
        for (const auto& puff : {std::array<double, 3>{0, 0, 60},
                                 {-70, 20, 44},
                                 {70, 18, 48},
                                 {-130, 34, 30},
                                 {128, 34, 30}}) {
            const double x = cloud.x + puff[0] * s, y = cloud.y + puff[1] * s, r = puff[2] * s;
            c.Fill(Circle(x, y, r), Hex(0xFFFFFF, 0.92));
        }
    }
    // Two rows of hills, the far ones paler.
    const struct {
        double x, y, r;
        std::uint32_t colour;
    } hills[] = {{150, 1050, 560, 0x86B97A},
                 {760, 1120, 620, 0x8DC07F},
                 {1250, 1000, 480, 0x7EB273},
                 {380, 1280, 700, 0x5E9E52},
                 {1050, 1300, 720, 0x579749}};
    for (const auto& hill : hills) {
        c.Fill(Circle(hill.x, hill.y, hill.r), Hex(hill.colour));
    }
}

void DrawRoom(CCanvas& c) {
    c.Paint([](double, double y) { return Mix(Hex(0xF1E3C8), Hex(0xD9C29B), y / 520); });
    c.Fill(Rect(0, 520, 1280, 720),
           [](double, double y) { return Mix(Hex(0x9A6B43), Hex(0x6E4A2C), (y - 520) / 200); });
    c.Fill(Rect(0, 508, 1280, 524), Hex(0x7A5434));
    // The window, with a little sky and a cross bar.
    c.Fill(Rect(130, 90, 550, 430), Hex(0xFFFFFF));
    c.Fill(Rect(146, 106, 534, 414),
           [](double, double y) { return Mix(Hex(0x78B4E8), Hex(0xD8EEF9), (y - 106) / 308); });
    c.Fill(Rect(334, 106, 346, 414), Hex(0xFFFFFF));
    c.Fill(Rect(146, 254, 534, 266), Hex(0xFFFFFF));
    c.Fill(RoundRect(100, 420, 580, 446, 6), Hex(0xB07C4F));
    // The bookshelf, filled with books of made-up colours and heights.
    c.Fill(Rect(820, 140, 1160, 520), Hex(0x8A5A34));
    const std::uint32_t colours[] = {0xB5473A, 0x3F6FA8, 0x5E8C4A, 0xD8A13C, 0x7A4F8C, 0x2F7F7A};
    CSequence random;
    for (int shelf = 0; shelf < 4; ++shelf) {
        const int bottom = 230 + shelf * 95;
        c.Fill(Rect(836, bottom, 1144, bottom + 10), Hex(0x6A4226));
        for (int x = 842; x < 1130;) {
            const int width = 14 + random.Below(14), height = 48 + random.Below(30);
            if (x + width > 1138) break;
            c.Fill(RoundRect(x, bottom - height, x + width, bottom, 2),
                   Hex(colours[random.Below(6)]));
            x += width + 2;
        }
    }
    // A round rug.
    c.Fill(Ellipse(640, 630, 330, 62), Hex(0xC9594E, 0.85));
    c.Fill(Ellipse(640, 630, 270, 46), Hex(0xE8B65A, 0.8));
}

void DrawNight(CCanvas& c) {
    c.Paint([](double, double y) { return Mix(Hex(0x0B1030), Hex(0x2C3C74), y / 720); });
    CSequence random;
    for (int i = 0; i < 140; ++i) {
        const double x = random.Below(1280), y = random.Below(470), r = 0.8 + random.Below(3) * 0.5;
        c.Fill(Circle(x, y, r), Hex(0xFFFFFF, 0.5 + random.Below(50) / 100.0));
    }
    // A crescent moon: a disc with a disc of sky taken out.
    c.Fill(Circle(980, 160, 92), Hex(0xFFF7D6, 0.18));
    c.Fill(Without(Circle(980, 160, 70), Circle(1012, 138, 62)), Hex(0xFFF3C4));
    // A row of houses with lit windows.
    for (int x = 0; x < 1280;) {
        const int width = 90 + random.Below(110), top = 470 + random.Below(140);
        c.Fill(Rect(x, top, x + width, 720), Hex(0x121631));
        for (int wy = top + 20; wy + 20 < 720; wy += 40) {
            for (int wx = x + 14; wx + 16 < x + width - 8; wx += 30) {
                if (random.Below(3) == 0) {
                    c.Fill(Rect(wx, wy, wx + 14, wy + 18), Hex(0xF5D27A));
                }
            }
        }
        x += width;
    }
}

// A stylised figure: hair behind, body, head, fringe, eyes; colours per character.
struct Figure {
    std::uint32_t hair, dress, trim, eyes;
    bool longHair;
};

void DrawFigure(CCanvas& c, const Figure& f) {
    const double cx = c.Width() / 2.0;
    const Rgba skin = Hex(0xF6D7BF), outline = Hex(0x3A2A2A, 0.9);
    if (f.longHair) {
        c.Fill(RoundRect(cx - 104, 80, cx + 104, 330, 60), Hex(f.hair));
    }
    // Body: a flared dress or coat with shoulders, arms at the sides.
    c.Fill(Trapezoid(232, cx - 70, cx + 70, 600, cx - 150, cx + 150), Hex(f.dress));
    c.Fill(RoundRect(cx - 96, 226, cx + 96, 300, 40), Hex(f.dress));
    for (double side : {-1.0, 1.0}) {
        c.Fill(Trapezoid(250, cx + side * 92 - 22, cx + side * 92 + 22, 470, cx + side * 118 - 24,
                         cx + side * 118 + 24),
               Hex(f.dress));
        c.Fill(Circle(cx + side * 118, 480, 20), skin);
    }
    c.Fill(Rect(cx - 150, 560, cx + 150, 574), Hex(f.trim));
    c.Fill(Trapezoid(226, cx - 34, cx + 34, 290, cx - 4, cx + 4), Hex(f.trim));
    // Neck and head.
    c.Fill(Rect(cx - 20, 190, cx + 20, 236), skin);
    c.Fill(Ellipse(cx, 140, 86, 96), outline);
    c.Fill(Ellipse(cx, 140, 82, 92), skin);
    // Hair on top, cut into a fringe by two ellipses of skin.
    Shape fringe = Without(Without(Ellipse(cx, 112, 92, 76), Ellipse(cx - 34, 170, 44, 56)),
                           Ellipse(cx + 38, 172, 46, 58));
    fringe.y1 = std::min(fringe.y1, 160.0);
    c.Fill(fringe, Hex(f.hair));
    for (double side : {-1.0, 1.0}) {
        c.Fill(Ellipse(cx + side * 30, 158, 10, 15), Hex(f.eyes));
        c.Fill(Circle(cx + side * 30 - 3, 153, 4), Hex(0xFFFFFF));
        c.Fill(Ellipse(cx + side * 50, 184, 12, 6), Hex(0xF08C8C, 0.5));
    }
    c.Fill(Ellipse(cx, 196, 12, 5), Hex(0xC0605A));
    c.Fill(Ellipse(cx, 193, 13, 4), skin);
}

void DrawAki(CCanvas& c) {
    DrawFigure(c, {0x3B2A4A, 0xD0524A, 0xF4E2C4, 0x4A3060, true});
}
void DrawRen(CCanvas& c) {
    DrawFigure(c, {0xA8703A, 0x3E6FA8, 0xE8E8F0, 0x2E5A3A, false});
}

// The rule of the wipe: dark first at the left, in soft diagonal bands.
void DrawWipeRule(CCanvas& c) {
    c.Paint([](double x, double y) {
        const double along = (x + (720 - y) * 0.35) / (1280 + 720 * 0.35);
        const double band = std::fmod(y, 80.0) / 80.0 * 0.08;
        const double v = std::clamp(along * 0.92 + band, 0.0, 1.0);
        return Rgba{v, v, v, 1};
    });
}

void DrawGlyph(CCanvas& c) {
    c.Fill(Trapezoid(6, 2, 30, 28, 15.5, 16.5), Hex(0x2A2A48, 0.8));
    c.Fill(Trapezoid(9, 7, 25, 24, 15.7, 16.3), Hex(0xFFE58A));
}

void DrawButton(CCanvas& c, const std::string& label, bool lit) {
    const Rgba fill = lit ? Hex(0xF2C94C, 0.95) : Hex(0x1E2550, 0.8);
    const Rgba ink = lit ? Hex(0x1E2550) : Hex(0xF4F1E8);
    c.Fill(RoundRect(0, 0, c.Width(), c.Height(), 18), Hex(0xF4F1E8, 0.9));
    c.Fill(RoundRect(3, 3, c.Width() - 3, c.Height() - 3, 15), fill);
    DrawText(c, label, (c.Width() - TextWidth(label, 5)) / 2, (c.Height() - 35) / 2, 5, ink);
}

void DrawLogo(CCanvas& c) {
    const std::string title = "CORVANE", subtitle = "DEMO";
    const int x = (c.Width() - TextWidth(title, 16)) / 2;
    DrawText(c, title, x + 6, 6, 16, Hex(0x000000, 0.45));
    DrawText(c, title, x, 0, 16, Hex(0xF4F1E8));
    DrawText(c, subtitle, (c.Width() - TextWidth(subtitle, 8)) / 2, 140, 8, Hex(0xF2C94C));
}

// A four-pointed sparkle of radius r (an astroid) over a soft glow; `bright` is the lit frame
// of the title's twinkling star.
void DrawStar(CCanvas& c, bool bright) {
    const double cx = c.Width() / 2.0, cy = c.Height() / 2.0;
    const double r = bright ? cx - 1 : cx * 0.6;
    const Shape sparkle = {cx - r, cy - r, cx + r, cy + r, [=](double x, double y) {
                               return std::cbrt((x - cx) * (x - cx)) +
                                          std::cbrt((y - cy) * (y - cy)) <=
                                      std::cbrt(r * r);
                           }};
    c.Fill(Circle(cx, cy, r * 0.45), Hex(0xFFF3C4, bright ? 0.35 : 0.2));
    c.Fill(sparkle, Hex(bright ? 0xFFF6D8 : 0xE8D9A8, bright ? 1.0 : 0.7));
}

// The settings page's slider: a groove the length of the track plus the knob, and the knob.
void DrawSliderTrack(CCanvas& c) {
    c.Fill(RoundRect(0, 14, c.Width(), 26, 6), Hex(0xF4F1E8, 0.85));
    c.Fill(RoundRect(2, 16, c.Width() - 2, 24, 4), Hex(0x1E2550, 0.9));
}

void DrawSliderKnob(CCanvas& c) {
    c.Fill(RoundRect(0, 0, c.Width(), c.Height(), 10), Hex(0xF4F1E8, 0.95));
    c.Fill(RoundRect(3, 3, c.Width() - 3, c.Height() - 3, 8), Hex(0xF2C94C));
}

void DrawMessageFrame(CCanvas& c) {
    c.Fill(RoundRect(0, 0, c.Width(), c.Height(), 20), Hex(0xE8E4F0, 0.85));
    c.Fill(RoundRect(4, 4, c.Width() - 4, c.Height() - 4, 16),
           [](double, double y) { return Mix(Hex(0x1A2048, 0.82), Hex(0x0E1230, 0.9), y / 200); });
}

const struct {
    const char* file;
    int width, height;
    ISurface::PIXEL_BITS bits;
    std::function<void(CCanvas&)> draw;
} PICTURES[] = {
    {"bg_sky.png", 1280, 720, ISurface::PIXEL_BITS_24, DrawSky},
    {"bg_room.png", 1280, 720, ISurface::PIXEL_BITS_24, DrawRoom},
    {"bg_night.png", 1280, 720, ISurface::PIXEL_BITS_24, DrawNight},
    {"aki.png", 360, 600, ISurface::PIXEL_BITS_32, DrawAki},
    {"ren.png", 360, 600, ISurface::PIXEL_BITS_32, DrawRen},
    {"rule_wipe.png", 1280, 720, ISurface::PIXEL_BITS_8, DrawWipeRule},
    {"glyph.png", 32, 32, ISurface::PIXEL_BITS_32, DrawGlyph},
    {"btn_start.png", 300, 64, ISurface::PIXEL_BITS_32,
     [](CCanvas& c) { DrawButton(c, "START", false); }},
    {"btn_start_on.png", 300, 64, ISurface::PIXEL_BITS_32,
     [](CCanvas& c) { DrawButton(c, "START", true); }},
    {"btn_quit.png", 300, 64, ISurface::PIXEL_BITS_32,
     [](CCanvas& c) { DrawButton(c, "QUIT", false); }},
    {"btn_quit_on.png", 300, 64, ISurface::PIXEL_BITS_32,
     [](CCanvas& c) { DrawButton(c, "QUIT", true); }},
    {"btn_load.png", 300, 64, ISurface::PIXEL_BITS_32,
     [](CCanvas& c) { DrawButton(c, "LOAD", false); }},
    {"btn_load_on.png", 300, 64, ISurface::PIXEL_BITS_32,
     [](CCanvas& c) { DrawButton(c, "LOAD", true); }},
    {"btn_menu.png", 150, 48, ISurface::PIXEL_BITS_32,
     [](CCanvas& c) { DrawButton(c, "MENU", false); }},
    {"logo.png", 760, 200, ISurface::PIXEL_BITS_32, DrawLogo},
    {"frame.png", 1200, 200, ISurface::PIXEL_BITS_32, DrawMessageFrame},
    {"star.png", 48, 48, ISurface::PIXEL_BITS_32, [](CCanvas& c) { DrawStar(c, true); }},
    {"star_dim.png", 48, 48, ISurface::PIXEL_BITS_32, [](CCanvas& c) { DrawStar(c, false); }},
    {"slider_track.png", 632, 40, ISurface::PIXEL_BITS_32, DrawSliderTrack},
    {"slider_knob.png", 32, 40, ISurface::PIXEL_BITS_32, DrawSliderKnob},
};

std::uint8_t Byte(double v) {
    return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// Converts the premultiplied canvas into the engine's byte order: grey, or blue-green-red with
// straight alpha.
void ToSurface(const CCanvas& canvas, ISurface::PIXEL_BITS bits, corvane::CSurface& surface) {
    surface.Create(canvas.Width(), canvas.Height(), bits, 0);
    const int bytes = corvane::BytesPerPixel(bits);
    for (int y = 0; y < canvas.Height(); ++y) {
        std::uint8_t* line = surface.GetLine(y);
        for (int x = 0; x < canvas.Width(); ++x) {
            const Rgba& p = canvas.At(x, y);
            const double a = p.a > 0 ? p.a : 1;
            std::uint8_t* out = line + x * bytes;
            if (bits == ISurface::PIXEL_BITS_8) {
                out[0] = Byte(p.r / a);
                continue;
            }
            out[0] = Byte(p.b / a), out[1] = Byte(p.g / a), out[2] = Byte(p.r / a);
            out[3] = bits == ISurface::PIXEL_BITS_32 ? Byte(p.a) : 255;
        }
    }
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) return true;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) std::filesystem::remove(temporary, error);
    return bool(error);
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: corvane-demoart OUTPUT_FOLDER\n"
        "  draws the demo game's pictures and writes them as PNG files,\n"
        "  and makes its sounds as Ogg Vorbis files\n"
        "exit status: 0 success, 1 a file could not be written, 2 usage error\n";
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && corvane::tools::IsHelpRequest(first)) {
        return corvane::tools::ShowUsage(usage, true);
    }
    if (argc != 2 || first.empty() || first[0] == '-')
        return corvane::tools::ShowUsage(usage, false);
    const std::filesystem::path folder = argv[1];
    for (const auto& picture : PICTURES) {
        CCanvas canvas(picture.width, picture.height);
        picture.draw(canvas);
        corvane::CSurface surface;
        ToSurface(canvas, picture.bits, surface);
        std::vector<std::uint8_t> png;
        if (corvane::CPng().Encode(surface, png, 9) || WriteFile(folder / picture.file, png)) {
            std::fprintf(stderr, "%s: cannot write\n", (folder / picture.file).c_str());
            return 1;
        }
        std::printf("%s\n", picture.file);
    }
    for (const auto& sound : demoart::DemoSounds()) {
        std::vector<std::uint8_t> ogg;
        if (demoart::EncodeOgg(sound.synthesise(), ogg) || WriteFile(folder / sound.file, ogg)) {
            std::fprintf(stderr, "%s: cannot write\n", (folder / sound.file).c_str());
            return 1;
        }
        std::printf("%s\n", sound.file);
    }
    return 0;
}
