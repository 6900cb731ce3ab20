// The text property set of a message layer: text area, faces and sizes, spacing, colours,
// decoration, alignment and the transforms given to blocks and characters. CTextProperty is the
// plain record a text layer reads while laying out (the layer exposes it as its CProperty);
// CFontProperty is the same record as the font tags parse it, the font stacks hold it and save
// data stores it. Parsing never fails: malformed values read as 0 or leave the field unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "save/Serializer.h"
#include "script/ScriptBlock.h"

namespace corvane {

// The face both faces start with, in UTF-8.
inline constexpr const char* DEFAULT_FONT_FACE_UTF8 = "ＭＳ ゴシック";

// Style bits of the `style` field.
enum TEXT_STYLE : std::int32_t {
    TEXT_STYLE_SINGLE = 1,
    TEXT_STYLE_SHADOW = 2,
    TEXT_STYLE_OUTLINE = 4,
    TEXT_STYLE_BOLD = 8,
    TEXT_STYLE_ITALIC = 16,
    TEXT_STYLE_UNDERLINE = 32,
    TEXT_STYLE_STRIKEOUT = 64,
};

// Fields in declaration order, which is also the order a set is copied in. Scales are 16.16
// fixed point; colours 0xRRGGBB.
struct CTextProperty {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 640;
    std::int32_t height = 480;
    std::int32_t entireanchorx = 0;
    std::int32_t entireanchory = 0;
    bool anchorcenter = true;
    std::int32_t entirealpha = 255;
    std::int32_t entirexscale = 0x10000;
    std::int32_t entireyscale = 0x10000;
    std::int32_t entirerotate = 0;
    std::int32_t layermode = 0;
    bool visible = true;
    std::int32_t alpha = 255;
    std::int32_t xscale = 0x10000;
    std::int32_t yscale = 0x10000;
    std::int32_t rotate = 0;
    std::string face = DEFAULT_FONT_FACE_UTF8;
    std::string rubyface = DEFAULT_FONT_FACE_UTF8;
    std::uint8_t size = 24;
    std::uint8_t rubysize = 8;
    std::int32_t spacetop = 0;
    std::int32_t spacemiddle = 0;
    std::int32_t spacebottom = 0;
    std::int32_t kerning = 0;
    std::int32_t rubykerning = 0;
    std::uint32_t color = 0xFFFFFF;
    std::uint32_t shadowcolor = 0;
    std::uint32_t outlinecolor = 0;
    std::int32_t align = 0;
    std::int32_t style = 0;
    bool vertical = false;
    bool hung = true;

    bool operator==(const CTextProperty&) const = default;
};

// A percentage as 16.16 fixed point (100 gives 0x10000), both terms truncating toward zero.
std::int32_t PercentToFixed(std::int32_t percent);
// The fixed value as a percentage, hundredths truncated; negative values mirror positive ones.
std::int32_t FixedToPercent(std::int32_t fixed);

class CFontProperty : public ISerializable, public CTextProperty {
public:
    CFontProperty() = default;
    explicit CFontProperty(const CTextProperty& property) : CTextProperty(property) {}
    // The default set with both faces converted to the script character set `charset`.
    static CFontProperty Defaults(int charset);

    // Stores every parameter of the map that names a field; absent ones leave it unchanged.
    void Parse(const ScriptParams& params);
    // The parameter names Parse reads, space-separated.
    static std::string ParameterNames();
    // "font,left,0,top,0,..." with every field; see the tests for the exact form.
    std::string ToText() const;

    // Elements: the field ids of the save format (1 face ... 34 rubykerning).
    void Serialize(CSerializer& serializer) const override;
    void Deserialize(CSerializer& serializer) override;

    bool operator==(const CFontProperty& other) const {
        return static_cast<const CTextProperty&>(*this) == other;
    }
};

}  // namespace corvane
