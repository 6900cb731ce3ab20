// Every OpenGL entry point the GPU renderer and its textures call, fetched from the current
// context through SDL_GL_GetProcAddress. Nothing links libGL: SDL loads the GL library only when
// a GL window is made, so a run on the software renderer never maps it.
#pragma once

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_opengl_glext.h>

namespace corvane {

struct CGlFunctions {
    // OpenGL 1.1
    decltype(&glBindTexture) BindTexture;
    decltype(&glClear) Clear;
    decltype(&glClearColor) ClearColor;
    decltype(&glDeleteTextures) DeleteTextures;
    decltype(&glDisable) Disable;
    decltype(&glDrawArrays) DrawArrays;
    decltype(&glEnable) Enable;
    decltype(&glGenTextures) GenTextures;
    decltype(&glGetError) GetError;
    decltype(&glGetString) GetString;
    decltype(&glPixelStorei) PixelStorei;
    decltype(&glReadPixels) ReadPixels;
    decltype(&glTexImage2D) TexImage2D;
    decltype(&glTexParameteri) TexParameteri;
    decltype(&glTexParameteriv) TexParameteriv;
    decltype(&glTexSubImage2D) TexSubImage2D;
    decltype(&glViewport) Viewport;
    // Later versions
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLUNIFORM1FPROC Uniform1f;
    PFNGLUNIFORM3IPROC Uniform3i;
    PFNGLUNIFORM4IPROC Uniform4i;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLDELETEBUFFERSPROC DeleteBuffers;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLBLENDFUNCSEPARATEPROC BlendFuncSeparate;
    PFNGLACTIVETEXTUREPROC ActiveTexture;

    // Fills every entry from the current context; true when one is missing.
    bool Load();
};

}  // namespace corvane
