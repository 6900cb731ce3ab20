/*
 * Implements a block's parameter lookup, display and saving: parameters sit in an ordered map, so
 * display and saving follow key order, and loading turns the older text-element form into a
 * `print` block.
 */
#include "script/ScriptBlock.h"

#include <utility>

namespace corvane {
namespace {

// Element ids the serializer keys each field by; saving writes only 2, 3 and 4, while 1 is only
// read, from older data.
enum ELEMENT : std::int32_t {
    ELEMENT_LEGACY_KIND = 1,
    ELEMENT_LINE = 2,
    ELEMENT_NAME = 3,
    ELEMENT_PARAMS = 4,
};

// The legacy kind of an element that was stored as text rather than as a tag.
constexpr std::int32_t LEGACY_KIND_TEXT = 0;

}  // namespace

CScriptBlock::CScriptBlock(std::string name, std::string key, std::string value)
    : m_name(std::move(name)) {
    m_params.emplace(std::move(key), std::move(value));
}

CScriptBlock::CScriptBlock(std::string name, std::string key, std::string value, std::int32_t line)
    : m_name(std::move(name)), m_line(line) {
    m_params.emplace(std::move(key), std::move(value));
}

const std::string& CScriptBlock::GetParam(const std::string& key) const {
    // A function-local static lets an absent key yield an empty string by reference, without
    // inserting into the map.
    static const std::string empty;
    auto found = m_params.find(key);
    return found == m_params.end() ? empty : found->second;
}

std::string CScriptBlock::ToDisplayString(const std::string& fileName,
                                          const std::string& trailing) const {
    std::string text = fileName + "(" + std::to_string(m_line) + "): [" + m_name;
    for (const auto& [key, value] : m_params) text += " " + key + "=\"" + value + "\"";
    return text + "] " + trailing;
}

void CScriptBlock::Serialize(CSerializer& serializer) const {
    serializer.Write(ELEMENT_LINE, m_line);
    serializer.Write(ELEMENT_NAME, m_name);
    serializer.Write(ELEMENT_PARAMS, m_params);
}

void CScriptBlock::Deserialize(CSerializer& serializer) {
    serializer.Read(ELEMENT_LINE, m_line);
    serializer.Read(ELEMENT_NAME, m_name);
    serializer.Read(ELEMENT_PARAMS, m_params);
    // Older data: kind 0 means the name held the element's text, so the text moves to `data` and
    // the block becomes `print`; any other kind is left as read.
    if (!serializer.Has(ELEMENT_LEGACY_KIND)) return;
    std::int32_t kind = -1;
    serializer.Read(ELEMENT_LEGACY_KIND, kind);
    if (kind == LEGACY_KIND_TEXT) {
        m_params["data"] = std::move(m_name);
        m_name = "print";
    }
}

}  // namespace corvane
