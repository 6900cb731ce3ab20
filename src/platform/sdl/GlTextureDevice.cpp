#include "platform/sdl/GlTextureDevice.h"

#include <SDL.h>
#include <SDL_opengl.h>

namespace corvane {
namespace {

using GenFramebuffers = void (*)(GLsizei, GLuint*);
using DeleteFramebuffers = void (*)(GLsizei, const GLuint*);
using BindFramebuffer = void (*)(GLenum, GLuint);
using FramebufferTexture2D = void (*)(GLenum, GLenum, GLenum, GLuint, GLint);

struct CFramebufferCalls {
    GenFramebuffers gen = nullptr;
    DeleteFramebuffers destroy = nullptr;
    BindFramebuffer bind = nullptr;
    FramebufferTexture2D attach = nullptr;
};

// Texture formats per pixel format, with the swizzle that gives the sampled colour.
struct CGlFormat {
    GLint internalFormat;
    GLenum uploadFormat;
    GLint swizzle[4];
};

const CGlFormat kFormats[] = {
    {GL_R8, GL_RED, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}},        // PIXEL_BITS_8
    {GL_RGBA8, GL_BGRA, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},    // PIXEL_BITS_24
    {GL_RGBA8, GL_BGRA, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},  // PIXEL_BITS_32
};

class CGlTexture : public ITexture {
public:
    CGlTexture(const CFramebufferCalls& calls, const CGlFormat& format, GLuint texture,
               GLuint framebuffer)
        : m_calls(calls), m_format(format), m_texture(texture), m_framebuffer(framebuffer) {}
    ~CGlTexture() override {
        if (m_framebuffer) m_calls.destroy(1, &m_framebuffer);
        glDeleteTextures(1, &m_texture);
    }

    void Upload(const std::uint8_t* pixels, int width, int height, int pitch) override {
        const int bytesPerPixel = m_format.uploadFormat == GL_RED ? 1 : 4;
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / bytesPerPixel);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, m_format.uploadFormat,
                        GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    GLuint Framebuffer() const { return m_framebuffer; }
    GLuint Texture() const { return m_texture; }

private:
    CFramebufferCalls m_calls;
    const CGlFormat& m_format;  // a row of kFormats
    GLuint m_texture;
    GLuint m_framebuffer;
};

class CGlTextureDevice : public ITextureDevice {
public:
    explicit CGlTextureDevice(const CFramebufferCalls& calls) : m_calls(calls) {}

    // GL 3.3 takes any texture size.
    bool RequiresPowerOfTwo() const override { return false; }

    std::unique_ptr<ITexture> CreateTexture(int width, int height, ISurface::PIXEL_BITS bits,
                                            bool renderTarget) override {
        const CGlFormat& format = kFormats[bits];
        while (glGetError() != GL_NO_ERROR) {
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0, format.uploadFormat,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
        GLuint framebuffer = 0;
        if (renderTarget) {
            m_calls.gen(1, &framebuffer);
            m_calls.bind(GL_FRAMEBUFFER, framebuffer);
            m_calls.attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        }
        if (glGetError() != GL_NO_ERROR) {
            if (framebuffer) m_calls.destroy(1, &framebuffer);
            glDeleteTextures(1, &texture);
            return nullptr;
        }
        return std::make_unique<CGlTexture>(m_calls, format, texture, framebuffer);
    }

    void ClearTarget(ITexture& target, std::uint32_t color) override {
        auto& texture = static_cast<CGlTexture&>(target);
        m_calls.bind(GL_FRAMEBUFFER, texture.Framebuffer());
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                     (color & 0xFF) / 255.0f, (color >> 24) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

private:
    CFramebufferCalls m_calls;
};

}  // namespace

unsigned GlTextureName(ITexture& texture) {
    return static_cast<CGlTexture&>(texture).Texture();
}

unsigned GlFramebufferName(ITexture& texture) {
    return static_cast<CGlTexture&>(texture).Framebuffer();
}

std::shared_ptr<ITextureDevice> CreateGlTextureDevice() {
    CFramebufferCalls calls;
    calls.gen = reinterpret_cast<GenFramebuffers>(SDL_GL_GetProcAddress("glGenFramebuffers"));
    calls.destroy =
        reinterpret_cast<DeleteFramebuffers>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
    calls.bind = reinterpret_cast<BindFramebuffer>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    calls.attach =
        reinterpret_cast<FramebufferTexture2D>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
    if (!calls.gen || !calls.destroy || !calls.bind || !calls.attach) return nullptr;
    return std::make_shared<CGlTextureDevice>(calls);
}

}  // namespace corvane
