/*
 * Fills the GL function table by looking up each entry point by name through
 * SDL_GL_GetProcAddress, so it must run while a GL context is current. The renderer's Initialize
 * calls it right after SDL_GL_CreateContext has made its new context current. The filled table is
 * then shared with the texture device, so their GL calls go through these pointers.
 */
#include "platform/sdl/GlFunctions.h"

namespace corvane {

// Each row pairs a GL name with the address of the member it fills, seen as a void* slot, so one
// loop covers the whole table. Adding an entry point takes a member in the header and a row here.
bool CGlFunctions::Load() {
    const struct {
        const char* name;
        void** slot;
    } rows[] = {
        {"glBindTexture", reinterpret_cast<void**>(&BindTexture)},
        {"glClear", reinterpret_cast<void**>(&Clear)},
        {"glClearColor", reinterpret_cast<void**>(&ClearColor)},
        {"glDeleteTextures", reinterpret_cast<void**>(&DeleteTextures)},
        {"glDisable", reinterpret_cast<void**>(&Disable)},
        {"glDrawArrays", reinterpret_cast<void**>(&DrawArrays)},
        {"glEnable", reinterpret_cast<void**>(&Enable)},
        {"glGenTextures", reinterpret_cast<void**>(&GenTextures)},
        {"glGetError", reinterpret_cast<void**>(&GetError)},
        {"glGetString", reinterpret_cast<void**>(&GetString)},
        {"glPixelStorei", reinterpret_cast<void**>(&PixelStorei)},
        {"glReadPixels", reinterpret_cast<void**>(&ReadPixels)},
        {"glTexImage2D", reinterpret_cast<void**>(&TexImage2D)},
        {"glTexParameteri", reinterpret_cast<void**>(&TexParameteri)},
        {"glTexParameteriv", reinterpret_cast<void**>(&TexParameteriv)},
        {"glTexSubImage2D", reinterpret_cast<void**>(&TexSubImage2D)},
        {"glViewport", reinterpret_cast<void**>(&Viewport)},
        {"glCreateShader", reinterpret_cast<void**>(&CreateShader)},
        {"glShaderSource", reinterpret_cast<void**>(&ShaderSource)},
        {"glCompileShader", reinterpret_cast<void**>(&CompileShader)},
        {"glGetShaderiv", reinterpret_cast<void**>(&GetShaderiv)},
        {"glDeleteShader", reinterpret_cast<void**>(&DeleteShader)},
        {"glCreateProgram", reinterpret_cast<void**>(&CreateProgram)},
        {"glAttachShader", reinterpret_cast<void**>(&AttachShader)},
        {"glLinkProgram", reinterpret_cast<void**>(&LinkProgram)},
        {"glGetProgramiv", reinterpret_cast<void**>(&GetProgramiv)},
        {"glDeleteProgram", reinterpret_cast<void**>(&DeleteProgram)},
        {"glUseProgram", reinterpret_cast<void**>(&UseProgram)},
        {"glGetUniformLocation", reinterpret_cast<void**>(&GetUniformLocation)},
        {"glUniform1i", reinterpret_cast<void**>(&Uniform1i)},
        {"glUniform1f", reinterpret_cast<void**>(&Uniform1f)},
        {"glUniform3i", reinterpret_cast<void**>(&Uniform3i)},
        {"glUniform4i", reinterpret_cast<void**>(&Uniform4i)},
        {"glGenVertexArrays", reinterpret_cast<void**>(&GenVertexArrays)},
        {"glBindVertexArray", reinterpret_cast<void**>(&BindVertexArray)},
        {"glDeleteVertexArrays", reinterpret_cast<void**>(&DeleteVertexArrays)},
        {"glGenBuffers", reinterpret_cast<void**>(&GenBuffers)},
        {"glBindBuffer", reinterpret_cast<void**>(&BindBuffer)},
        {"glBufferData", reinterpret_cast<void**>(&BufferData)},
        {"glDeleteBuffers", reinterpret_cast<void**>(&DeleteBuffers)},
        {"glVertexAttribPointer", reinterpret_cast<void**>(&VertexAttribPointer)},
        {"glEnableVertexAttribArray", reinterpret_cast<void**>(&EnableVertexAttribArray)},
        {"glGenFramebuffers", reinterpret_cast<void**>(&GenFramebuffers)},
        {"glDeleteFramebuffers", reinterpret_cast<void**>(&DeleteFramebuffers)},
        {"glBindFramebuffer", reinterpret_cast<void**>(&BindFramebuffer)},
        {"glFramebufferTexture2D", reinterpret_cast<void**>(&FramebufferTexture2D)},
        {"glBlitFramebuffer", reinterpret_cast<void**>(&BlitFramebuffer)},
        {"glBlendFuncSeparate", reinterpret_cast<void**>(&BlendFuncSeparate)},
        {"glActiveTexture", reinterpret_cast<void**>(&ActiveTexture)},
    };
    // Stops at the first name that yields null and returns true, leaving the members after it as
    // they were; the renderer's Initialize then fails.
    for (const auto& row : rows) {
        *row.slot = SDL_GL_GetProcAddress(row.name);
        if (!*row.slot) return true;
    }
    // False only when every row resolved.
    return false;
}

}  // namespace corvane
