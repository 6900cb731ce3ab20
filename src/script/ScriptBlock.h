// One executable element of a scenario script: a tag name, its parameters as raw text in key
// order (positional ones under "0", "1", ...) and the 1-based source line where it ended (0 for
// blocks made at run time). Names and keys that begin with the vertical-tab byte are internal:
// scripts cannot write them. A block knows nothing of its file; the list that holds it does.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "save/Serializer.h"

namespace corvane {

// Parameter name to raw value text, compared byte for byte.
using ScriptParams = std::map<std::string, std::string>;

// Internal names the parser gives the jumps it compiles structures into; the engine registers
// a handler under SCRIPT_GOTO that moves to the block index held in SCRIPT_INDEX.
inline constexpr const char* SCRIPT_GOTO = "\vgoto";
inline constexpr const char* SCRIPT_INDEX = "\vindex";

class CScriptBlock : public ISerializable {
public:
    CScriptBlock() = default;
    explicit CScriptBlock(std::string name) : m_name(std::move(name)) {}
    CScriptBlock(std::string name, std::string key, std::string value);
    CScriptBlock(std::string name, std::int32_t line) : m_name(std::move(name)), m_line(line) {}
    CScriptBlock(std::string name, std::string key, std::string value, std::int32_t line);
    CScriptBlock(std::string name, ScriptParams params, std::int32_t line)
        : m_name(std::move(name)), m_params(std::move(params)), m_line(line) {}

    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    std::int32_t GetLine() const { return m_line; }
    void SetLine(std::int32_t line) { m_line = line; }
    const ScriptParams& GetParams() const { return m_params; }
    ScriptParams& GetParams() { return m_params; }

    bool HasParam(const std::string& key) const { return m_params.count(key) != 0; }
    // The raw value, or an empty string when the parameter is absent.
    const std::string& GetParam(const std::string& key) const;
    void SetParam(const std::string& key, std::string value) { m_params[key] = std::move(value); }

    // "FILE(LINE): [NAME key="value" ...] TRAILING", parameters in key order.
    std::string ToDisplayString(const std::string& fileName, const std::string& trailing) const;

    // Name, parameters and line all equal.
    bool operator==(const CScriptBlock& other) const {
        return m_name == other.m_name && m_params == other.m_params && m_line == other.m_line;
    }

    // Elements: 2 line, 3 name, 4 parameters. Reading also accepts the older form whose
    // element 1 equal to 0 marks a text element that kept its text in the name.
    void Serialize(CSerializer& serializer) const override;
    void Deserialize(CSerializer& serializer) override;

private:
    std::string m_name;
    ScriptParams m_params;
    std::int32_t m_line = 0;
};

}  // namespace corvane
