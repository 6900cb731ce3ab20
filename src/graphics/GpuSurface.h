// A surface backed by a GPU texture with a copy of its pixels in system memory. Writers work on
// the copy between Lock and Unlock; the renderer asks for the texture, which is uploaded only
// when the content version moved since the last upload. A render-target surface has no copy: the
// GPU draws into it, it cannot be locked, and Fill clears it on the GPU.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/Surface.h"

namespace corvane {

// One texture of one level, owned by the surface that made it.
class ITexture {
public:
    virtual ~ITexture() = default;
    // Copies width x height pixels, rows `pitch` bytes apart in the surface's byte order, into the
    // top-left corner of the texture.
    virtual void Upload(const std::uint8_t* pixels, int width, int height, int pitch) = 0;
};

// The part of the GPU renderer that makes and clears textures.
class ITextureDevice {
public:
    virtual ~ITextureDevice() = default;
    // True when textures must have power-of-two sides.
    virtual bool RequiresPowerOfTwo() const = 0;
    // A new texture, or null when the device refuses it (for example out of video memory).
    virtual std::unique_ptr<ITexture> CreateTexture(int width, int height,
                                                    ISurface::PIXEL_BITS bits,
                                                    bool renderTarget) = 0;
    // Makes a render-target texture the current target and clears it to the 0xAARRGGBB colour;
    // it stays the current target.
    virtual void ClearTarget(ITexture& target, std::uint32_t color) = 0;
};

class CGpuSurface : public CSurface {
public:
    explicit CGpuSurface(std::shared_ptr<ITextureDevice> device) : m_device(std::move(device)) {}

    // Also fails when the device refuses the texture; the surface then has no texture, no
    // pixels and a size of 0 x 0.
    bool Create(int width, int height, PIXEL_BITS bits, int usage) override;
    void Lock() override;
    void Unlock() override;
    std::uint8_t* GetLine(int y) override;
    // Writes the system copy whether locked or not; a render target is cleared on the GPU.
    void Fill(std::uint32_t value) override;
    void Clear() override { Fill(0); }

    // The allocated texture size, at least the surface size (power-of-two sides where the
    // device requires them).
    virtual int GetTextureWidth() const { return m_textureWidth; }
    virtual int GetTextureHeight() const { return m_textureHeight; }
    // The texture, uploaded first when the pixels changed since the last upload; null without
    // a texture. The surface keeps ownership.
    ITexture* GetTexture();
    bool IsRenderTarget() const { return (GetUsage() & SURFACE_RENDER_TARGET) != 0; }

private:
    std::shared_ptr<ITextureDevice> m_device;
    std::unique_ptr<ITexture> m_texture;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    bool m_locked = false;
    std::uint64_t m_uploadedVersion = 0;
};

}  // namespace corvane
