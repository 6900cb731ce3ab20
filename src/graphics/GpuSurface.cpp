#include "graphics/GpuSurface.h"

namespace corvane {
namespace {

// Smallest power of two >= size, starting from 2 (a side of 1 gets 2).
int PowerOfTwoAtLeast(int size) {
    int side = 2;
    while (side < size) side *= 2;
    return side;
}

}  // namespace

bool CGpuSurface::Create(int width, int height, PIXEL_BITS bits, int usage) {
    m_texture.reset();
    m_locked = false;
    m_textureWidth = 0;
    m_textureHeight = 0;
    const bool renderTarget = (usage & SURFACE_RENDER_TARGET) != 0;
    const bool pow2 = m_device->RequiresPowerOfTwo();
    // A side beyond 2^30 has no power of two in an int.
    constexpr int kLargestSide = 1 << 30;
    if (pow2 && (width > kLargestSide || height > kLargestSide)) {
        Allocate(0, 0, bits, usage, false);
        return true;
    }
    if (Allocate(width, height, bits, usage, !renderTarget)) return true;
    m_textureWidth = pow2 ? PowerOfTwoAtLeast(width) : width;
    m_textureHeight = pow2 ? PowerOfTwoAtLeast(height) : height;
    m_texture = m_device->CreateTexture(m_textureWidth, m_textureHeight, bits, renderTarget);
    if (!m_texture) {
        Allocate(0, 0, bits, usage, false);
        m_textureWidth = 0;
        m_textureHeight = 0;
        return true;
    }
    // A fresh texture holds nothing; make the first GetTexture upload the zeroed copy.
    m_uploadedVersion = GetContentVersion() - 1;
    return false;
}

void CGpuSurface::Lock() {
    if (m_texture && !IsRenderTarget()) m_locked = true;
}

void CGpuSurface::Unlock() {
    if (!m_locked) return;
    m_locked = false;
    AdvanceVersion();
}

std::uint8_t* CGpuSurface::GetLine(int y) {
    return m_locked ? CSurface::GetLine(y) : nullptr;
}

void CGpuSurface::Fill(std::uint32_t value) {
    if (!m_texture) return;
    if (IsRenderTarget()) {
        m_device->ClearTarget(*m_texture, value);
        AdvanceVersion();
        return;
    }
    const bool wasLocked = m_locked;
    m_locked = true;
    CSurface::Fill(value);
    m_locked = wasLocked;
}

ITexture* CGpuSurface::GetTexture() {
    if (!m_texture) return nullptr;
    if (!IsRenderTarget() && m_uploadedVersion != GetContentVersion()) {
        // The qualified call reads the system copy whether or not a writer holds the lock.
        if (std::uint8_t* pixels = CSurface::GetLine(0)) {
            m_texture->Upload(pixels, GetWidth(), GetHeight(), GetPitch());
        }
        m_uploadedVersion = GetContentVersion();
    }
    return m_texture.get();
}

}  // namespace corvane
