/*
 * Creates and fills GL textures for GPU surfaces, making every GL call through one shared
 * CGlFunctions table. CreateTexture picks a kFormats row by the surface's pixel bits and allocates
 * texture storage. For a render target it also makes a framebuffer with the texture as its colour
 * attachment. It hands both names to a CGlTexture, which deletes them when it is destroyed. Upload
 * then copies rows of pixels into the texture, and ClearTarget fills a render target's
 * framebuffer. The two name functions cast an ITexture back to read its GL names, so they accept
 * only textures this device made.
 */
#include "platform/sdl/GlTextureDevice.h"

namespace corvane {
namespace {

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
    CGlTexture(std::shared_ptr<const CGlFunctions> gl, const CGlFormat& format, GLuint texture,
               GLuint framebuffer)
        : m_gl(std::move(gl)), m_format(format), m_texture(texture), m_framebuffer(framebuffer) {}
    ~CGlTexture() override {
        if (m_framebuffer) m_gl->DeleteFramebuffers(1, &m_framebuffer);
        m_gl->DeleteTextures(1, &m_texture);
    }

    void Upload(const std::uint8_t* pixels, int width, int height, int pitch) override {
        // Only the one-channel format uploads one byte per pixel; both BGRA rows take four.
        const int bytesPerPixel = m_format.uploadFormat == GL_RED ? 1 : 4;
        m_gl->BindTexture(GL_TEXTURE_2D, m_texture);
        // Alignment 1 lets GL read each row at the stride given, even when that stride is not a
        // multiple of four bytes.
        m_gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // GL wants the row length in pixels, not bytes: a pitch of 1024 with 4 bytes per pixel
        // gives rows of 256 pixels, so any padding past width is skipped.
        m_gl->PixelStorei(GL_UNPACK_ROW_LENGTH, pitch / bytesPerPixel);
        m_gl->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, m_format.uploadFormat,
                            GL_UNSIGNED_BYTE, pixels);
        // Restores the default so later uploads through the same context read tightly packed rows.
        m_gl->PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    GLuint Framebuffer() const { return m_framebuffer; }
    GLuint Texture() const { return m_texture; }

private:
    std::shared_ptr<const CGlFunctions> m_gl;
    // Refers into the static kFormats array, so it stays valid for as long as the texture lives.
    const CGlFormat& m_format;  // a row of kFormats
    GLuint m_texture;
    GLuint m_framebuffer;
};

class CGlTextureDevice : public ITextureDevice {
public:
    explicit CGlTextureDevice(std::shared_ptr<const CGlFunctions> gl) : m_gl(std::move(gl)) {}

    // GL 3.3 takes any texture size.
    bool RequiresPowerOfTwo() const override { return false; }

    std::unique_ptr<ITexture> CreateTexture(int width, int height, ISurface::PIXEL_BITS bits,
                                            bool renderTarget) override {
        const CGlFunctions& gl = *m_gl;
        const CGlFormat& format = kFormats[bits];
        // Drains errors left by earlier calls, so the single check after setup reports only
        // failures from making this texture.
        while (gl.GetError() != GL_NO_ERROR) {
        }
        GLuint texture = 0;
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        // Null data allocates width by height storage without filling it; Upload fills it later.
        gl.TexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0,
                      format.uploadFormat, GL_UNSIGNED_BYTE, nullptr);
        // A single mip level keeps the texture complete without mipmaps under the linear filters
        // set next.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
        GLuint framebuffer = 0;
        // Only render targets get a framebuffer; other textures keep the name 0, which the
        // destructor and GlFramebufferName read as none.
        if (renderTarget) {
            gl.GenFramebuffers(1, &framebuffer);
            gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture,
                                    0);
        }
        // Any error from allocation, parameters or attachment deletes what was made and returns
        // null.
        if (gl.GetError() != GL_NO_ERROR) {
            if (framebuffer) gl.DeleteFramebuffers(1, &framebuffer);
            gl.DeleteTextures(1, &texture);
            return nullptr;
        }
        // The texture shares the function table, so it can still delete its names later.
        return std::make_unique<CGlTexture>(m_gl, format, texture, framebuffer);
    }

    void ClearTarget(ITexture& target, std::uint32_t color) override {
        // The cast holds only for textures made by this device.
        auto& texture = static_cast<CGlTexture&>(target);
        m_gl->BindFramebuffer(GL_FRAMEBUFFER, texture.Framebuffer());
        // color is read as 0xAARRGGBB: 0x80FF0000 clears to full red with alpha 128/255.
        m_gl->ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                         (color & 0xFF) / 255.0f, (color >> 24) / 255.0f);
        m_gl->Clear(GL_COLOR_BUFFER_BIT);
    }

private:
    std::shared_ptr<const CGlFunctions> m_gl;
};

}  // namespace

unsigned GlTextureName(ITexture& texture) {
    return static_cast<CGlTexture&>(texture).Texture();
}

unsigned GlFramebufferName(ITexture& texture) {
    return static_cast<CGlTexture&>(texture).Framebuffer();
}

std::shared_ptr<ITextureDevice> CreateGlTextureDevice(std::shared_ptr<const CGlFunctions> gl) {
    return std::make_shared<CGlTextureDevice>(std::move(gl));
}

}  // namespace corvane
