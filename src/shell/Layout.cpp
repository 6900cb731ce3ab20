/*
 * Window geometry as pure functions on plain numbers: a client and logical size become a scale, an
 * offset and letterbox bars, and a requested client is shrunk to fit the desktop. A dragged
 * rectangle is corrected in place, using a flag that the caller keeps between drags. A picture is
 * wrapped into a bar buffer.
 */
#include "shell/Layout.h"

#include <cmath>

namespace corvane {

CScreenLayout ComputeScreenLayout(int W, int H, int w, int h, bool sideCut) {
    CScreenLayout layout;
    const float sx = float(W) / float(w);
    const float sy = float(H) / float(h);
    if (sx == 1.0f && sy == 1.0f) return layout;
    layout.identity = false;
    // Letterbox takes the smaller factor and side cut the larger. Example: a 1920 x 1080 client
    // with an 800 x 600 logical screen gives sx 2.4 and sy 1.8. Letterbox then gives scale 1.8,
    // offsetX 240 and bars of 240 x 1080, the second at x 1680. Side cut gives scale 2.4 and
    // offsetY -180.
    if ((!sideCut && sx < sy) || (sideCut && sx > sy)) {
        layout.scale = sx;
        layout.offsetY = (float(H) - sx * float(h)) / 2;
    } else if ((!sideCut && sy < sx) || (sideCut && sx < sy)) {
        layout.scale = sy;
        layout.offsetX = (float(W) - sy * float(w)) / 2;
    } else {
        layout.scale = sy;
    }
    if (sideCut || sx == sy) return layout;
    layout.bars = true;
    if (layout.offsetY != 0.0f) {
        layout.barWidth = W;
        layout.barHeight = int(std::floor(layout.offsetY + 0.5f));
        layout.bar2Y = H - layout.barHeight;
    } else {
        layout.barWidth = int(std::floor(layout.offsetX + 0.5f));
        layout.barHeight = H;
        layout.bar2X = W - layout.barWidth;
    }
    return layout;
}

CFitting FitToDesktop(int width, int height, int desktopWidth, int desktopHeight, int frameWidth,
                      int frameHeight) {
    const float r = float(width) / float(height);
    const int dw = desktopWidth - frameWidth;
    const int dh = desktopHeight - frameHeight;
    // A space that is relatively wider than the request is limited by its height. Example: 640 x
    // 480 on a 1024 x 600 desktop with a 16 x 40 frame gives {138, 0, 747, 560}.
    if (r < float(dw) / float(dh)) {
        const int w = int(std::floor(r * float(dh) + 0.5f));
        return {(desktopWidth - w) / 2, 0, w, dh};
    }
    const int h = int(std::floor(float(dw) / r + 0.5f));
    return {0, (desktopHeight - h) / 2, dw, h};
}

void KeepAspectWhileSizing(CWindowRect& r, SIZING_EDGE edge, const CWindowRect& current,
                           int frameWidth, int frameHeight, float aspectRatio,
                           bool& lastAdjustedWidth) {
    // When the width followed last time, height follows only if top and bottom stayed put.
    // Otherwise height follows as soon as a side moved, so a corner drag keeps the dimension that
    // followed before.
    const bool heightFollows = lastAdjustedWidth
                                   ? (r.top == current.top && r.bottom == current.bottom)
                                   : (r.left != current.left || r.right != current.right);
    if (heightFollows) {
        const int clientHeight = int(float(r.Width() - frameWidth) / aspectRatio);
        if (edge == EDGE_TOPLEFT || edge == EDGE_TOPRIGHT) {
            r.top = r.bottom - clientHeight - frameHeight;
        } else if (edge != EDGE_TOP && edge != EDGE_BOTTOM) {
            r.bottom = r.top + clientHeight + frameHeight;
        }
        lastAdjustedWidth = false;
    } else {
        const int clientWidth = int(float(r.Height() - frameHeight) * aspectRatio);
        if (edge == EDGE_TOPLEFT || edge == EDGE_BOTTOMLEFT) {
            r.left = r.right - clientWidth - frameWidth;
        } else if (edge != EDGE_LEFT && edge != EDGE_RIGHT) {
            r.right = r.left + clientWidth + frameWidth;
        }
        lastAdjustedWidth = true;
    }
}

void TileSidePicture(const std::uint32_t* picture, int pictureWidth, int pictureHeight,
                     std::uint32_t* bar, int barWidth, int barHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || barWidth <= 0 || barHeight <= 0) return;
    for (int y = 0; y < barHeight; ++y) {
        // The modulos wrap both ways: a 3-wide picture fills an 8-wide bar with columns 0 1 2 0 1
        // 2 0 1.
        const std::uint32_t* row = picture + std::size_t(y % pictureHeight) * pictureWidth;
        std::uint32_t* out = bar + std::size_t(y) * barWidth;
        for (int x = 0; x < barWidth; ++x) out[x] = row[x % pictureWidth];
    }
}

}  // namespace corvane
