// The engine's variable store. The first segment of a name selects where the value persists:
// "s." the system file, "g." the global file, "t." nowhere, anything else the save slot.
// Reads consult the innermost local scope (the parameters of the running macro) before the
// store's own table; writes always go to the store's own table. Changing a "g." value sets the
// global-dirty flag, which the save code clears after writing the global file. The serialised
// form is that of a save slot: the quote characters, the save-slot variables and the scopes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

#include "save/Serializer.h"
#include "variables/Compute.h"

namespace corvane {

class CCorvaneVariables : public CCompute, public ISerializable {
public:
    CCorvaneVariables();
    ~CCorvaneVariables() override;

    // The innermost local scope's cell when it has `name`, else the store's own.
    const CVariant* Find(std::string_view name) const override;
    // These two write the store's own table, and do nothing when the cell there already holds
    // the value (an equal number for SetInt, equal bytes for SetString): that keeps the
    // global-dirty flag clear for a "g." write that changes nothing. A text longer than
    // MAX_STRING_BYTES is not stored; it raises the string-limit flag instead.
    void SetInt(std::string_view name, std::int32_t number) override;
    void SetString(std::string_view name, std::string_view text) override;

    // A new empty scope, innermost from now on, with this store's encoding. The store owns it.
    CCorvaneVariables* PushLocalScope();
    // Destroys the innermost scope, if any.
    void PopLocalScope();
    // The innermost scope, or nullptr when none is open.
    CCorvaneVariables* InnermostLocalScope();

    bool IsGlobalDirty() const { return m_globalDirty; }
    void SetGlobalDirty(bool dirty) { m_globalDirty = dirty; }

    // Writes every variable of the own table whose name begins with `prefix` as one element: a
    // map from name to text.
    void SaveWithPrefix(CSerializer& archive, std::string_view prefix, std::int32_t id) const;
    // Reads such a map from element `id` and sets each pair as a string; other variables stay.
    void LoadMap(CSerializer& archive, std::int32_t id);

    // Element 1: the quote characters; 2: the own table without "g.", "s." and "t." names, as
    // text; 3: the local scopes, outermost first.
    void Serialize(CSerializer& archive) const override;
    // Replaces the whole own table (every class) and the scopes by what the archive holds.
    void Deserialize(CSerializer& archive) override;

private:
    class CScopeElement;

    std::deque<std::unique_ptr<CCorvaneVariables>> m_localScopes;
    bool m_globalDirty = false;
};

}  // namespace corvane
