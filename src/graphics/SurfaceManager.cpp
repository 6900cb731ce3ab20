/*
 * Keeps each named image loaded once and shared. m_active and m_users hold images in use, with one
 * count per Acquire; at count zero Release moves an image to m_cache, with its name queued
 * oldest-first in m_age, and m_counted and m_total account the bytes of both. CreateImage's images
 * are unnamed: their bytes go to a shared counter that their own deleter lowers. Cached images are
 * dropped oldest-first to keep m_total within m_limit before loads, and to keep all bytes within
 * m_budget.
 */
#include "graphics/SurfaceManager.h"

#include <algorithm>

namespace corvane {

CSurfaceManager::CSurfaceManager(std::shared_ptr<ISurfaceFactory> renderer,
                                 std::shared_ptr<CImageLoaders> loaders, int limit,
                                 std::int64_t budget)
    : m_renderer(std::move(renderer)),
      m_loaders(std::move(loaders)),
      m_limit(limit),
      m_budget(std::max<std::int64_t>(budget, limit)) {}

CImageLimits CSurfaceManager::RoomyLimits() const {
    std::int64_t cached = 0;
    for (const auto& entry : m_cache) cached += m_counted.at(entry.second.get());
    // Cached images can be dropped, so only images in use take room: with budget 100, total 70 (30
    // of it cached) and unnamed 10, the room is 100 - 50 = 50 bytes.
    const std::int64_t inUse = m_total - cached + *m_unnamed;
    CImageLimits limits = m_loaders->GetLimits();
    limits.maxBytes = std::min(limits.maxBytes, m_budget - inUse);
    return limits;
}

void CSurfaceManager::MakeRoom(std::int64_t incoming) {
    // Only cached images are dropped, so with everything in use the total can stay over budget.
    while (m_total + *m_unnamed + incoming > m_budget && !m_age.empty()) {
        auto cached = m_cache.find(m_age.front());
        Forget(cached->second.get());
        m_cache.erase(cached);
        m_age.pop_front();
    }
}

std::shared_ptr<ISurface> CSurfaceManager::Refused(const CImageRefusal& image) {
    const bool fitsAlone = m_loaders->GetLimits().Admits(image.width, image.height, image.bits);
    // If the loaders' own limits would admit the image, only the budget refused it.
    m_failure = {fitsAlone ? CFailure::OVER_BUDGET : CFailure::TOO_LARGE, image};
    return nullptr;
}

std::shared_ptr<ISurface> CSurfaceManager::Acquire(const std::string& name) {
    m_failure = {};
    if (auto active = m_active.find(name); active != m_active.end()) {
        ++m_users[active->second.get()].count;
        return active->second;
    }
    if (auto cached = m_cache.find(name); cached != m_cache.end()) {
        std::shared_ptr<ISurface> surface = cached->second;
        m_cache.erase(cached);
        // The image stays in m_counted and m_total, which count cached and active images alike.
        m_age.erase(std::find(m_age.begin(), m_age.end(), name));
        m_active[name] = surface;
        m_users[surface.get()] = CUse{name, 1};
        return surface;
    }
    // Trim does not know the size of the image about to load, so it runs before the load.
    Trim();
    std::shared_ptr<ISurface> surface = m_renderer->CreateSurface();
    if (!surface) {
        m_failure.kind = CFailure::FAILED;
        return nullptr;
    }
    // The decoders refuse, from the header, an image the budget has no room for; the loaders
    // are shared, so their own limits come back afterwards.
    const CImageLimits limits = m_loaders->GetLimits();
    m_loaders->SetLimits(RoomyLimits());
    const bool failed = m_loaders->LoadByName(*surface, name);
    m_loaders->SetLimits(limits);
    if (failed) {
        if (!m_loaders->GetRefusal().IsEmpty()) return Refused(m_loaders->GetRefusal());
        m_failure.kind = CFailure::FAILED;
        return nullptr;
    }
    m_active[name] = surface;
    m_users[surface.get()] = CUse{name, 1};
    m_counted[surface.get()] = surface->GetByteSize();
    m_total += surface->GetByteSize();
    // The image is counted first, so MakeRoom drops cached images to fit it.
    MakeRoom();
    return surface;
}

std::shared_ptr<ISurface> CSurfaceManager::CreateImage(int width, int height,
                                                       ISurface::PIXEL_BITS bits) {
    m_failure = {};
    if (width <= 0 || height <= 0) {
        m_failure.kind = CFailure::FAILED;
        return nullptr;
    }
    const CImageRefusal image{width, height, bits};
    if (!RoomyLimits().Admits(width, height, bits)) return Refused(image);
    // Room is made before the surface exists, with its size counted as incoming.
    MakeRoom(image.Bytes());
    std::shared_ptr<ISurface> surface = m_renderer->CreateSurface();
    if (!surface || surface->Create(width, height, bits, 0)) {
        m_failure.kind = CFailure::FAILED;
        return nullptr;
    }
    const std::int64_t bytes = surface->GetByteSize();
    *m_unnamed += bytes;
    // The returned pointer aliases the surface; its deleter holds the real owner and the counter,
    // so the bytes are uncounted when the last copy goes, even after the manager is gone.
    return std::shared_ptr<ISurface>(
        surface.get(), [surface, counter = m_unnamed, bytes](ISurface*) { *counter -= bytes; });
}

void CSurfaceManager::Release(const std::shared_ptr<ISurface>& surface) {
    auto use = m_users.find(surface.get());
    // Surfaces that Acquire did not hand out, such as CreateImage's, are ignored.
    if (use == m_users.end() || --use->second.count > 0) return;
    const std::string name = use->second.name;
    m_users.erase(use);
    m_active.erase(name);
    // Over the limit the image is not cached and lives on only through the callers' pointers.
    if (m_total > m_limit) {
        Forget(surface.get());
        return;
    }
    m_cache[name] = surface;
    m_age.push_back(name);
}

// Only the accounting changes; the surface must be one that is counted.
void CSurfaceManager::Forget(const ISurface* surface) {
    auto counted = m_counted.find(surface);
    m_total -= counted->second;
    m_counted.erase(counted);
}

void CSurfaceManager::Trim() {
    while (m_total > m_limit && !m_age.empty()) {
        auto cached = m_cache.find(m_age.front());
        Forget(cached->second.get());
        m_cache.erase(cached);
        m_age.pop_front();
    }
}

void CSurfaceManager::Evict(const std::string& name) {
    auto cached = m_cache.find(name);
    // Images in use are not affected.
    if (cached == m_cache.end()) return;
    Forget(cached->second.get());
    m_cache.erase(cached);
    m_age.erase(std::find(m_age.begin(), m_age.end(), name));
}

void CSurfaceManager::EvictAll() {
    for (const auto& [name, surface] : m_cache) Forget(surface.get());
    m_cache.clear();
    m_age.clear();
}

int CSurfaceManager::GetRefCount(const std::shared_ptr<ISurface>& surface) const {
    auto use = m_users.find(surface.get());
    // The number of Acquire holders, not of shared_ptr owners; 0 for unnamed or unknown surfaces.
    return use == m_users.end() ? 0 : use->second.count;
}

}  // namespace corvane
