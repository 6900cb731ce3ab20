/*
 * Keeps the start-up dictionary in one lazily created instance and stores each key as a variant of
 * four kinds. Setters overwrite by key. Getters read through FindAs, so a key that is absent and a
 * key stored with another kind read alike, as the kind's empty value. Destroy drops the instance,
 * and the next Instance starts a new, empty one.
 */
#include "shell/DynamicVariables.h"

#include <memory>

namespace corvane {
namespace {

// The function-local static is the process's only holder: Instance fills it when empty and Destroy
// resets it.
std::unique_ptr<CDynamicVariables>& Holder() {
    static std::unique_ptr<CDynamicVariables> instance;
    return instance;
}

template <typename T>
const T* FindAs(const auto& values, const std::string& key) {
    // std::get_if yields null when the stored alternative is not T, so a kind mismatch looks like
    // an absent key.
    auto it = values.find(key);
    return it == values.end() ? nullptr : std::get_if<T>(&it->second);
}

}  // namespace

CDynamicVariables& CDynamicVariables::Instance() {
    auto& holder = Holder();
    // This also runs after Destroy, so callers never see a null dictionary.
    if (!holder) holder = std::make_unique<CDynamicVariables>();
    return *holder;
}

void CDynamicVariables::Destroy() {
    Holder().reset();
}

void CDynamicVariables::SetBool(const std::string& key, bool value) {
    // operator[] inserts or overwrites, and may replace a value of another kind, after which the
    // old kind's getter reads as empty.
    m_values[key] = value;
}
void CDynamicVariables::SetInt(const std::string& key, std::int32_t value) {
    m_values[key] = value;
}
void CDynamicVariables::SetString(const std::string& key, const std::string& value) {
    m_values[key] = value;
}
void CDynamicVariables::SetMap(const std::string& key, const StringMap& value) {
    m_values[key] = value;
}

bool CDynamicVariables::GetBool(const std::string& key) const {
    const bool* v = FindAs<bool>(m_values, key);
    return v && *v;
}

std::int32_t CDynamicVariables::GetInt(const std::string& key) const {
    const std::int32_t* v = FindAs<std::int32_t>(m_values, key);
    return v ? *v : 0;
}

std::string CDynamicVariables::GetString(const std::string& key) const {
    const std::string* v = FindAs<std::string>(m_values, key);
    return v ? *v : std::string();
}

CDynamicVariables::StringMap CDynamicVariables::GetMap(const std::string& key) const {
    const StringMap* v = FindAs<StringMap>(m_values, key);
    return v ? *v : StringMap();
}

bool CDynamicVariables::FindBool(const std::string& key, bool& out) const {
    const bool* v = FindAs<bool>(m_values, key);
    // Here a key of another kind also returns true and leaves `out` as it was.
    if (!v) return true;
    out = *v;
    return false;
}

bool CDynamicVariables::FindString(const std::string& key, std::string& out) const {
    const std::string* v = FindAs<std::string>(m_values, key);
    if (!v) return true;
    out = *v;
    return false;
}

}  // namespace corvane
