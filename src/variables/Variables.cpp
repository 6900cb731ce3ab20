/*
 * Implements the table over an ordered map: reads go through Find, and writes go through Slot,
 * which creates an integer-0 cell when the name is absent. Erase relies on the bytewise order,
 * which keeps every name starting with "name." in one contiguous run.
 */
#include "variables/Variables.h"

namespace corvane {

const CVariant* CVariables::Find(std::string_view name) const {
    auto it = m_table.find(name);
    return it == m_table.end() ? nullptr : &it->second;
}

std::int32_t CVariables::GetInt(std::string_view name) const {
    const CVariant* cell = Find(name);
    return cell ? cell->GetInt() : 0;
}

std::string CVariables::GetString(std::string_view name) const {
    const CVariant* cell = Find(name);
    return cell ? cell->GetString() : std::string();
}

void CVariables::SetInt(std::string_view name, std::int32_t number) {
    Slot(name).SetInt(number);
}

void CVariables::SetString(std::string_view name, std::string_view text) {
    Slot(name).SetString(text);
}

void CVariables::Erase(std::string_view name) {
    if (name.empty()) {
        m_table.clear();
        return;
    }
    auto exact = m_table.find(name);
    if (exact != m_table.end()) {
        m_table.erase(exact);
        return;
    }
    // The trailing dot keeps "ab" from matching when erasing "a", while "a.size" and "a.0" sit
    // together right after lower_bound("a.").
    std::string prefix(name);
    prefix += '.';
    auto it = m_table.lower_bound(prefix);
    while (it != m_table.end() && it->first.starts_with(prefix)) it = m_table.erase(it);
}

CVariant& CVariables::Slot(std::string_view name) {
    // lower_bound serves as both the lookup and the insertion hint, so a new entry costs one
    // search.
    auto it = m_table.lower_bound(name);
    if (it == m_table.end() || it->first != name) {
        it = m_table.emplace_hint(it, std::string(name), CVariant());
    }
    return it->second;
}

}  // namespace corvane
