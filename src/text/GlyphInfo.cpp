/*
 * Saves and restores the click-wait glyph settings as numbered elements, so Serialize and
 * Deserialize must keep the same number for each field.
 */
#include "text/GlyphInfo.h"

namespace corvane {

void CGlyphInfo::Serialize(CSerializer& serializer) const {
    serializer.Write(1, homing);
    serializer.Write(2, hasLayer);
    serializer.Write(3, hasPageLayer);
    serializer.Write(4, layer);
    serializer.Write(5, pageLayer);
    serializer.Write(6, offsetX);
    serializer.Write(7, offsetY);
    serializer.Write(8, pageOffsetX);
    serializer.Write(9, pageOffsetY);
}

// Each field is read back under the number Serialize wrote it with. Renumbering on one side only
// would mix up the fields of saved states.
void CGlyphInfo::Deserialize(CSerializer& serializer) {
    serializer.Read(1, homing);
    serializer.Read(2, hasLayer);
    serializer.Read(3, hasPageLayer);
    serializer.Read(4, layer);
    serializer.Read(5, pageLayer);
    serializer.Read(6, offsetX);
    serializer.Read(7, offsetY);
    serializer.Read(8, pageOffsetX);
    serializer.Read(9, pageOffsetY);
}

}  // namespace corvane
