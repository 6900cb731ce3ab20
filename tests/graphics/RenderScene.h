// A small scene drawn through any renderer, for comparing the renderers with each other and with a
// stored golden picture: layers in every blend mode, a rotated, a scaled and masked, a mirrored, a
// colour-keyed and an 8-bit layer over an opaque background. Layers that are resampled carry a
// transparent one-pixel border, so that where exactly an edge falls between pixel centres cannot
// change the picture.
#pragma once

#include <vector>

#include "graphics/Renderer.h"

namespace corvane {

constexpr int kSceneWidth = 64;
constexpr int kSceneHeight = 48;

// Begins a frame, clears, draws the scene and presents.
void DrawTestScene(IGraphicsRenderer& renderer);

// The captured frame as 0xRRGGBB words, rows top to bottom; empty when the capture failed.
std::vector<std::uint32_t> CaptureColours(IGraphicsRenderer& renderer);

// The golden picture's path in the source tree.
std::string GoldenScenePath();

}  // namespace corvane
