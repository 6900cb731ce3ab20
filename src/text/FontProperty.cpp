/*
 * Converts a text property set between three forms: script tag parameters (Parse), the
 * comma-separated text form (ToText) and the save data's numbered elements (Serialize,
 * Deserialize). Each form walks its own table of member pointers, and std::visit picks the
 * conversion from the field's type. The fields `layermode`, `align` and `style` are script words,
 * so Parse and ToText handle them outside TEXT_ROWS through small word tables. PercentToFixed and
 * FixedToPercent turn the 16.16 scales into the whole percentages that scripts and the text form
 * use.
 */
#include "text/FontProperty.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <string_view>
#include <variant>

#include "display/DisplayObject.h"
#include "encoding/Charset.h"
#include "encoding/Encoding.h"

namespace corvane {
namespace {

using CField = std::variant<std::int32_t CTextProperty::*, std::uint8_t CTextProperty::*,
                            std::uint32_t CTextProperty::*, std::string CTextProperty::*,
                            bool CTextProperty::*>;

// One field in the text form: integers print in decimal (scales as percentages), colours in
// hexadecimal, flags as 1 or 0. The rows stand in the order both Parse and ToText walk.
struct CTextRow {
    const char* key;
    CField field;
    bool scale;
};

// The 30 fields with plain values; `layermode`, `align` and `style` are absent because they are
// read and written as words.
constexpr std::array<CTextRow, 30> TEXT_ROWS = {{
    {"left", &CTextProperty::left, false},
    {"top", &CTextProperty::top, false},
    {"width", &CTextProperty::width, false},
    {"height", &CTextProperty::height, false},
    {"entirealpha", &CTextProperty::entirealpha, false},
    {"entireanchorx", &CTextProperty::entireanchorx, false},
    {"entireanchory", &CTextProperty::entireanchory, false},
    {"entirerotate", &CTextProperty::entirerotate, false},
    {"alpha", &CTextProperty::alpha, false},
    {"rotate", &CTextProperty::rotate, false},
    {"size", &CTextProperty::size, false},
    {"rubysize", &CTextProperty::rubysize, false},
    {"spacetop", &CTextProperty::spacetop, false},
    {"spacemiddle", &CTextProperty::spacemiddle, false},
    {"spacebottom", &CTextProperty::spacebottom, false},
    {"kerning", &CTextProperty::kerning, false},
    {"rubykerning", &CTextProperty::rubykerning, false},
    {"entirexscale", &CTextProperty::entirexscale, true},
    {"entireyscale", &CTextProperty::entireyscale, true},
    {"xscale", &CTextProperty::xscale, true},
    {"yscale", &CTextProperty::yscale, true},
    {"color", &CTextProperty::color, false},
    {"shadowcolor", &CTextProperty::shadowcolor, false},
    {"outlinecolor", &CTextProperty::outlinecolor, false},
    {"face", &CTextProperty::face, false},
    {"rubyface", &CTextProperty::rubyface, false},
    {"anchorcenter", &CTextProperty::anchorcenter, false},
    {"visible", &CTextProperty::visible, false},
    {"vertical", &CTextProperty::vertical, false},
    {"hung", &CTextProperty::hung, false},
}};

// Save-format element ids, in the order save and load walk them.
struct CSaveRow {
    std::int32_t id;
    CField field;
};

// These rows cover the word fields too; the save form stores each as its number. Row order differs
// from the text order, and the ids are not ascending.
constexpr std::array<CSaveRow, 33> SAVE_ROWS = {{
    {3, &CTextProperty::left},          {4, &CTextProperty::top},
    {5, &CTextProperty::width},         {6, &CTextProperty::height},
    {10, &CTextProperty::entirealpha},  {7, &CTextProperty::entireanchorx},
    {8, &CTextProperty::entireanchory}, {9, &CTextProperty::anchorcenter},
    {11, &CTextProperty::entirexscale}, {12, &CTextProperty::entireyscale},
    {13, &CTextProperty::entirerotate}, {14, &CTextProperty::layermode},
    {15, &CTextProperty::visible},      {16, &CTextProperty::alpha},
    {17, &CTextProperty::xscale},       {18, &CTextProperty::yscale},
    {19, &CTextProperty::rotate},       {1, &CTextProperty::face},
    {2, &CTextProperty::rubyface},      {20, &CTextProperty::size},
    {21, &CTextProperty::rubysize},     {22, &CTextProperty::spacetop},
    {23, &CTextProperty::spacemiddle},  {24, &CTextProperty::spacebottom},
    {33, &CTextProperty::kerning},      {34, &CTextProperty::rubykerning},
    {25, &CTextProperty::color},        {26, &CTextProperty::shadowcolor},
    {27, &CTextProperty::outlinecolor}, {28, &CTextProperty::align},
    {29, &CTextProperty::style},        {30, &CTextProperty::vertical},
    {31, &CTextProperty::hung},
}};

// A script word and the number it stands for.
struct CWord {
    const char* word;
    std::int32_t value;
};

// Mode numbers without a word here (3, colour key) write no layermode pair.
constexpr std::array<CWord, 4> LAYER_MODES = {
    {{"normal", 0}, {"add", 1}, {"multiply", 2}, {"screen", 4}}};
// A word not in a table leaves the field unchanged when parsed, and a value not in the table
// writes no pair.
constexpr std::array<CWord, 4> ALIGNS = {
    {{"left", 0}, {"center", 1}, {"right", 2}, {"equalize", 3}}};
// Written in this order; "outline_shadow" is only read.
constexpr std::array<CWord, 8> STYLES = {{
    {"single", TEXT_STYLE_SINGLE},
    {"shadow", TEXT_STYLE_SHADOW},
    {"outline", TEXT_STYLE_OUTLINE},
    {"bold", TEXT_STYLE_BOLD},
    {"italic", TEXT_STYLE_ITALIC},
    {"underline", TEXT_STYLE_UNDERLINE},
    {"strikeout", TEXT_STYLE_STRIKEOUT},
    {"outline_shadow", TEXT_STYLE_OUTLINE | TEXT_STYLE_SHADOW},
}};

// The match is exact and case-sensitive; the first matching row wins, and null means the word is
// unknown.
template <std::size_t N>
const CWord* FindWord(const std::array<CWord, N>& words, std::string_view word) {
    for (const CWord& row : words)
        if (word == row.word) return &row;
    return nullptr;
}

// Returns the word of the first row holding the value, or null when no row has it.
template <std::size_t N>
const char* NameOf(const std::array<CWord, N>& words, std::int32_t value) {
    for (const CWord& row : words)
        if (row.value == value) return row.word;
    return nullptr;
}

std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Leading decimal digits with an optional sign, clamped to int32; 0 without digits.
std::int32_t ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    // A single leading sign is taken; anything else before the digits, a space included, gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 32);
    return ClampToInt32(negative ? -value : value);
}

// The longest hexadecimal prefix after an optional "0x", modulo 2^32.
std::uint32_t ReadHex(std::string_view text) {
    // No sign is read; reading stops at the first non-hex character, so "0xFF00FFz" gives
    // 0xFF00FF, while "#FF", "0x" and an empty text give 0.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    std::uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Unsigned arithmetic drops the carry, which is the wrap modulo 2^32.
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Converts one text value into the field the row names. A uint8 field keeps the low byte, so a
// size of "300" becomes 44. A flag is on for any nonzero decimal, so "abc" reads as off. A string
// is stored unchanged.
void ParseField(CTextProperty& set, const CTextRow& row, const std::string& text) {
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(set.*member)>;
            // Positions, sizes and spacings are pixel distances, held where a layer's
            // coordinates are held so that the layout's sums stay in range.
            if constexpr (std::is_same_v<T, std::int32_t>)
                set.*member = row.scale ? PercentToFixed(ReadDecimal(text))
                                        : CDisplayObject::ClampCoordinate(ReadDecimal(text));
            else if constexpr (std::is_same_v<T, std::uint8_t>)
                set.*member = static_cast<std::uint8_t>(ReadDecimal(text) & 0xFF);
            else if constexpr (std::is_same_v<T, std::uint32_t>)
                set.*member = ReadHex(text);
            else if constexpr (std::is_same_v<T, std::string>)
                set.*member = text;
            else
                set.*member = ReadDecimal(text) != 0;
        },
        row.field);
}

// Appends ",key,value". Scales are written as percentages (0x10000 as "100"), colours as uppercase
// hexadecimal with "0x" (white as "0xFFFFFF"), and flags as 1 or 0.
void AppendField(std::string& out, const CTextProperty& set, const CTextRow& row) {
    out += ',';
    out += row.key;
    out += ',';
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(set.*member)>;
            const T& value = set.*member;
            if constexpr (std::is_same_v<T, std::int32_t>)
                out += std::to_string(row.scale ? FixedToPercent(value) : value);
            else if constexpr (std::is_same_v<T, std::uint8_t>)
                out += std::to_string(value);
            else if constexpr (std::is_same_v<T, std::uint32_t>) {
                // "0x" plus eight hex digits and the terminator need 11 bytes.
                char hex[16];
                std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(value));
                out += hex;
            } else if constexpr (std::is_same_v<T, std::string>)
                out += value;
            else
                out += value ? '1' : '0';
        },
        row.field);
}

}  // namespace

std::int32_t PercentToFixed(std::int32_t percent) {
    const std::int64_t p = percent;
    // Whole hundreds and the remainder are scaled apart so that the remainder keeps its precision:
    // 150 gives 65536 + 50 * 65536 / 100 = 98304 (0x18000), and -150 gives -98304. The clamp
    // catches large percentages, whose product goes past int32.
    return ClampToInt32(p / 100 * 65536 + p % 100 * 65536 / 100);
}

std::int32_t FixedToPercent(std::int32_t fixed) {
    // The magnitude is taken in 64 bits, so INT32_MIN is negated without overflow.
    const std::int64_t v = fixed < 0 ? -static_cast<std::int64_t>(fixed) : fixed;
    // `* 25 >> 14` equals `* 100 / 65536`: 0x18000 gives 1 * 100 + (0x8000 * 25 >> 14) = 150.
    const std::int64_t percent = (v >> 16) * 100 + ((v & 0xFFFF) * 25 >> 14);
    return ClampToInt32(fixed < 0 ? -percent : percent);
}

CFontProperty CFontProperty::Defaults(int charset) {
    CFontProperty set;
    // Characters the script character set cannot hold become "?"; every other field keeps the
    // CTextProperty default.
    set.face =
        ConvertTextLossy(DEFAULT_FONT_FACE_UTF8, ENCODING::UTF8, EncodingOfCharset(charset), "?");
    set.rubyface = set.face;
    return set;
}

std::string CFontProperty::ParameterNames() {
    // The word-valued names come first, then the TEXT_ROWS keys in table order.
    std::string names = "layermode align style";
    for (const CTextRow& row : TEXT_ROWS) names.append(" ").append(row.key);
    return names;
}

void CFontProperty::Parse(const ScriptParams& params) {
    for (const CTextRow& row : TEXT_ROWS) {
        auto found = params.find(row.key);
        if (found != params.end()) ParseField(*this, row, found->second);
    }
    if (auto found = params.find("layermode"); found != params.end())
        if (const CWord* mode = FindWord(LAYER_MODES, found->second)) layermode = mode->value;
    if (auto found = params.find("align"); found != params.end())
        if (const CWord* word = FindWord(ALIGNS, found->second)) align = word->value;
    // A `style` parameter replaces the whole style: it starts from 0, ORs in each comma-separated
    // known word and skips unknown ones. "shadow,bold" gives 2 | 8 = 10, "outline_shadow" gives 6,
    // and an empty value gives 0.
    if (auto found = params.find("style"); found != params.end()) {
        style = 0;
        std::string_view list = found->second;
        while (true) {
            const std::size_t comma = list.find(',');
            if (const CWord* word = FindWord(STYLES, list.substr(0, comma))) style |= word->value;
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
    }
}

std::string CFontProperty::ToText() const {
    std::string out = "font";
    for (const CTextRow& row : TEXT_ROWS) AppendField(out, *this, row);
    // A layermode without a word, such as 3, writes no pair, and the same holds for align.
    if (const char* mode = NameOf(LAYER_MODES, layermode)) out.append(",layermode,").append(mode);
    if (const char* word = NameOf(ALIGNS, align)) out.append(",align,").append(word);
    // The style pair is always written, with an empty value when no bit is set; its words are
    // joined by a backslash and a comma, so style 10 gives ",style,shadow\,bold".
    out += ",style,";
    bool first = true;
    for (const CWord& row : STYLES) {
        // Single bits only: the combined word is written as its two parts.
        if ((row.value & (row.value - 1)) != 0 || (style & row.value) == 0) continue;
        if (!first) out += "\\,";
        out += row.word;
        first = false;
    }
    return out;
}

void CFontProperty::Serialize(CSerializer& serializer) const {
    for (const CSaveRow& row : SAVE_ROWS)
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(this->*member)>;
                // A colour is saved as the int32 with the same bits; 0xFFFFFF stays 16777215.
                if constexpr (std::is_same_v<T, std::uint32_t>)
                    serializer.Write(row.id, static_cast<std::int32_t>(this->*member));
                else
                    serializer.Write(row.id, this->*member);
            },
            row.field);
}

void CFontProperty::Deserialize(CSerializer& serializer) {
    for (const CSaveRow& row : SAVE_ROWS)
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(this->*member)>;
                if constexpr (std::is_same_v<T, std::uint32_t>) {
                    // The int32 copy starts from the field's current value, and its bits are
                    // stored back unsigned after Read.
                    auto value = static_cast<std::int32_t>(this->*member);
                    serializer.Read(row.id, value);
                    this->*member = static_cast<std::uint32_t>(value);
                } else {
                    serializer.Read(row.id, this->*member);
                }
            },
            row.field);
}

}  // namespace corvane
