// One frame's drawing as data: the draw pass appends one item per image layer that would be put on
// the screen, with everything its pixels depend on. Comparing two lists tells whether a frame
// would look different from the last one composed, so an unchanged frame is not composed again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Renderer.h"

namespace corvane {

class CDrawList {
public:
    struct CItem {
        std::shared_ptr<IImageLayer> layer;
        CMatrix2D world;
        float alpha = 0.0f;
        // What the layer shows, as of the draw pass.
        const ISurface* image = nullptr;
        std::uint64_t imageVersion = 0;
        const ISurface* mask = nullptr;
        std::uint64_t maskVersion = 0;
        CRect clip;
        int mode = 0;
        std::uint32_t colorKey = 0;

        bool operator==(const CItem& other) const;
    };

    void Add(std::shared_ptr<IImageLayer> layer, const CMatrix2D& world, float alpha);
    void Clear() { m_items.clear(); }
    // Draws every item onto the renderer's current target, first to last.
    void Compose() const;
    const std::vector<CItem>& Items() const { return m_items; }
    bool operator==(const CDrawList& other) const { return m_items == other.m_items; }

private:
    std::vector<CItem> m_items;
};

}  // namespace corvane
