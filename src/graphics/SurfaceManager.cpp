#include "graphics/SurfaceManager.h"

#include <algorithm>

namespace corvane {

CSurfaceManager::CSurfaceManager(std::shared_ptr<ISurfaceFactory> renderer,
                                 std::shared_ptr<CImageLoaders> loaders, int limit)
    : m_renderer(std::move(renderer)), m_loaders(std::move(loaders)), m_limit(limit) {}

std::shared_ptr<ISurface> CSurfaceManager::Acquire(const std::string& name) {
    if (auto active = m_active.find(name); active != m_active.end()) {
        ++m_users[active->second.get()].count;
        return active->second;
    }
    if (auto cached = m_cache.find(name); cached != m_cache.end()) {
        std::shared_ptr<ISurface> surface = cached->second;
        m_cache.erase(cached);
        m_age.erase(std::find(m_age.begin(), m_age.end(), name));
        m_active[name] = surface;
        m_users[surface.get()] = CUse{name, 1};
        return surface;
    }
    // Trim does not know the size of the image about to load, so it runs before the load.
    Trim();
    std::shared_ptr<ISurface> surface = m_renderer->CreateSurface();
    if (!surface || m_loaders->LoadByName(*surface, name)) return nullptr;
    m_active[name] = surface;
    m_users[surface.get()] = CUse{name, 1};
    m_counted[surface.get()] = surface->GetByteSize();
    m_total += surface->GetByteSize();
    return surface;
}

void CSurfaceManager::Release(const std::shared_ptr<ISurface>& surface) {
    auto use = m_users.find(surface.get());
    if (use == m_users.end() || --use->second.count > 0) return;
    const std::string name = use->second.name;
    const bool detached = use->second.detached;
    m_users.erase(use);
    if (detached) {
        Forget(surface.get());
        return;
    }
    m_active.erase(name);
    if (m_total > m_limit) {
        Forget(surface.get());
        return;
    }
    m_cache[name] = surface;
    m_age.push_back(name);
}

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
    if (cached == m_cache.end()) return;
    Forget(cached->second.get());
    m_cache.erase(cached);
    m_age.erase(std::find(m_age.begin(), m_age.end(), name));
}

void CSurfaceManager::Refresh(const std::string& name) {
    if (auto active = m_active.find(name); active != m_active.end()) {
        m_users[active->second.get()].detached = true;
        m_active.erase(active);
    }
    Evict(name);
}

void CSurfaceManager::EvictAll() {
    for (const auto& [name, surface] : m_cache) Forget(surface.get());
    m_cache.clear();
    m_age.clear();
}

int CSurfaceManager::GetRefCount(const std::shared_ptr<ISurface>& surface) const {
    auto use = m_users.find(surface.get());
    return use == m_users.end() ? 0 : use->second.count;
}

}  // namespace corvane
