/*
 * Checks the font property set that the text tags edit: its default text form, its default face
 * for each script charset, and the percent to 16.16 fixed-point conversion behind the scale
 * fields. It also checks how Parse turns each kind of tag value into a field, and the save form
 * with its numeric field ids. Each test builds a CFontProperty and feeds it key/value pairs
 * through Parse. It then reads back the fields, the ToText string or a CSerializer payload.
 */
#include <gtest/gtest.h>

#include "encoding/Charset.h"
#include "text/FontProperty.h"

namespace corvane {
namespace {

// The whole default set in ToText's form: key,value pairs joined by commas in a fixed order.
// Colours are written as 0x-prefixed upper-case hex, both scale pairs come back as percentages,
// and an empty style ends the text.
const char* const DEFAULT_TEXT =
    "font,left,0,top,0,width,640,height,480,entirealpha,255,entireanchorx,0,"
    "entireanchory,0,entirerotate,0,alpha,255,rotate,0,size,24,rubysize,8,spacetop,0,"
    "spacemiddle,0,spacebottom,0,kerning,0,rubykerning,0,entirexscale,100,"
    "entireyscale,100,xscale,100,yscale,100,color,0xFFFFFF,shadowcolor,0x0,"
    "outlinecolor,0x0,face,ＭＳ ゴシック,rubyface,ＭＳ ゴシック,anchorcenter,1,"
    "visible,1,vertical,0,hung,1,layermode,normal,align,left,style,";

TEST(FontProperty, DefaultTextForm) {
    EXPECT_EQ(CFontProperty().ToText(), DEFAULT_TEXT);
}

// Defaults depend on the charset. Under CHARSET_SJIS both faces are the byte string below, and
// under CHARSET_UTF8 the face is the same UTF-8 text as in the default form.
TEST(FontProperty, DefaultFaceInScriptCharset) {
    // "ＭＳ ゴシック" in code page 932.
    const std::string sjis = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
    EXPECT_EQ(CFontProperty::Defaults(CHARSET_SJIS).face, sjis);
    EXPECT_EQ(CFontProperty::Defaults(CHARSET_SJIS).rubyface, sjis);
    EXPECT_EQ(CFontProperty::Defaults(CHARSET_UTF8).face, "ＭＳ ゴシック");
}

TEST(FontProperty, FixedPointConversions) {
    struct Case {
        std::int32_t percent;
        std::int32_t fixed;
        std::int32_t back;
    };
    // Worked values: 33 × 65536 / 100 is 21626.88, kept as 21626. Converting back, 21626 × 100 /
    // 65536 is 32.99, kept as 32, so the round trip loses a point. Likewise 1 becomes 655 and
    // comes back as 0. Negative percentages give the negated fixed values.
    const Case cases[] = {
        {100, 0x10000, 100}, {50, 0x8000, 50},    {-100, -0x10000, -100},
        {33, 21626, 32},     {150, 0x18000, 150}, {0, 0, 0},
        {-50, -0x8000, -50}, {1, 655, 0},         {250, 0x28000, 250},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentToFixed(c.percent), c.fixed) << c.percent;
        EXPECT_EQ(FixedToPercent(c.fixed), c.back) << c.percent;
    }
    // Out-of-range percentages clamp instead of overflowing.
    EXPECT_EQ(PercentToFixed(2000000000), INT32_MAX);
}

TEST(FontProperty, ParseConvertsEachKind) {
    struct Case {
        const char* key;
        const char* value;
        std::string (*read)(const CFontProperty&);
        const char* expected;
    };
    // Each row parses one pair into a fresh set and reads one field back as text. Size 300 comes
    // back as 44, which is 300 − 256, in line with the single byte read for field 20 below.
    // Leading digits are kept ("32px" gives 32), and text with no digits gives 0. Xscale 150 is
    // stored as 0x18000 = 98304. Colours take hex with or without 0x and stop at the first non-hex
    // character, so "ffzz" is 0xff = 255. Any non-zero flag reads back as 1. Unknown layermode and
    // align words give 0, and unknown style words are skipped.
    const Case cases[] = {
        {"size", "300", [](const CFontProperty& p) { return std::to_string(p.size); }, "44"},
        {"size", "32px", [](const CFontProperty& p) { return std::to_string(p.size); }, "32"},
        {"left", "-12", [](const CFontProperty& p) { return std::to_string(p.left); }, "-12"},
        {"left", "abc", [](const CFontProperty& p) { return std::to_string(p.left); }, "0"},
        {"xscale", "150", [](const CFontProperty& p) { return std::to_string(p.xscale); }, "98304"},
        {"color", "0x00ff00", [](const CFontProperty& p) { return std::to_string(p.color); },
         "65280"},
        {"color", "00ff00", [](const CFontProperty& p) { return std::to_string(p.color); },
         "65280"},
        {"color", "ffzz", [](const CFontProperty& p) { return std::to_string(p.color); }, "255"},
        {"vertical", "2", [](const CFontProperty& p) { return std::to_string(p.vertical); }, "1"},
        {"hung", "0", [](const CFontProperty& p) { return std::to_string(p.hung); }, "0"},
        {"face", "IPAGothic", [](const CFontProperty& p) { return p.face; }, "IPAGothic"},
        {"layermode", "screen", [](const CFontProperty& p) { return std::to_string(p.layermode); },
         "4"},
        {"layermode", "dodge", [](const CFontProperty& p) { return std::to_string(p.layermode); },
         "0"},
        {"align", "equalize", [](const CFontProperty& p) { return std::to_string(p.align); }, "3"},
        {"align", "justify", [](const CFontProperty& p) { return std::to_string(p.align); }, "0"},
        {"style", "bold,italic", [](const CFontProperty& p) { return std::to_string(p.style); },
         "24"},
        {"style", "outline_shadow,nonsense",
         [](const CFontProperty& p) { return std::to_string(p.style); }, "6"},
    };
    for (const Case& c : cases) {
        CFontProperty set;
        set.Parse({{c.key, c.value}});
        EXPECT_EQ(c.read(set), c.expected) << c.key << "=" << c.value;
    }
}

// Parse replaces style only when its pairs contain a style key. A later Parse without one keeps
// the old bits, and an empty style value clears them to 0.
TEST(FontProperty, StyleIsReplacedOnlyWhenGiven) {
    CFontProperty set;
    set.Parse({{"style", "bold,underline"}});
    set.Parse({{"size", "30"}});
    EXPECT_EQ(set.style, TEXT_STYLE_BOLD | TEXT_STYLE_UNDERLINE);
    set.Parse({{"style", ""}});
    EXPECT_EQ(set.style, 0);
}

TEST(FontProperty, TextFormOfChangedSet) {
    CFontProperty set;
    set.Parse({{"xscale", "150"},
               {"yscale", "-50"},
               {"color", "ff0000"},
               {"layermode", "multiply"},
               {"align", "center"},
               {"style", "outline_shadow,strikeout"}});
    const std::string text = set.ToText();
    // In the text form, scales return to percentages and the colour becomes 0x-prefixed upper-case
    // hex. The outline_shadow style is written as its two words, and commas inside the style value
    // are escaped with a backslash.
    for (const char* part : {",xscale,150,", ",yscale,-50,", ",color,0xFF0000,",
                             ",layermode,multiply,align,center,style,shadow\\,outline\\,strikeout"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // Modes and alignments without a word leave their pair out.
    set.layermode = 3;
    set.align = 9;
    // With both pairs gone, hung's pair sits directly before style's.
    EXPECT_NE(set.ToText().find(",hung,1,style,"), std::string::npos);
}

TEST(FontProperty, SaveFormUsesFieldIds) {
    CFontProperty set;
    set.Parse({{"left", "7"},
               {"size", "30"},
               {"face", "A"},
               {"color", "ff8000"},
               {"vertical", "1"},
               {"kerning", "-2"},
               {"xscale", "50"}});
    CSerializer writer;
    // The set is written under element id 0, then read into a set whose face was changed first.
    // Equality therefore shows the face, like the other fields, comes from the payload.
    writer.Write(0, set);
    std::vector<std::uint8_t> payload = writer.Finish();

    CSerializer reader;
    reader.Open(payload);
    CFontProperty back;
    back.face = "other";
    reader.Read(0, back);
    EXPECT_EQ(back, set);

    // The ids are what other readers of save data rely on.
    CSerializer fields;
    // Serialize writes the bare fields, which are read back by id with the save format's types:
    // 32-bit left, colour and kerning, a single byte for size, a string face and a bool vertical.
    set.Serialize(fields);
    CSerializer element;
    element.Open(fields.Finish());
    std::int32_t left = 0, color = 0, kerning = 0;
    std::uint8_t size = 0;
    std::string face;
    bool vertical = false;
    element.Read(3, left);
    element.Read(20, size);
    element.Read(1, face);
    element.Read(25, color);
    element.Read(30, vertical);
    element.Read(33, kerning);
    EXPECT_EQ(left, 7);
    EXPECT_EQ(size, 30);
    EXPECT_EQ(face, "A");
    EXPECT_EQ(color, 0xFF8000);
    EXPECT_TRUE(vertical);
    EXPECT_EQ(kerning, -2);
}

}  // namespace
}  // namespace corvane
