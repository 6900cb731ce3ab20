// The one place where image files become surfaces. Maps image names (byte for byte, as callers
// give them) to shared surfaces, counts the users of each, and keeps released images for reuse
// while the bytes of every image it holds, in use or cached, stay within its cache limit. A
// surface is in the active table or the cache table, never both. Images in use are never
// dropped; instead a total budget bounds them: an image that would not fit beside those in use
// (named ones and the unnamed images it made) is refused before it is decoded, and cached images
// make way for one that fits.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "graphics/ImageLimits.h"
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

    // Why the last Acquire or CreateImage gave nothing.
    struct CFailure {
        enum KIND {
            NONE,
            FAILED,       // no such file or no decoder takes it; no surface could be made
            TOO_LARGE,    // beyond the per-image limits
            OVER_BUDGET,  // would not fit the budget beside the images in use
        };
        KIND kind = NONE;
        CImageRefusal image;  // the size of the refused image (TOO_LARGE, OVER_BUDGET)
    };

    // `limit` is the byte budget for held images beyond which released ones are not kept (the
    // engine passes ini.SurfaceCacheSize); `budget` bounds all held images, in use or not, and
    // is raised to `limit` when that is larger.
    CSurfaceManager(std::shared_ptr<ISurfaceFactory> renderer,
                    std::shared_ptr<CImageLoaders> loaders, int limit,
                    std::int64_t budget = MAX_HELD_IMAGE_BYTES);
    virtual ~CSurfaceManager() = default;

    // The image, shared with every other user of the name; empty when it cannot be loaded
    // (nothing is recorded then, and GetLastFailure says why). Every surface returned is given
    // back with one Release.
    virtual std::shared_ptr<ISurface> Acquire(const std::string& name);
    // A new zero-filled image of no name, for its caller alone, counted against the budget until
    // its last reference goes (no Release); empty, with the reason, when a side is not positive
    // or the image is beyond the loaders' limits or the budget.
    std::shared_ptr<ISurface> CreateImage(int width, int height, ISurface::PIXEL_BITS bits);
    const CFailure& GetLastFailure() const { return m_failure; }
    // Gives back one reference from Acquire; surfaces the manager does not hold are ignored.
    virtual void Release(const std::shared_ptr<ISurface>& surface);
    // Drops the named image from the cache table, if it is there.
    virtual void Evict(const std::string& name);
    virtual void EvictAll();
    // The users of an image in use; 0 for any other surface.
    virtual int GetRefCount(const std::shared_ptr<ISurface>& surface) const;
    virtual const CTable& GetActiveTable() const { return m_active; }
    virtual const CTable& GetCacheTable() const { return m_cache; }
    // Drops cached images, oldest release first, while the held bytes exceed the cache limit.
    virtual void Trim();
    // The bytes of every named image held, in use or cached.
    std::int64_t GetTotal() const { return m_total; }
    // The bytes of the images made by CreateImage that are still alive.
    std::int64_t GetUnnamedTotal() const { return *m_unnamed; }
    std::int64_t GetBudget() const { return m_budget; }

private:
    struct CUse {
        std::string name;
        int count = 0;
    };

    void Forget(const ISurface* surface);
    // The loaders' limits, narrowed to what the budget has room for beside the images in use.
    CImageLimits RoomyLimits() const;
    // Drops cached images, oldest release first, while everything held and `incoming` more
    // bytes pass the budget.
    void MakeRoom(std::int64_t incoming = 0);
    // Records why an image of the refused size was not made; returns null for the caller.
    std::shared_ptr<ISurface> Refused(const CImageRefusal& image);

    std::shared_ptr<ISurfaceFactory> m_renderer;
    std::shared_ptr<CImageLoaders> m_loaders;
    int m_limit;
    std::int64_t m_budget;
    std::int64_t m_total = 0;
    // Shared with the images CreateImage made, which take their bytes off when they go.
    std::shared_ptr<std::int64_t> m_unnamed = std::make_shared<std::int64_t>(0);
    CFailure m_failure;
    CTable m_active;
    std::map<const ISurface*, CUse> m_users;  // the reverse table with the reference counts
    CTable m_cache;
    std::deque<std::string> m_age;  // names in the cache table, oldest first
    // The size each held surface was counted with, so that a surface re-created in use cannot
    // make the total drift.
    std::map<const ISurface*, std::int64_t> m_counted;
};

}  // namespace corvane
