/*
 * Records a frame's image layers as comparable items and replays them. Add snapshots each layer's
 * image and mask pointers with their content versions, clip, mode and colour key, so two lists
 * differ when any of these changed, even on the same layer objects; Compose draws them in
 * insertion order.
 */
#include "display/DrawList.h"

namespace corvane {

bool CDrawList::CItem::operator==(const CItem& other) const {
    return layer == other.layer && world == other.world && alpha == other.alpha &&
           image == other.image && imageVersion == other.imageVersion && mask == other.mask &&
           maskVersion == other.maskVersion && clip == other.clip && mode == other.mode &&
           colorKey == other.colorKey;
}

void CDrawList::Add(std::shared_ptr<IImageLayer> layer, const CMatrix2D& world, float alpha) {
    CItem item;
    item.world = world;
    item.alpha = alpha;
    // A layer without an image or mask keeps a null pointer and version 0 there.
    if (const auto& image = layer->GetImage()) {
        item.image = image.get();
        item.imageVersion = image->GetContentVersion();
    }
    if (const auto& mask = layer->GetMask()) {
        item.mask = mask.get();
        item.maskVersion = mask->GetContentVersion();
    }
    item.clip = layer->GetClip();
    item.mode = layer->GetMode();
    item.colorKey = layer->GetColorKey();
    item.layer = std::move(layer);
    m_items.push_back(std::move(item));
}

void CDrawList::Compose() const {
    for (const CItem& item : m_items) item.layer->Draw(item.world, item.alpha);
}

}  // namespace corvane
