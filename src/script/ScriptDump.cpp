/*
 * Builds the listing in three counted sections, blocks in index order and labels in name order
 * (the label map's order), and sends every name, key, value, label and message through one escaper
 * that respects the script's character set.
 */
#include "script/ScriptDump.h"

#include "encoding/Charset.h"

namespace corvane {
namespace {

// Multi-byte characters are copied whole: a Shift_JIS trailing byte 0x5C is no backslash.
void AppendEscaped(std::string& out, const std::string& text, int charset) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const char* end = text.data() + text.size();
    // CharLength decides per character: a multi-byte character is copied whole, so only single
    // bytes reach the escape switch.
    for (const char* p = text.data(); p < end;) {
        const std::size_t length = CharLength(p, end, charset);
        if (length > 1) {
            out.append(p, length);
            p += length;
            continue;
        }
        const char c = *p++;
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            default:
                // Other control bytes and DEL become two uppercase hex digits: byte 0x1B has high
                // nibble 1 and low nibble 11, giving \x1B.
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\x";
                    out += hex[byte >> 4];
                    out += hex[byte & 15];
                } else {
                    out += c;
                }
        }
    }
}

}  // namespace

std::string DumpScript(const CParsedScript& script, int charset) {
    std::string out = "blocks ";
    out += std::to_string(script.blocks.size()) + "\n";
    for (std::size_t i = 0; i < script.blocks.size(); ++i) {
        const CScriptBlock& block = *script.blocks[i];
        out += std::to_string(i);
        out += " (";
        out += std::to_string(block.GetLine());
        out += ") ";
        AppendEscaped(out, block.GetName(), charset);
        for (const auto& [key, value] : block.GetParams()) {
            out += ' ';
            AppendEscaped(out, key, charset);
            out += "=\"";
            AppendEscaped(out, value, charset);
            out += '"';
        }
        out += '\n';
    }
    out += "labels ";
    out += std::to_string(script.labels.size()) + "\n";
    for (const auto& [name, index] : script.labels) {
        out += '*';
        AppendEscaped(out, name, charset);
        out += ' ';
        out += std::to_string(index) + "\n";
    }
    out += "messages ";
    out += std::to_string(script.errors.size()) + "\n";
    // Messages are written as the parser stored them, already in the script's character set and
    // starting with (LINE).
    for (const std::string& message : script.errors) {
        AppendEscaped(out, message, charset);
        out += '\n';
    }
    return out;
}

}  // namespace corvane
