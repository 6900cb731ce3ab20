// The generic tag-language scanner: it walks a script text once and reports tags, one-byte tags,
// line commands, text runs, line heads, line ends and blank lines through overridable hooks
// (which do nothing here). Which bytes are syntax is configured by the deriving parser. Every
// scan is bounded by the end of the text: no malformed byte sequence makes it read past it, and
// the parser never fails; unterminated constructs swallow the rest of the text and are reported
// through OnUnclosed.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/ScriptBlock.h"

namespace corvane {

// A set of byte values.
class CByteSet {
public:
    constexpr CByteSet() = default;
    constexpr explicit CByteSet(std::string_view bytes) {
        for (char c : bytes) Add(c);
    }
    constexpr void Add(char c) {
        const auto b = static_cast<unsigned char>(c);
        m_bits[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    constexpr bool Contains(char c) const {
        const auto b = static_cast<unsigned char>(c);
        return (m_bits[b >> 6] >> (b & 63)) & 1;
    }
    void Clear() { m_bits = {}; }

private:
    std::array<std::uint64_t, 4> m_bits{};
};

class CScriptParser {
public:
    CScriptParser() = default;
    virtual ~CScriptParser() = default;
    CScriptParser(const CScriptParser&) = delete;
    CScriptParser& operator=(const CScriptParser&) = delete;

    // Takes `text` (up to its end or its first NUL byte) in the multi-byte mode `charset`; the
    // text is borrowed and must outlive the parse.
    virtual void Begin(std::string_view text, int charset);
    // Scans the whole text, then calls OnEndOfText.
    virtual void Parse();

protected:
    virtual void OnSingleCharTag(char) {}
    // `prefix` is the line-prefix byte, or 0 for a bare word at the start of a line.
    virtual void OnLineCommand(char /*prefix*/, std::string /*name*/,
                               std::vector<std::string> /*arguments*/) {}
    virtual void OnTag(char /*opener*/, char /*closer*/, std::string /*name*/,
                       ScriptParams /*params*/) {}
    virtual void OnLineHead() {}
    virtual void OnText(std::string /*text*/) {}
    // `lastChar` is the whole last character of the line's text (empty when there was none).
    virtual void OnLineEnd(std::string_view /*lastChar*/) {}
    virtual void OnBlankLine() {}
    virtual void OnEndOfText() {}
    // A tag (`name` is its name), a quoted value or a block comment opened on `line` ran to the
    // end of the text.
    enum UNCLOSED { UNCLOSED_TAG, UNCLOSED_QUOTE, UNCLOSED_COMMENT };
    virtual void OnUnclosed(UNCLOSED /*what*/, std::int32_t /*line*/, const std::string& /*name*/) {
    }

    virtual void ParseLineCommand(char prefix);
    virtual void ParseTag(char opener);
    virtual void ParseText();
    // Passes over TAB, CR, comments and, when asked, spaces and LFs. True if anything was passed.
    virtual bool SkipIgnorable(bool spaces, bool newlines);
    // Copies up to a delimiter (not consumed) or the end; the escape byte makes the next
    // character literal. No comment handling.
    virtual void ReadUntil(const CByteSet& delimiters, std::string& out);
    // Like ReadUntil, but also ends where SkipIgnorable passes over anything.
    virtual void ReadToken(const CByteSet& delimiters, std::string& out);

    // The scanning loop, without the end-of-text hook; snippets parse through it.
    void ScanAll();
    // Ends the scan: the loop stops at the next construct, whatever text is left.
    void Halt() { m_halted = true; }
    bool IsHalted() const { return m_halted; }
    // Moves one byte, keeping lineNumber and lineStart; nothing at the end.
    void Advance();
    // Moves over one whole character (bounded by the end).
    void AdvanceChar();
    bool AtEnd() const { return m_cursor >= m_end; }
    bool At(char c) const { return m_cursor < m_end && *m_cursor == c; }
    bool LookingAt(std::string_view marker) const {
        return static_cast<std::size_t>(m_end - m_cursor) >= marker.size() &&
               std::equal(marker.begin(), marker.end(), m_cursor);
    }
    bool IsOpener(char c) const { return m_closers[static_cast<unsigned char>(c)] != 0; }

    // Configuration, set by the deriving parser.
    CByteSet m_singleCharTags;
    CByteSet m_linePrefixes;
    std::array<char, 256> m_closers{};  // opener byte -> closer byte; 0: not an opener
    std::vector<std::string> m_lineComments;
    std::vector<std::pair<std::string, std::string>> m_blockComments;
    bool m_bareLineTags = true;
    char m_escape = '\\';

    // Scanning state.
    const char* m_text = nullptr;
    const char* m_end = nullptr;
    const char* m_cursor = nullptr;
    std::int32_t m_lineNumber = 1;
    std::int32_t m_lineStart = 1;
    int m_charset = 0;
    bool m_halted = false;

private:
    // Copies the character at the cursor to `out` and moves over it.
    void TakeChar(std::string& out);
    // Passes over one comment at the cursor; false when none starts there.
    bool SkipComment();

    CByteSet m_commentStarts;  // first bytes of the comment markers, for a quick test
};

}  // namespace corvane
