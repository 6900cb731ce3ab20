// The one place where image files become surfaces. Maps image names (byte for byte, as callers
// give them) to shared surfaces, counts the users of each, and keeps released images for reuse
// while the bytes of every image it holds, in use or cached, stay within its budget. A surface
// is in the active table or the cache table, never both; images in use are never dropped, so
// they may exceed the budget.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "graphics/ImageLoaders.h"
#include "graphics/Surface.h"

namespace corvane {

// What a renderer offers for surfaces: a new, empty surface of its own kind.
class ISurfaceFactory {
public:
    virtual ~ISurfaceFactory() = default;
    virtual std::shared_ptr<ISurface> CreateSurface() = 0;
};

class CSurfaceManager {
public:
    using CTable = std::map<std::string, std::shared_ptr<ISurface>>;

    // `limit` is the byte budget for held images (the engine passes ini.SurfaceCacheSize).
    CSurfaceManager(std::shared_ptr<ISurfaceFactory> renderer,
                    std::shared_ptr<CImageLoaders> loaders, int limit);
    virtual ~CSurfaceManager() = default;

    // The image, shared with every other user of the name; empty when it cannot be loaded
    // (nothing is recorded then). Every surface returned is given back with one Release.
    virtual std::shared_ptr<ISurface> Acquire(const std::string& name);
    // Gives back one reference from Acquire; surfaces the manager does not hold are ignored.
    virtual void Release(const std::shared_ptr<ISurface>& surface);
    // Drops the named image from the cache table, if it is there.
    virtual void Evict(const std::string& name);
    // The file behind `name` has changed: the next Acquire of the name decodes it again. A cached
    // image is evicted; one in use stays with its users but the name no longer finds it.
    virtual void Refresh(const std::string& name);
    virtual void EvictAll();
    // The users of an image in use; 0 for any other surface.
    virtual int GetRefCount(const std::shared_ptr<ISurface>& surface) const;
    virtual const CTable& GetActiveTable() const { return m_active; }
    virtual const CTable& GetCacheTable() const { return m_cache; }
    // Drops cached images, oldest release first, while the held bytes exceed the budget.
    virtual void Trim();
    // The bytes of every image held, in use or cached.
    std::int64_t GetTotal() const { return m_total; }

private:
    struct CUse {
        std::string name;
        int count = 0;
        // Out of the active table since a Refresh: its last release drops it.
        bool detached = false;
    };

    void Forget(const ISurface* surface);

    std::shared_ptr<ISurfaceFactory> m_renderer;
    std::shared_ptr<CImageLoaders> m_loaders;
    int m_limit;
    std::int64_t m_total = 0;
    CTable m_active;
    std::map<const ISurface*, CUse> m_users;  // the reverse table with the reference counts
    CTable m_cache;
    std::deque<std::string> m_age;  // names in the cache table, oldest first
    // The size each held surface was counted with, so that a surface re-created in use cannot
    // make the total drift.
    std::map<const ISurface*, std::int64_t> m_counted;
};

}  // namespace corvane
