// Textures for GPU surfaces over OpenGL 3.3 core. Needs the renderer's GL context current when it
// is made and whenever it is used. Alpha-only surfaces become one-channel textures that sample
// as (0, 0, 0, a); opaque surfaces sample with alpha 1.
#pragma once

#include <memory>

#include "graphics/GpuSurface.h"
#include "platform/sdl/GlFunctions.h"

namespace corvane {

// A texture device for the current GL context, calling GL through `gl` (loaded from that
// context).
std::shared_ptr<ITextureDevice> CreateGlTextureDevice(std::shared_ptr<const CGlFunctions> gl);

// The GL names behind a texture made by that device: the texture, and the framebuffer of a render
// target (0 for other textures).
unsigned GlTextureName(ITexture& texture);
unsigned GlFramebufferName(ITexture& texture);

}  // namespace corvane
