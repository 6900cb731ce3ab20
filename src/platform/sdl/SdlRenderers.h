// The renderers that draw into an SDL window: the GPU renderer on an OpenGL 3.3 core context, and
// the software renderer whose frames are copied to the window's surface. Neither is initialised
// yet; the GPU renderer's Initialize fails when no such context can be made.
#pragma once

#include <SDL.h>

#include <memory>

#include "graphics/Renderer.h"

namespace corvane {

// The window must have been made with SDL_WINDOW_OPENGL.
std::shared_ptr<IGraphicsRenderer> CreateGlRenderer(SDL_Window* window);
std::shared_ptr<IGraphicsRenderer> CreateSdlSoftwareRenderer(SDL_Window* window);

// The context attributes of the GPU renderer; set before a GL window is made.
void SetGlWindowAttributes();

}  // namespace corvane
