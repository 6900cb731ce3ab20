// The geometry rules of the game window as pure functions: fitting a window into a small desktop,
// keeping the client aspect ratio while a border is dragged, and placing the logical screen in
// the client area with letterbox bars or cropping.
#pragma once

#include <cstdint>

#include "shell/WindowSystem.h"

namespace corvane {

// Where the logical screen goes in the client area. Client = game * scale + offset.
struct CScreenLayout {
    bool identity = true;  // the client is exactly the logical size
    float scale = 1.0f;
    float offsetX = 0.0f, offsetY = 0.0f;
    // Letterbox bars: two of barWidth x barHeight, at (0, 0) and at (bar2X, bar2Y).
    bool bars = false;
    int barWidth = 0, barHeight = 0;
    int bar2X = 0, bar2Y = 0;
};

// The layout of a w x h logical screen in a W x H client; sideCut crops instead of bars.
// Sizes must be positive.
CScreenLayout ComputeScreenLayout(int clientWidth, int clientHeight, int logicalWidth,
                                  int logicalHeight, bool sideCut);

// The largest client of the requested aspect ratio that fits the desktop minus the frame, and
// where it goes. Sizes must be positive.
struct CFitting {
    int x, y, width, height;
    bool operator==(const CFitting&) const = default;
};
CFitting FitToDesktop(int width, int height, int desktopWidth, int desktopHeight, int frameWidth,
                      int frameHeight);

// Which border is dragged; the numbers are those of the Windows sizing message.
enum SIZING_EDGE : int {
    EDGE_LEFT = 1,
    EDGE_RIGHT = 2,
    EDGE_TOP = 3,
    EDGE_TOPLEFT = 4,
    EDGE_TOPRIGHT = 5,
    EDGE_BOTTOM = 6,
    EDGE_BOTTOMLEFT = 7,
    EDGE_BOTTOMRIGHT = 8,
};

// Corrects the dragged outer rectangle so that the client keeps `aspectRatio` (width / height).
// `current` is the window's outer rectangle before the drag, frameWidth / frameHeight its outer
// minus client size; lastAdjustedWidth remembers which dimension followed last time.
void KeepAspectWhileSizing(CWindowRect& dragged, SIZING_EDGE edge, const CWindowRect& current,
                           int frameWidth, int frameHeight, float aspectRatio,
                           bool& lastAdjustedWidth);

// Tiles a picture into a bar from its top-left corner: each row repeats horizontally and the rows
// cycle vertically. Pixels are 32-bit, rows packed; does nothing when either size is not positive.
void TileSidePicture(const std::uint32_t* picture, int pictureWidth, int pictureHeight,
                     std::uint32_t* bar, int barWidth, int barHeight);

}  // namespace corvane
