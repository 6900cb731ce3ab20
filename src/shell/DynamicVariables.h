// The process-wide start-up dictionary: paths, the command line and configuration values that
// start-up hands to every subsystem. Each key holds a boolean, an int32, a string or a string map;
// a key is always read with the getter of the kind it was stored with.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace corvane {

class CDynamicVariables {
public:
    using StringMap = std::map<std::string, std::string>;

    virtual ~CDynamicVariables() = default;

    // The dictionary; an empty one is made on first call.
    static CDynamicVariables& Instance();
    // Deletes the dictionary; a later Instance makes a new, empty one.
    static void Destroy();

    void SetBool(const std::string& key, bool value);
    void SetInt(const std::string& key, std::int32_t value);
    void SetString(const std::string& key, const std::string& value);
    void SetMap(const std::string& key, const StringMap& value);

    // Absent keys (or keys of another kind) read as false, 0, "" and an empty map.
    bool GetBool(const std::string& key) const;
    std::int32_t GetInt(const std::string& key) const;
    std::string GetString(const std::string& key) const;
    StringMap GetMap(const std::string& key) const;

    // Return true when the key is absent (`out` untouched), else false with the value copied.
    bool FindBool(const std::string& key, bool& out) const;
    bool FindString(const std::string& key, std::string& out) const;

private:
    std::map<std::string, std::variant<bool, std::int32_t, std::string, StringMap>> m_values;
};

}  // namespace corvane
