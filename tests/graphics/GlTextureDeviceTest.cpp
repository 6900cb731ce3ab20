/*
 * Tests the OpenGL texture device in a real hidden GL context. The fixture's SetUp builds the
 * window and context, loads the GL functions and creates the device. Each test then makes a
 * CGpuSurface on that device, writes or fills it, and reads the result back through GL calls.
 */
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/sdl/GlTextureDevice.h"

namespace corvane {
namespace {

// A hidden window with a GL 3.3 core context. The tests run only when CORVANE_GL_TESTS is set,
// because the regular run has no display and the GL drivers leave allocations that the leak
// checker reports:
//   CORVANE_GL_TESTS=1 ASAN_OPTIONS=detect_leaks=0 xvfb-run -a corvane_tests_graphics
class GlTextureDevice : public ::testing::Test {
protected:
    // Missing setup for the display or context skips the test rather than failing it. Only a
    // failed GL function load is an error.
    void SetUp() override {
        if (!std::getenv("CORVANE_GL_TESTS")) GTEST_SKIP() << "CORVANE_GL_TESTS is not set";
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        m_window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_window) GTEST_SKIP() << SDL_GetError();
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context) GTEST_SKIP() << SDL_GetError();
        auto gl = std::make_shared<CGlFunctions>();
        ASSERT_FALSE(gl->Load());
        m_device = CreateGlTextureDevice(gl);
    }
    // The device is dropped first, while the GL context still exists. Context, window and
    // subsystem then go in reverse order of creation. The null checks cover a SetUp that skipped
    // part way.
    void TearDown() override {
        m_device.reset();
        if (m_context) SDL_GL_DeleteContext(m_context);
        if (m_window) SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    std::shared_ptr<ITextureDevice> m_device;
};

// The texture that the last upload bound, read back in the surface's byte order.
std::vector<std::uint8_t> BoundTexture(GLenum format, int bytes) {
    // Pack alignment 1 keeps rows unpadded: an 8-bit row of 3 pixels is 3 bytes, which the default
    // alignment of 4 would pad.
    std::vector<std::uint8_t> out(bytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

TEST_F(GlTextureDevice, UploadsPixelsInTheSurfaceByteOrder) {
    struct Case {
        ISurface::PIXEL_BITS bits;
        GLenum readFormat;
    } cases[] = {{ISurface::PIXEL_BITS_32, GL_BGRA}, {ISurface::PIXEL_BITS_8, GL_RED}};
    for (const Case& c : cases) {
        CGpuSurface surface(m_device);
        ASSERT_FALSE(surface.Create(3, 2, c.bits, 0)) << c.bits;
        std::vector<std::uint8_t> pattern(surface.GetByteSize());
        for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = std::uint8_t(i * 11 + 1);
        // The texture is read right after Unlock and GetTexture, so the upload must be done by
        // then.
        surface.Lock();
        for (int y = 0; y < 2; ++y) {
            std::copy_n(&pattern[y * surface.GetPitch()], surface.GetPitch(), surface.GetLine(y));
        }
        surface.Unlock();
        ASSERT_NE(surface.GetTexture(), nullptr);
        EXPECT_EQ(BoundTexture(c.readFormat, surface.GetByteSize()), pattern) << c.bits;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.bits;
    }
}

TEST_F(GlTextureDevice, RenderTargetFillClearsOnTheGpu) {
    CGpuSurface surface(m_device);
    ASSERT_FALSE(surface.Create(4, 4, ISurface::PIXEL_BITS_32, SURFACE_RENDER_TARGET));
    // 0x80FF0000 is alpha 0x80 with full red, read back as RGBA 255,0,0 and about 128. A tolerance
    // of 1 allows for rounding.
    surface.Fill(0x80FF0000);
    std::uint8_t rgba[4] = {};
    // glReadPixels reads the bound framebuffer, so Fill is expected to leave the render target
    // bound.
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_NEAR(rgba[3], 128, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace corvane
