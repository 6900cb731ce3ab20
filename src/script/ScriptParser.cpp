/*
 * Walks the borrowed text with one cursor, sending each position to a one-byte tag, a bracketed
 * tag, a line command or a text run, and reports each through a hook. Every move goes through
 * Advance, which keeps the line number and the line-start counter that decide whether a byte
 * stands at the head of a line. Characters of content are taken whole through CharLength, so their
 * trailing bytes are not read as syntax. Begin must come before Parse or ScanAll, and comment
 * markers must be configured before Begin, which derives its quick-test set from them.
 */
#include "script/ScriptParser.h"

#include "encoding/Charset.h"

namespace corvane {

void CScriptParser::Begin(std::string_view text, int charset) {
    // Bytes after a NUL are dropped, so text holding ab, a NUL, then [x] scans as ab alone.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    m_text = text.data();
    m_cursor = m_text;
    m_end = m_text + text.size();
    m_lineNumber = 1;
    // m_lineStart counts the LFs passed since the last byte other than TAB or CR; non-zero means
    // the cursor is still at a line head, so the first line starts as one.
    m_lineStart = 1;
    m_charset = charset;
    m_halted = false;
    // Rebuilt on every Begin, so marker changes made after it are not seen by SkipIgnorable's
    // quick test.
    m_commentStarts.Clear();
    for (const std::string& marker : m_lineComments) {
        if (!marker.empty()) m_commentStarts.Add(marker[0]);
    }
    for (const auto& [open, close] : m_blockComments) {
        if (!open.empty()) m_commentStarts.Add(open[0]);
    }
}

void CScriptParser::Parse() {
    ScanAll();
    OnEndOfText();
}

void CScriptParser::ScanAll() {
    // Halt is checked once per construct, so a hook that halts stops the scan only after its own
    // construct returns.
    while (!AtEnd() && !m_halted) {
        SkipIgnorable(false, false);
        if (AtEnd()) break;
        const char c = *m_cursor;
        if (m_singleCharTags.Contains(c)) {
            // The hook runs before the byte is passed, while the cursor and line number still
            // describe the tag.
            OnSingleCharTag(c);
            Advance();
        } else if (IsOpener(c)) {
            Advance();
            ParseTag(c);
        } else if (c != '\n') {
            // Line prefixes and bare words count only at a line head; an escape byte there sends
            // the line to ParseText, which takes the following character literally.
            if (c != m_escape && m_lineStart != 0) {
                if (m_linePrefixes.Contains(c)) {
                    Advance();
                    ParseLineCommand(c);
                    continue;
                }
                // A bare command starts with an ASCII letter or '&'; ParseLineCommand gets prefix
                // 0 with the cursor still on that byte, because it is part of the name.
                const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '&';
                if (m_bareLineTags && letter) {
                    ParseLineCommand(0);
                    continue;
                }
            }
            ParseText();
        } else {
            // An LF reached while still at a line head means the line held only TAB, CR or
            // comments.
            if (m_lineStart != 0) OnBlankLine();
            Advance();
        }
    }
}

void CScriptParser::Advance() {
    if (AtEnd()) return;
    const char c = *m_cursor;
    // Spaces clear the line-start counter but TAB and CR do not, so a line indented with spaces is
    // text, never a command.
    if (c == '\n') {
        ++m_lineNumber;
        ++m_lineStart;
    } else if (c != '\t' && c != '\r') {
        m_lineStart = 0;
    }
    ++m_cursor;
}

void CScriptParser::AdvanceChar() {
    for (std::size_t n = CharLength(m_cursor, m_end, m_charset); n > 0; --n) Advance();
}

void CScriptParser::TakeChar(std::string& out) {
    // ASCII takes the short path; longer characters are copied whole, so a trailing byte is never
    // tested against delimiters or the escape byte.
    if (static_cast<unsigned char>(*m_cursor) < 0x80) {
        out.push_back(*m_cursor);
        Advance();
        return;
    }
    out.append(m_cursor, CharLength(m_cursor, m_end, m_charset));
    AdvanceChar();
}

bool CScriptParser::SkipComment() {
    for (const std::string& marker : m_lineComments) {
        if (marker.empty() || !LookingAt(marker)) continue;
        while (!AtEnd() && *m_cursor != '\n') AdvanceChar();
        return true;
    }
    for (const auto& [open, close] : m_blockComments) {
        if (open.empty() || !LookingAt(open)) continue;
        // The opening line is kept because the cursor has moved on by the time an unclosed comment
        // is reported.
        const std::int32_t line = m_lineNumber;
        for (std::size_t n = open.size(); n > 0; --n) Advance();
        while (!AtEnd() && !LookingAt(close)) AdvanceChar();
        if (AtEnd()) OnUnclosed(UNCLOSED_COMMENT, line, open);
        // At the end of the text this passes nothing, as Advance does nothing there.
        for (std::size_t n = close.size(); n > 0; --n) Advance();
        return true;
    }
    return false;
}

bool CScriptParser::SkipIgnorable(bool spaces, bool newlines) {
    bool skipped = false;
    while (!AtEnd()) {
        const char c = *m_cursor;
        // TAB and CR are always ignorable; spaces and LFs only when asked, since they separate
        // tokens in tags but are content in text.
        if (c == '\t' || c == '\r' || (spaces && c == ' ') || (newlines && c == '\n')) {
            Advance();
        } else if (!m_commentStarts.Contains(c) || !SkipComment()) {
            break;
        }
        skipped = true;
    }
    return skipped;
}

void CScriptParser::ReadUntil(const CByteSet& delimiters, std::string& out) {
    out.clear();
    while (!AtEnd() && !delimiters.Contains(*m_cursor)) {
        // An escape byte at the very end is dropped; the escaped character is copied without the
        // delimiter test.
        if (*m_cursor == m_escape) {
            Advance();
            if (AtEnd()) break;
        }
        TakeChar(out);
    }
}

void CScriptParser::ReadToken(const CByteSet& delimiters, std::string& out) {
    out.clear();
    while (!AtEnd()) {
        // Any ignorable run ends the token even inside a word: a tab after a tag name ends the
        // name, and what follows becomes the next token.
        if (SkipIgnorable(false, false) || AtEnd() || delimiters.Contains(*m_cursor)) break;
        if (*m_cursor == m_escape) {
            Advance();
            if (AtEnd()) break;
        }
        TakeChar(out);
    }
}

void CScriptParser::ParseTag(char opener) {
    // Names end at space, LF or the closer and keys also at '='; values share the name delimiters,
    // so a value may hold '=': a=b=c gives a the value b=c.
    const char closer = m_closers[static_cast<unsigned char>(opener)];
    CByteSet nameEnds(" \n");
    nameEnds.Add(closer);
    CByteSet keyEnds(" \n=");
    keyEnds.Add(closer);
    const CByteSet& valueEnds = nameEnds;
    const CByteSet quote("\"");

    const std::int32_t line = m_lineNumber;
    std::string name;
    SkipIgnorable(true, false);
    ReadToken(nameEnds, name);
    // An empty tag reports nothing; a tag holding only wait reports wait with no parameters.
    if (At(closer)) {
        Advance();
        if (!name.empty()) OnTag(opener, closer, std::move(name), {});
        return;
    }
    // LFs are skipped from here on, so parameters may continue on following lines.
    SkipIgnorable(true, true);

    ScriptParams params;
    int positional = 0;
    std::string key, value;
    auto close = [&] {
        Advance();
        OnTag(opener, closer, std::move(name), std::move(params));
    };
    // Example: [image file="bg 1.png" 3 layer = base] gives image with file = bg 1.png, 0 = 3 and
    // layer = base; 3 is followed by a letter, not '=', so it becomes positional value 0 and the
    // index moves to 1.
    while (!AtEnd()) {
        ReadToken(keyEnds, key);
        if (At(closer)) {
            // A bare value ending the tag takes the current index without moving it, as no value
            // follows.
            if (!key.empty()) params.insert_or_assign(std::to_string(positional), std::move(key));
            return close();
        }
        // Whitespace is skipped only to look for '=', so key = value reads like key=value.
        if (!At('=')) SkipIgnorable(true, true);
        if (!At('=')) {
            params.insert_or_assign(std::to_string(positional++), std::move(key));
            continue;
        }
        Advance();
        SkipIgnorable(true, true);
        // A quoted value runs to the next unescaped quote across spaces, closers and LFs; if none
        // comes, OnTag is not called and only the quote's line is reported.
        if (At('"')) {
            const std::int32_t quoteLine = m_lineNumber;
            Advance();
            ReadUntil(quote, value);
            if (AtEnd()) return OnUnclosed(UNCLOSED_QUOTE, quoteLine, name);
            Advance();
        } else {
            ReadToken(valueEnds, value);
            if (At(closer)) {
                if (!key.empty()) params.insert_or_assign(std::move(key), std::move(value));
                return close();
            }
        }
        // An empty key, as in =x, drops its value; a repeated key keeps the last value.
        if (!key.empty()) params.insert_or_assign(std::move(key), std::move(value));
        SkipIgnorable(true, true);
    }
    // Reached only when the text ends inside the tag; the tag's opening line is reported and OnTag
    // is not called.
    OnUnclosed(UNCLOSED_TAG, line, name);
}

void CScriptParser::ParseLineCommand(char prefix) {
    static constexpr CByteSet nameEnds(" \n");
    static constexpr CByteSet argumentEnds(",\r\n");
    std::string name;
    std::vector<std::string> arguments;
    SkipIgnorable(true, false);
    ReadToken(nameEnds, name);
    // A command on the last line of a file without a line break has no arguments either.
    if (!AtEnd() && !At('\n')) {
        // Only the spaces before the first argument are skipped.
        SkipIgnorable(true, false);
        for (;;) {
            arguments.emplace_back();
            // ReadUntil keeps everything up to a comma, CR or LF: @bg a.png, 3 gives bg with
            // arguments a.png and " 3", the space kept.
            ReadUntil(argumentEnds, arguments.back());
            if (!At(',')) break;
            Advance();
        }
    }
    // The command is reported before its line break is passed, so that it carries the line it
    // is written on; a hook that moved on (a captured Lua block) has passed it already.
    const char* terminator = m_cursor;
    if (!name.empty()) OnLineCommand(prefix, std::move(name), std::move(arguments));
    // After CR LF only the CR is passed here; ScanAll then passes the LF without a blank line,
    // since the line was not empty.
    if (m_cursor == terminator) Advance();
}

void CScriptParser::ParseText() {
    // Reported before the first character is taken, because taking it clears the line-start
    // counter.
    if (m_lineStart != 0) OnLineHead();
    std::string text;
    // Points into the borrowed text, so it is valid only while that text lives.
    std::string_view lastChar;
    while (!AtEnd()) {
        SkipIgnorable(false, false);
        if (AtEnd()) break;
        const char c = *m_cursor;
        if (m_singleCharTags.Contains(c) || IsOpener(c)) {
            OnText(std::move(text));
            return;
        }
        if (c == '\n') {
            OnText(std::move(text));
            OnLineEnd(lastChar);
            Advance();
            return;
        }
        // An escaped character joins the text but never becomes lastChar.
        if (c == m_escape) {
            Advance();
            if (AtEnd()) break;
            TakeChar(text);
        } else {
            lastChar = std::string_view(m_cursor, CharLength(m_cursor, m_end, m_charset));
            TakeChar(text);
        }
    }
    // Reached at the end of the text: the last line's text is reported without OnLineEnd.
    OnText(std::move(text));
}

}  // namespace corvane
