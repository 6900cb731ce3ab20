// The GPU renderer: every layer is one textured quad, drawn into an off-screen back buffer that
// Present copies to the window. Rows run top to bottom in every texture and in the back buffer
// (row 0 is drawn at the bottom of clip space), so captures and render targets need no flipping;
// only Present flips onto the window. The fragment shader samples with the software compositor's
// convention and integer weights (texelFetch, no half-pixel offset), so both renderers resample
// alike; the blend equations then do each mode's arithmetic in the GPU's 8-bit precision.
#include <cstring>
#include <string>

#include "graphics/Compositor.h"
#include "graphics/GpuSurface.h"
#include "platform/sdl/GlFunctions.h"
#include "platform/sdl/GlTextureDevice.h"
#include "platform/sdl/SdlRenderers.h"

namespace corvane {
namespace {

// Passes the clip-space corner through and hands the fragment shader its point in source-rectangle
// pixels, interpolated across the quad.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 local;
out vec2 imagePoint;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    imagePoint = local;
}
)";

// The software compositor's sampler in integers: 16.16 positions, bilinear weights
// ((255 - fx)(256 - fy) >> 8) + 1 and so on, point sampling where a neighbour is missing.
const char* const kFragmentShader = R"(#version 330 core
in vec2 imagePoint;
out vec4 color;
uniform sampler2D image;
uniform sampler2D mask;
uniform bool hasMask;
uniform bool pointOnly;
uniform ivec4 source;  // left, top, width, height inside the image
uniform float layerAlpha;
uniform int mode;
uniform ivec3 key;     // red, green, blue

ivec4 Fetch(ivec2 p) { return ivec4(round(texelFetch(image, source.xy + p, 0) * 255.0)); }
int FetchMask(ivec2 p) { return int(round(texelFetch(mask, source.xy + p, 0).a * 255.0)); }

ivec4 Point(ivec2 p) {
    ivec4 c = Fetch(p);
    if (hasMask) c.a = (c.a * (FetchMask(p) + 1)) >> 8;
    return c;
}

void main() {
    ivec2 p = ivec2(floor(imagePoint * 65536.0 + 0.5));
    if (p.x < 0 || p.y < 0 || p.x >= (source.z << 16) || p.y >= (source.w << 16)) discard;
    ivec4 c;
    if (pointOnly) {
        c = Point(p >> 16);
    } else {
        ivec2 s = max(p - 32768, ivec2(0));
        ivec2 i = s >> 16;
        if (i.x + 1 >= source.z || i.y + 1 >= source.w) {
            c = Point(i);
        } else {
            ivec2 f = (s >> 8) & 255;
            int w0 = (((255 - f.x) * (256 - f.y)) >> 8) + 1;
            int w1 = ((f.x * (256 - f.y)) >> 8) + 1;
            int w2 = (((255 - f.x) * (f.y + 1)) >> 8) + 1;
            int w3 = ((f.x * (f.y + 1)) >> 8) + 1;
            ivec4 p0 = Fetch(i), p1 = Fetch(i + ivec2(1, 0));
            ivec4 p2 = Fetch(i + ivec2(0, 1)), p3 = Fetch(i + ivec2(1, 1));
            c = ((w0 * p0) >> 8) + ((w1 * p1) >> 8) + ((w2 * p2) >> 8) + ((w3 * p3) >> 8);
            if (hasMask) {
                int m = ((w0 * FetchMask(i)) >> 8) + ((w1 * FetchMask(i + ivec2(1, 0))) >> 8) +
                        ((w2 * FetchMask(i + ivec2(0, 1))) >> 8) +
                        ((w3 * FetchMask(i + ivec2(1, 1))) >> 8);
                c.a = (c.a * (m + 1)) >> 8;
            }
        }
    }
    if (mode == 3) {
        if (c.rgb == key) discard;
        c.a = 255;
    }
    vec3 s = vec3(c.rgb) / 255.0;
    float a = float(c.a) / 255.0 * layerAlpha;
    if (mode == 2) color = vec4(mix(vec3(1.0), s, a), 1.0);
    else if (mode == 4) color = vec4(s * a, 1.0);
    else color = vec4(s, a);
}
)";

// Colour blend factors per mode (normal, add, multiply, colour key, screen); the destination's
// alpha is always kept.
const struct {
    // The table is indexed directly by mode. Multiply gives destination times source colour, which
    // is why the shader fades a multiply source toward white by its alpha. Screen gives s + d -
    // s*d, with the shader's s already multiplied by alpha. Colour key blends like normal after
    // the shader sets its alpha to opaque.
    GLenum source, destination;
} kBlendFactors[] = {
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_SRC_ALPHA, GL_ONE},
    {GL_ZERO, GL_SRC_COLOR},
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE},
};

class CGlRenderer;

// Hands itself to the renderer in Draw; its shared pointer keeps the renderer alive as long as any
// layer exists.
class CGlLayer : public CImageLayerBase {
public:
    explicit CGlLayer(std::shared_ptr<CGlRenderer> renderer) : m_renderer(std::move(renderer)) {}
    void Draw(const CMatrix2D& world, float alpha) override;

private:
    std::shared_ptr<CGlRenderer> m_renderer;
};

class CGlRenderer : public IGraphicsRenderer, public std::enable_shared_from_this<CGlRenderer> {
public:
    explicit CGlRenderer(SDL_Window* window) : m_window(window) {}
    ~CGlRenderer() override;

    bool Initialize(int clientWidth, int clientHeight) override;
    void BeginFrame() override { SDL_GL_MakeCurrent(m_window, m_context); }
    void Present() override;
    void ClearTarget() override;
    int GetBackBufferWidth() const override { return m_backBuffer ? m_backBuffer->GetWidth() : 0; }
    int GetBackBufferHeight() const override {
        return m_backBuffer ? m_backBuffer->GetHeight() : 0;
    }
    std::shared_ptr<ISurface> GetTarget() override {
        return m_target ? m_target : std::shared_ptr<ISurface>(m_backBuffer);
    }
    void SetTarget(std::shared_ptr<ISurface> target) override;
    void CaptureScreen(ISurface& surface) override;
    std::shared_ptr<IImageLayer> CreateLayer() override {
        return std::make_shared<CGlLayer>(shared_from_this());
    }
    std::shared_ptr<ISurface> CreateSurface() override {
        return std::make_shared<CGpuSurface>(m_device);
    }
    bool IsSoftware() const override { return false; }
    std::string DeviceName() const override { return m_deviceName; }

    void DrawLayer(const IImageLayer& layer, const CMatrix2D& world, float alpha);

private:
    bool BuildProgram();
    // Only called once Initialize has made the back buffer.
    CGpuSurface& Target() { return m_target ? *m_target : *m_backBuffer; }

    SDL_Window* m_window;
    SDL_GLContext m_context = nullptr;
    // Shared with the texture device made in Initialize.
    std::shared_ptr<CGlFunctions> m_gl = std::make_shared<CGlFunctions>();
    std::string m_deviceName;
    GLuint m_program = 0, m_vertexArray = 0, m_vertexBuffer = 0;
    struct {
        GLint image, mask, hasMask, pointOnly, source, layerAlpha, mode, key;
    } m_uniforms{};
    std::shared_ptr<ITextureDevice> m_device;
    std::shared_ptr<CGpuSurface> m_backBuffer;
    std::shared_ptr<CGpuSurface> m_target;
};

// Surfaces are dropped and GL objects deleted while this context is current and before it is
// deleted; with no context, Initialize never made any of them.
CGlRenderer::~CGlRenderer() {
    if (!m_context) return;
    SDL_GL_MakeCurrent(m_window, m_context);
    m_target.reset();
    m_backBuffer.reset();
    if (m_vertexBuffer) m_gl->DeleteBuffers(1, &m_vertexBuffer);
    if (m_vertexArray) m_gl->DeleteVertexArrays(1, &m_vertexArray);
    if (m_program) m_gl->DeleteProgram(m_program);
    SDL_GL_DeleteContext(m_context);
}

// Returns true on failure. Compiles both shaders, links them and looks up the uniforms, then makes
// the vertex array and buffer that every draw reuses.
bool CGlRenderer::BuildProgram() {
    auto compile = [&](GLenum kind, const char* text) {
        const GLuint shader = m_gl->CreateShader(kind);
        m_gl->ShaderSource(shader, 1, &text, nullptr);
        m_gl->CompileShader(shader);
        GLint ok = 0;
        m_gl->GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            m_gl->DeleteShader(shader);
            return GLuint(0);
        }
        return shader;
    };
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vertex || !fragment) {
        if (vertex) m_gl->DeleteShader(vertex);
        if (fragment) m_gl->DeleteShader(fragment);
        return true;
    }
    m_program = m_gl->CreateProgram();
    m_gl->AttachShader(m_program, vertex);
    m_gl->AttachShader(m_program, fragment);
    m_gl->LinkProgram(m_program);
    // A shader deleted while attached lives on in the program until the program is deleted.
    m_gl->DeleteShader(vertex);
    m_gl->DeleteShader(fragment);
    GLint linked = 0;
    m_gl->GetProgramiv(m_program, GL_LINK_STATUS, &linked);
    // On a link failure m_program stays set, and the destructor deletes it.
    if (!linked) return true;
    const struct {
        GLint* slot;
        const char* name;
    } uniforms[] = {
        {&m_uniforms.image, "image"},     {&m_uniforms.mask, "mask"},
        {&m_uniforms.hasMask, "hasMask"}, {&m_uniforms.pointOnly, "pointOnly"},
        {&m_uniforms.source, "source"},   {&m_uniforms.layerAlpha, "layerAlpha"},
        {&m_uniforms.mode, "mode"},       {&m_uniforms.key, "key"},
    };
    // A name the linker dropped gets -1, and GL ignores uniform calls on -1.
    for (const auto& u : uniforms) *u.slot = m_gl->GetUniformLocation(m_program, u.name);
    m_gl->UseProgram(m_program);
    // The image is sampled from texture unit 0 and the mask from unit 1, matching the bindings in
    // DrawLayer.
    m_gl->Uniform1i(m_uniforms.image, 0);
    m_gl->Uniform1i(m_uniforms.mask, 1);

    m_gl->GenVertexArrays(1, &m_vertexArray);
    m_gl->BindVertexArray(m_vertexArray);
    m_gl->GenBuffers(1, &m_vertexBuffer);
    m_gl->BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    // Room for 4 vertices of 4 floats each (position xy, local xy); DrawLayer uploads the data on
    // each draw.
    m_gl->BufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_STREAM_DRAW);
    // The stride is 16 bytes, and attribute 1 starts 8 bytes in.
    m_gl->VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    m_gl->VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                              reinterpret_cast<void*>(2 * sizeof(float)));
    m_gl->EnableVertexAttribArray(0);
    m_gl->EnableVertexAttribArray(1);
    // Any GL error raised while building counts as a failure.
    return m_gl->GetError() != GL_NO_ERROR;
}

// A second call sizes the back buffer anew (the window was resized).
bool CGlRenderer::Initialize(int clientWidth, int clientHeight) {
    if (clientWidth <= 0 || clientHeight <= 0) return true;
    // Only the first call creates the context, function table, program and texture device; later
    // calls only remake the back buffer.
    if (!m_context) {
        SetGlWindowAttributes();
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context) return true;
        // SDL_GL_CreateContext made the new context current, which Load needs.
        if (m_gl->Load()) return true;
        const GLubyte* name = m_gl->GetString(GL_RENDERER);
        // GetString can return null, and the name is then empty.
        m_deviceName = name ? reinterpret_cast<const char*>(name) : "";
        if (BuildProgram()) return true;
        m_device = CreateGlTextureDevice(m_gl);
    }
    SDL_GL_MakeCurrent(m_window, m_context);
    m_backBuffer = std::make_shared<CGpuSurface>(m_device);
    if (m_backBuffer->Create(clientWidth, clientHeight, ISurface::PIXEL_BITS_32,
                             SURFACE_RENDER_TARGET)) {
        return true;
    }
    // Swaps wait for vertical sync.
    SDL_GL_SetSwapInterval(1);
    // A fresh back buffer starts cleared.
    ClearTarget();
    return false;
}

void CGlRenderer::ClearTarget() {
    if (!m_backBuffer) return;
    // Clears whichever surface is the target: the render target if one is set, else the back
    // buffer.
    if (ITexture* texture = Target().GetTexture()) m_device->ClearTarget(*texture, 0);
}

void CGlRenderer::SetTarget(std::shared_ptr<ISurface> target) {
    auto gpu = std::dynamic_pointer_cast<CGpuSurface>(target);
    // Anything that is not a GPU render target falls back to drawing into the back buffer.
    m_target = gpu && gpu->IsRenderTarget() ? gpu : nullptr;
}

void CGlRenderer::Present() {
    ITexture* back = m_backBuffer ? m_backBuffer->GetTexture() : nullptr;
    if (!back) return;
    int width = 0, height = 0;
    // The drawable can differ in size from the back buffer. The blit is 1:1, and any part it
    // leaves uncovered keeps the black clear.
    SDL_GL_GetDrawableSize(m_window, &width, &height);
    m_gl->BindFramebuffer(GL_READ_FRAMEBUFFER, GlFramebufferName(*back));
    m_gl->BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    m_gl->Viewport(0, 0, width, height);
    m_gl->ClearColor(0, 0, 0, 1);
    m_gl->Clear(GL_COLOR_BUFFER_BIT);
    // The back buffer keeps row 0 at the top; the window's row 0 is at the bottom.
    const int w = m_backBuffer->GetWidth(), h = m_backBuffer->GetHeight();
    // Destination rows run from height down to height - h. With a 600-row drawable and h = 600,
    // back-buffer row 0 lands at the window's top.
    m_gl->BlitFramebuffer(0, 0, w, h, 0, height, w, height - h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(m_window);
}

void CGlRenderer::CaptureScreen(ISurface& surface) {
    ITexture* back = m_backBuffer ? m_backBuffer->GetTexture() : nullptr;
    if (!back) return;
    const int w = m_backBuffer->GetWidth(), h = m_backBuffer->GetHeight();
    // Create returning true means failure, and nothing is read then.
    if (surface.Create(w, h, ISurface::PIXEL_BITS_24, 0)) return;
    surface.Lock();
    // ReadPixels writes 4 bytes per pixel, so the copy happens only when the surface's rows are
    // exactly 4*w bytes. Framebuffer row 0 is the back buffer's top row, so the rows land in
    // order.
    if (surface.GetLine(0) && surface.GetPitch() == 4 * w) {
        m_gl->BindFramebuffer(GL_FRAMEBUFFER, GlFramebufferName(*back));
        // A pack alignment of 4 matches that pitch, so no row padding is added.
        m_gl->PixelStorei(GL_PACK_ALIGNMENT, 4);
        m_gl->ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, surface.GetLine(0));
    }
    surface.Unlock();
}

void CGlRenderer::DrawLayer(const IImageLayer& layer, const CMatrix2D& world, float alpha) {
    const int a = LayerAlphaByte(alpha);
    auto* image = dynamic_cast<CGpuSurface*>(layer.GetImage().get());
    // A fully transparent layer, or one whose image is not a GPU surface, draws nothing.
    if (a == 0 || !image) return;
    CRect source;
    CMatrix2D sourceWorld;
    // ShownPart yields the visible source rectangle and the transform from its local pixels to
    // target pixels; false means nothing is visible.
    if (!ShownPart(*image, layer.GetClip(), world, source, sourceWorld)) return;
    const int mode = layer.GetMode();
    // Keeps the indexing into kBlendFactors in range.
    if (mode < BLEND_NORMAL || mode > BLEND_SCREEN) return;
    ITexture* texture = image->GetTexture();
    auto* mask = dynamic_cast<CGpuSurface*>(layer.GetMask().get());
    // A mask without a texture counts as no mask.
    ITexture* maskTexture = mask ? mask->GetTexture() : nullptr;
    if (!texture) return;

    if (!m_backBuffer) return;
    CGpuSurface& target = Target();
    ITexture* targetTexture = target.GetTexture();
    if (!targetTexture) return;
    // Draws into the set render target, else into the back buffer.
    m_gl->BindFramebuffer(GL_FRAMEBUFFER, GlFramebufferName(*targetTexture));
    const float tw = float(target.GetWidth()), th = float(target.GetHeight());
    m_gl->Viewport(0, 0, target.GetWidth(), target.GetHeight());

    const float w = float(source.GetWidth()), h = float(source.GetHeight());
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    float vertices[16];
    for (int i = 0; i < 4; ++i) {
        float x, y;
        sourceWorld.TransformPoint(corners[i][0], corners[i][1], x, y);
        // Maps target pixels to clip space, so x from 0 to tw becomes -1 to 1, e.g. 320 of 640
        // becomes 0. Row 0 maps to -1, the bottom of clip space, so the texture's memory rows stay
        // top to bottom.
        vertices[4 * i + 0] = 2.0f * x / tw - 1.0f;
        vertices[4 * i + 1] = 2.0f * y / th - 1.0f;
        // The local point is in source-rectangle pixels, with corners in fan order (0,0), (w,0),
        // (w,h), (0,h).
        vertices[4 * i + 2] = corners[i][0];
        vertices[4 * i + 3] = corners[i][1];
    }
    m_gl->UseProgram(m_program);
    m_gl->BindVertexArray(m_vertexArray);
    m_gl->BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    m_gl->BufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    // Unit 1 is set first so that unit 0 is left active. With no mask, unit 1 gets texture 0 and
    // hasMask keeps the shader from reading it.
    m_gl->ActiveTexture(GL_TEXTURE1);
    m_gl->BindTexture(GL_TEXTURE_2D, maskTexture ? GlTextureName(*maskTexture) : 0);
    m_gl->ActiveTexture(GL_TEXTURE0);
    m_gl->BindTexture(GL_TEXTURE_2D, GlTextureName(*texture));
    m_gl->Uniform1i(m_uniforms.hasMask, maskTexture != nullptr);
    // Colour key compares exact texel colours, so it never blends neighbours; a quad whose
    // transform reports IsLinearIdentity also samples single texels.
    m_gl->Uniform1i(m_uniforms.pointOnly,
                    mode == BLEND_COLOR_KEY || sourceWorld.IsLinearIdentity());
    // The shader adds left and top to every fetch and discards points beyond width and height.
    // E.g. image point 3.5 becomes 3.5*65536 = 229376, and the bilinear path subtracts half a
    // texel to get 196608. So texel 3 with fraction 0 gets weight ((255*256)>>8)+1 = 256, and each
    // neighbour gets 1.
    m_gl->Uniform4i(m_uniforms.source, source.GetLeft(), source.GetTop(), source.GetWidth(),
                    source.GetHeight());
    m_gl->Uniform1f(m_uniforms.layerAlpha, float(a) / 255.0f);
    m_gl->Uniform1i(m_uniforms.mode, mode);
    const std::uint32_t key = layer.GetColorKey();
    // Red comes from bits 16-23, green from 8-15 and blue from 0-7, in the order of the shader's
    // key.
    m_gl->Uniform3i(m_uniforms.key, int((key >> 16) & 0xFF), int((key >> 8) & 0xFF),
                    int(key & 0xFF));
    // Blending is skipped only for an opaque, unmasked, normal layer whose image has 24 bits per
    // pixel; every other case may need the source alpha or the mode's blend.
    const bool blend = a != 255 || mode != BLEND_NORMAL || maskTexture ||
                       image->GetPixelBits() != ISurface::PIXEL_BITS_24;
    if (blend) {
        m_gl->Enable(GL_BLEND);
        m_gl->BlendFuncSeparate(kBlendFactors[mode].source, kBlendFactors[mode].destination,
                                GL_ZERO, GL_ONE);
    } else {
        m_gl->Disable(GL_BLEND);
    }
    m_gl->Disable(GL_CULL_FACE);  // mirrored layers turn their quad over
    m_gl->DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    target.ContentWritten();
}

void CGlLayer::Draw(const CMatrix2D& world, float alpha) {
    m_renderer->DrawLayer(*this, world, alpha);
}

}  // namespace

// These attributes are read when the context is created: a double-buffered 3.3 core context, as
// the #version 330 core shaders need.
void SetGlWindowAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// make_shared lets CreateLayer call shared_from_this; nothing touches GL until Initialize.
std::shared_ptr<IGraphicsRenderer> CreateGlRenderer(SDL_Window* window) {
    return std::make_shared<CGlRenderer>(window);
}

}  // namespace corvane
