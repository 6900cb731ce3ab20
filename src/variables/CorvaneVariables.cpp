/*
 * Keeps variables whose first name segment picks where they persist, plus a stack of local scopes
 * that are themselves full stores. Reads look in the innermost scope's own table and then in this
 * store's table. Writes always land in this store's table, skip values already held, and set the
 * global-dirty flag for "g." names. Serialize writes the quote set, the save-slot variables as
 * text and each scope through CScopeElement, which recurses into the scope's own Serialize;
 * Deserialize rebuilds all three.
 */
#include "variables/CorvaneVariables.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "variables/VariableLimits.h"

namespace corvane {
namespace {

bool IsGlobalName(std::string_view name) {
    return name.starts_with("g.");
}

// Names of these classes persist outside the save slot, or not at all.
bool IsSlotName(std::string_view name) {
    // Any name outside the three prefixes belongs to the save slot, including one like "gx" that
    // has no dot.
    return !name.starts_with("g.") && !name.starts_with("s.") && !name.starts_with("t.");
}

}  // namespace

// One local scope as a member of the scope list: borrowed while writing, owned after reading.
class CCorvaneVariables::CScopeElement : public ISerializable {
public:
    CScopeElement() = default;
    // On the writing side the element only borrows the scope, which must stay alive until the
    // archive write is done.
    explicit CScopeElement(const CCorvaneVariables* source) : m_source(source) {}

    void Serialize(CSerializer& archive) const override { m_source->Serialize(archive); }
    void Deserialize(CSerializer& archive) override {
        // On the reading side a default-built element creates a fresh store and fills it,
        // including its own scopes.
        m_scope = std::make_unique<CCorvaneVariables>();
        m_scope->Deserialize(archive);
    }
    // Leaves the element empty; an element that was never read yields nullptr.
    std::unique_ptr<CCorvaneVariables> Take() { return std::move(m_scope); }

private:
    const CCorvaneVariables* m_source = nullptr;
    std::unique_ptr<CCorvaneVariables> m_scope;
};

CCorvaneVariables::CCorvaneVariables() = default;
CCorvaneVariables::~CCorvaneVariables() = default;

const CVariant* CCorvaneVariables::Find(std::string_view name) const {
    if (!m_localScopes.empty()) {
        // Only the innermost scope is consulted, and only its own table, not the scopes nested
        // inside it.
        if (const CVariant* cell = m_localScopes.back()->CVariables::Find(name)) return cell;
    }
    return CVariables::Find(name);
}

void CCorvaneVariables::SetInt(std::string_view name, std::int32_t number) {
    // The unchanged-value test looks at the own table only, so a scope cell with the same name
    // does not suppress the write.
    const CVariant* cell = CVariables::Find(name);
    if (cell && cell->EqualsInt(number)) return;
    if (IsGlobalName(name)) m_globalDirty = true;
    CVariables::SetInt(name, number);
}

void CCorvaneVariables::SetString(std::string_view name, std::string_view text) {
    // An oversized text leaves any previous value in place.
    if (text.size() > MAX_STRING_BYTES) {
        NoteStringLimitHit();
        return;
    }
    const CVariant* cell = CVariables::Find(name);
    if (cell && cell->GetString() == text) return;
    if (IsGlobalName(name)) m_globalDirty = true;
    CVariables::SetString(name, text);
}

CCorvaneVariables* CCorvaneVariables::PushLocalScope() {
    auto scope = std::make_unique<CCorvaneVariables>();
    // Only the encoding is copied; the new scope's quote set starts empty.
    scope->SetEncoding(GetEncoding());
    m_localScopes.push_back(std::move(scope));
    return m_localScopes.back().get();
}

void CCorvaneVariables::PopLocalScope() {
    if (!m_localScopes.empty()) m_localScopes.pop_back();
}

CCorvaneVariables* CCorvaneVariables::InnermostLocalScope() {
    return m_localScopes.empty() ? nullptr : m_localScopes.back().get();
}

void CCorvaneVariables::SaveWithPrefix(CSerializer& archive, std::string_view prefix,
                                       std::int32_t id) const {
    std::map<std::string, std::string> values;
    // Names that share the prefix sort together, so the walk starts at lower_bound and stops at
    // the first name that does not match.
    for (auto it = Entries().lower_bound(prefix);
         it != Entries().end() && it->first.starts_with(prefix); ++it) {
        values.emplace(it->first, it->second.GetString());
    }
    archive.Write(id, values);
}

void CCorvaneVariables::LoadMap(CSerializer& archive, std::int32_t id) {
    std::map<std::string, std::string> values;
    archive.Read(id, values);
    // Because this goes through SetString, oversized texts are dropped with the limit flag raised,
    // and "g." names mark the store dirty.
    for (const auto& [name, text] : values) SetString(name, text);
}

void CCorvaneVariables::Serialize(CSerializer& archive) const {
    archive.Write(1, QuoteCharacters());
    std::map<std::string, std::string> values;
    for (const auto& [name, cell] : Entries()) {
        if (IsSlotName(name)) values.emplace(name, cell.GetString());
    }
    archive.Write(2, values);
    std::vector<CScopeElement> scopes;
    scopes.reserve(m_localScopes.size());
    for (const auto& scope : m_localScopes) scopes.emplace_back(scope.get());
    archive.Write(3, scopes);
}

void CCorvaneVariables::Deserialize(CSerializer& archive) {
    std::set<std::uint8_t> quotes = QuoteCharacters();
    archive.Read(1, quotes);
    SetQuoteCharacters(quotes);
    std::map<std::string, std::string> values;
    archive.Read(2, values);
    Erase("");
    // Values come back as text, so a variable that held a number is restored as its string form.
    for (const auto& [name, text] : values) SetString(name, text);
    std::vector<CScopeElement> scopes;
    archive.Read(3, scopes);
    m_localScopes.clear();
    for (CScopeElement& element : scopes) {
        std::unique_ptr<CCorvaneVariables> scope = element.Take();
        // An element that was not read in is skipped.
        if (!scope) continue;
        scope->SetEncoding(GetEncoding());
        m_localScopes.push_back(std::move(scope));
    }
}

}  // namespace corvane
