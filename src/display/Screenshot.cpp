/*
 * Shrinks the game area of a screen capture into a 24-bit picture of the requested size.
 * ScaleScreenshot trims the layout margins and halves the area while the requested size is under
 * half of it, alternating between two scratch surfaces. It then resamples once more into the
 * output. Each pass runs ResampleBilinear, which reads per-column and per-row taps built by Taps
 * from fixed-point source positions.
 */
#include "display/Screenshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace corvane {
namespace {

constexpr double ONE = 65535.0;  // one source pixel in the fixed-point positions

// Per destination column or row: the clamped source index, its clamped neighbour and the
// 8-bit weight of the neighbour.
struct CTap {
    int index, next, weight;
};

// The step is rounded down to whole fixed-point units, and the weight is bits 8 to 15 of the
// position. Example: start 0, length 100 and count 50 give a step of 131070, so column 1 sits at
// 131070: index 1, weight 255, just short of source column 2.
std::vector<CTap> Taps(float start, float length, int count, int limit) {
    const auto step = std::int64_t(double(length) * ONE / double(count));
    std::vector<CTap> taps(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto position = std::int64_t(double(i) * double(step) + double(start) * ONE);
        const int index = int(std::clamp<std::int64_t>(position >> 16, 0, limit - 1));
        taps[std::size_t(i)] = {index, std::min(index + 1, limit - 1), int((position >> 8) & 0xFF)};
    }
    return taps;
}

}  // namespace

void ResampleBilinear(ISurface& source, float x, float y, float w, float h, ISurface& target) {
    const int width = target.GetWidth(), height = target.GetHeight();
    if (width <= 0 || height <= 0 || source.GetWidth() <= 0 || source.GetHeight() <= 0 ||
        source.GetBytesPerPixel() != 4 || target.GetBytesPerPixel() != 4) {
        return;
    }
    const std::vector<CTap> columns = Taps(x, w, width, source.GetWidth());
    const std::vector<CTap> rows = Taps(y, h, height, source.GetHeight());
    for (int ty = 0; ty < height; ++ty) {
        const CTap& row = rows[std::size_t(ty)];
        const std::uint8_t* upper = source.GetLine(row.index);
        const std::uint8_t* lower = source.GetLine(row.next);
        std::uint8_t* out = target.GetLine(ty);
        // A missing line ends the pass at once, without ContentWritten.
        if (!upper || !lower || !out) return;
        const int fy = row.weight;
        for (int tx = 0; tx < width; ++tx) {
            const CTap& column = columns[std::size_t(tx)];
            const int fx = column.weight;
            // The four weights always sum to 65536, so the shift by 16 below gives a weighted mean
            // that stays within 0 to 255.
            const int w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy);
            const int w01 = (256 - fx) * fy, w11 = fx * fy;
            const std::uint8_t* p00 = upper + 4 * column.index;
            const std::uint8_t* p10 = upper + 4 * column.next;
            const std::uint8_t* p01 = lower + 4 * column.index;
            const std::uint8_t* p11 = lower + 4 * column.next;
            for (int c = 0; c < 4; ++c) {
                out[4 * tx + c] =
                    std::uint8_t((p00[c] * w00 + p10[c] * w10 + p01[c] * w01 + p11[c] * w11) >> 16);
            }
        }
    }
    target.ContentWritten();
}

bool ScaleScreenshot(ISurface& capture, float offsetX, float offsetY, int width, int height,
                     CSurface& out) {
    float x = offsetX, y = offsetY;
    float w = float(capture.GetWidth()) - 2 * offsetX;
    float h = float(capture.GetHeight()) - 2 * offsetY;
    // The negated test makes a NaN area fail as well.
    if (width < 1 || height < 1 || !(w >= 1 && h >= 1) || capture.GetBytesPerPixel() != 4) {
        return true;
    }
    ISurface* source = &capture;
    CSurface halves[2];
    // Each pass reads the previous half and writes the other scratch surface, so no pass writes
    // the surface it reads. Example: 1280x720 to 160x90 halves to 640x360, then 320x180, and the
    // final pass makes 160x90.
    for (int which = 0; float(width) < w / 2 || float(height) < h / 2; which ^= 1) {
        const int halfWidth = int(std::ceil(w / 2)), halfHeight = int(std::ceil(h / 2));
        CSurface& half = halves[which];
        if (half.Create(halfWidth, halfHeight, capture.GetPixelBits(), 0)) return true;
        ResampleBilinear(*source, x, y, w, h, half);
        source = &half;
        // After the first pass the source holds only the game area, so later passes start at its
        // origin.
        x = y = 0;
        w = float(halfWidth);
        h = float(halfHeight);
    }
    if (out.Create(width, height, ISurface::PIXEL_BITS_24, 0)) return true;
    ResampleBilinear(*source, x, y, w, h, out);
    return false;
}

}  // namespace corvane
