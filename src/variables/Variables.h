// A plain variable table: names (byte strings, ordered bytewise) to value cells held by value.
// Reads of absent names give 0 or the empty string; writes create the entry. No operation fails.
// Cells stay at the same address until their entry is erased, so callers may hold a pointer
// from Find across writes to other names.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "variables/Variant.h"

namespace corvane {

class CVariables {
public:
    using VariableMap = std::map<std::string, CVariant, std::less<>>;

    virtual ~CVariables() = default;

    // The cell of `name`, or nullptr when absent.
    virtual const CVariant* Find(std::string_view name) const;
    // The cell's GetInt, or 0 when absent.
    virtual std::int32_t GetInt(std::string_view name) const;
    // The cell's GetString, or "" when absent.
    virtual std::string GetString(std::string_view name) const;
    virtual void SetInt(std::string_view name, std::int32_t number);
    virtual void SetString(std::string_view name, std::string_view text);
    // The empty name clears the table. Otherwise an entry named exactly `name` is removed; only
    // when there is none, every entry under "name." goes (erasing an array or a record).
    virtual void Erase(std::string_view name);

    // Every entry of this table, in name order.
    const VariableMap& Entries() const { return m_table; }

protected:
    // The entry of `name`, created as the integer 0 when absent.
    CVariant& Slot(std::string_view name);

private:
    VariableMap m_table;
};

}  // namespace corvane
