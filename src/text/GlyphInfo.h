// The click-wait glyph settings of one message layer: which layer of the layer tree shows the
// glyph for ordinary click waits and which for the wait before a new page, where, and whether it
// follows the end of the text. Kept per message layer and saved with the engine's state.
#pragma once

#include <cstdint>
#include <string>

#include "save/Serializer.h"

namespace corvane {

class CGlyphInfo : public ISerializable {
public:
    bool homing = false;
    bool hasLayer = false;
    bool hasPageLayer = false;
    std::string layer;
    std::string pageLayer;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    std::int32_t pageOffsetX = 0;
    std::int32_t pageOffsetY = 0;

    // Elements: 1 homing, 2 has layer, 3 has page layer, 4 layer, 5 page layer, 6 and 7 the
    // offset, 8 and 9 the page offset.
    void Serialize(CSerializer& serializer) const override;
    void Deserialize(CSerializer& serializer) override;

    bool operator==(const CGlyphInfo&) const = default;
};

}  // namespace corvane
