// Pixel editing of image layers: the colour operations that [lyedit] applies to a private copy of
// a layer's image, and the painting of one layer onto another's image through the software
// compositor, exactly as the screen would compose it, whatever renderer draws the screen.
#pragma once

#include <cstdint>
#include <string>

#include "display/Layer.h"
#include "graphics/Surface.h"

namespace corvane {

// Applies the colour operation `mode` ("negative", "add" or "multiply") with the colour word
// 0xAARRGGBB to every pixel of a locked 24- or 32-bit image; other images and modes are left
// alone. Returns true when `mode` is none of the three.
bool EditPixels(ISurface& image, const std::string& mode, std::uint32_t color);

// Composes `source` (its image, mask and every display property) onto `target`, a locked 24- or
// 32-bit image, with the source's position measured from the target's top-left corner.
void BlendLayerOnto(ISurface& target, const ILayer& source);

}  // namespace corvane
