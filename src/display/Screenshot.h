// Screenshot scaling: the game area of a captured back buffer resampled to the size a save screen
// asks for. Large reductions first halve the source, repeatedly, with the same bilinear routine,
// so that every source pixel still counts. Positions are fixed point with 65535 as one pixel,
// which keeps the last column's neighbour inside the source.
#pragma once

#include "graphics/Surface.h"

namespace corvane {

// Bilinear resampling of the rectangle (x, y, w, h) of `source` (24 or 32 bits) into the whole of
// `target` (same format, already created). Neighbours past the source's edges are clamped to it.
void ResampleBilinear(ISurface& source, float x, float y, float w, float h, ISurface& target);

// Makes `out` a 24-bit width x height picture of `capture` without the layout margins
// (offsetX, offsetY) on each side. True on failure: an empty capture, a size below 1 or no memory.
bool ScaleScreenshot(ISurface& capture, float offsetX, float offsetY, int width, int height,
                     CSurface& out);

}  // namespace corvane
