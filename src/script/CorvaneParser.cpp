/*
 * Turns script text into a flat list of blocks, a label table and error messages by answering the
 * callbacks of CScriptParser. Tags and text become blocks; names starting with '&' are directives
 * that change the parser's own syntax and line-end insertions; if/elseif/else and loop become
 * plain blocks plus goto blocks whose targets are patched through two stacks of open structures.
 * Inserted snippets are rescanned in place with the scanner state saved and restored, within a
 * byte budget set by Begin. Passing the block or size limit halts the parse, and TakeResult then
 * returns no blocks or labels.
 */
#include "script/CorvaneParser.h"

#include <algorithm>
#include <utility>

#include "encoding/Charset.h"

namespace corvane {
namespace {

// The leading decimal integer of `value` (optional sign) is not 0.
bool LeadingIntegerIsNonZero(const std::string& value) {
    // Skips one leading sign, then is true at the first nonzero digit before any non-digit:
    // "-0012" is true, "+0x5" stops at 'x' and is false, "" is false.
    std::size_t i = value.empty() || (value[0] != '+' && value[0] != '-') ? 0 : 1;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        if (value[i] != '0') return true;
    }
    return false;
}

const std::string* FindParam(const ScriptParams& params, const char* key) {
    auto found = params.find(key);
    return found == params.end() ? nullptr : &found->second;
}

}  // namespace

CCorvaneParser::CCorvaneParser(std::shared_ptr<const CIni> tagTable)
    : m_tagTable(std::move(tagTable)) {
    // Default syntax; &linetag can later replace the line prefixes and switch bare line tags.
    m_singleCharTags.Add('@');
    m_linePrefixes.Add('*');
    m_closers['['] = ']';
    m_lineComments = {"//", ";"};
    m_blockComments = {{"/*", "*/"}};
    m_bareLineTags = true;
    m_escape = '\\';
}

CParsedScript CCorvaneParser::TakeResult() {
    // A halted parse hands back only its errors and the halted flag.
    if (IsHalted()) {
        m_blocks.clear();
        m_labels.clear();
    }
    return {std::move(m_blocks), std::move(m_labels), std::move(m_errors), IsHalted()};
}

void CCorvaneParser::PushBlock(std::shared_ptr<CScriptBlock> block) {
    if (IsHalted()) return;
    // The push that would exceed MAX_BLOCKS is refused and halts the parse, so every later push is
    // dropped as well.
    if (m_blocks.size() >= MAX_BLOCKS) {
        AddError(CurrentLine(), SCRIPT_MESSAGE::TOO_MANY_BLOCKS, std::to_string(MAX_BLOCKS));
        Halt();
        return;
    }
    m_blocks.push_back(std::move(block));
}

void CCorvaneParser::AppendBlock(std::string name, ScriptParams params) {
    PushBlock(std::make_shared<CScriptBlock>(std::move(name), std::move(params), CurrentLine()));
}

void CCorvaneParser::AppendJump(std::int32_t target) {
    PushBlock(std::make_shared<CScriptBlock>(SCRIPT_GOTO, SCRIPT_INDEX, std::to_string(target), 0));
}

void CCorvaneParser::SetJumpTarget(std::int32_t block, std::int32_t target) {
    m_blocks[static_cast<std::size_t>(block)]->SetParam(SCRIPT_INDEX, std::to_string(target));
}

void CCorvaneParser::AddError(std::int32_t line, SCRIPT_MESSAGE message,
                              const std::string& argument) {
    std::string text = "(";
    text += std::to_string(line);
    text += "): ";
    text += ScriptMessage(message, m_charset, argument);
    m_errors.push_back(std::move(text));
}

void CCorvaneParser::Begin(std::string_view text, int charset) {
    CScriptParser::Begin(text, charset);
    if (static_cast<std::size_t>(m_end - m_text) > MAX_TEXT_BYTES) {
        AddError(m_lineNumber, SCRIPT_MESSAGE::SCRIPT_TOO_LARGE, std::to_string(MAX_TEXT_BYTES));
        Halt();
    }
    m_noLuaCloseFrom = m_end;
    // The total size of snippets that may be rescanned grows with the text: SNIPPET_BUDGET_FACTOR
    // bytes per script byte plus SNIPPET_BUDGET_BASE.
    m_snippetBudget =
        SNIPPET_BUDGET_FACTOR * static_cast<std::size_t>(m_end - m_text) + SNIPPET_BUDGET_BASE;
}

void CCorvaneParser::ParseSnippet(const std::string& snippet) {
    if (m_inSnippet || snippet.empty()) return;
    // With 100 bytes left, a 30-byte snippet leaves 70; an 80-byte one then reports exhaustion
    // once and zeroes the budget, and every later non-empty snippet is dropped silently.
    if (snippet.size() > m_snippetBudget) {
        if (m_snippetBudget != 0) AddError(SCRIPT_MESSAGE::SNIPPETS_EXHAUSTED);
        m_snippetBudget = 0;
        return;
    }
    m_snippetBudget -= snippet.size();
    // A directive inside the snippet may replace the setting that holds it.
    const std::string text = snippet;
    // m_textStart and m_noLuaCloseFrom must be restored too: OnText and CaptureLua would otherwise
    // keep pointers into `text`, which is destroyed on return.
    const char* savedText = m_text;
    const char* savedEnd = m_end;
    const char* savedCursor = m_cursor;
    const char* savedTextStart = m_textStart;
    const char* savedNoLuaCloseFrom = m_noLuaCloseFrom;
    const std::int32_t savedLineStart = m_lineStart;
    const std::int32_t savedLineNumber = m_lineNumber;

    m_text = text.data();
    m_cursor = m_text;
    m_end = m_text + text.size();
    m_lineStart = 1;
    m_noLuaCloseFrom = m_end;
    m_snippetLine = m_lineNumber;
    m_inSnippet = true;
    ScanAll();
    m_inSnippet = false;

    m_text = savedText;
    m_end = savedEnd;
    m_cursor = savedCursor;
    m_textStart = savedTextStart;
    m_noLuaCloseFrom = savedNoLuaCloseFrom;
    m_lineStart = savedLineStart;
    m_lineNumber = savedLineNumber;
}

void CCorvaneParser::OnSingleCharTag(char c) {
    AppendBlock(std::string(1, c), {});
}

void CCorvaneParser::ParseText() {
    // OnText inspects the source from here, not the string it is given, to see whether the leading
    // spaces end in an escaped space.
    m_textStart = m_cursor;
    CScriptParser::ParseText();
}

void CCorvaneParser::OnText(std::string text) {
    const std::size_t spaces = text.find_first_not_of(' ');
    if (spaces == std::string::npos && !text.empty()) return;
    if (spaces != std::string::npos && spaces > 0) {
        // An escaped space keeps the indentation that follows it: only the spaces written
        // before the escape go.
        const char* p = m_textStart;
        while (p < m_end && *p == ' ') ++p;
        const bool escapedSpace = m_end - p >= 2 && p[0] == m_escape && p[1] == ' ';
        text.erase(0, escapedSpace ? static_cast<std::size_t>(p - m_textStart) : spaces);
    }
    PushBlock(std::make_shared<CScriptBlock>("print", "data", std::move(text), CurrentLine()));
}

void CCorvaneParser::OnLineEnd(std::string_view lastChar) {
    // The snippet for the line's last character is used, else the one under the empty key; the
    // &autoinsert lineend snippet follows, and both count against the snippet budget.
    auto found = m_lineEndByChar.find(lastChar);
    if (found == m_lineEndByChar.end()) found = m_lineEndByChar.find(std::string_view());
    if (found != m_lineEndByChar.end()) ParseSnippet(found->second);
    ParseSnippet(m_lineEndSnippet);
}

void CCorvaneParser::OnLineCommand(char prefix, std::string name,
                                   std::vector<std::string> arguments) {
    if (prefix == '*') {
        // A '*' line names the index of the next block; a repeated label takes the later position.
        m_labels[name] = BlockCount();
        return;
    }
    ScriptParams params;
    if (!arguments.empty() && !m_tagTable) {
        AddError(SCRIPT_MESSAGE::LINE_TAG_WITHOUT_TABLE);
        return;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Argument i is named by key i in the table section for the command: with 0=file and
        // 1=pos, arguments a b become file=a, pos=b; a key with no entry drops the whole line.
        std::string key = m_tagTable->GetString(name, std::to_string(i));
        if (key.empty()) {
            AddError(SCRIPT_MESSAGE::LINE_TAG_NOT_IN_TABLE);
            return;
        }
        params.insert_or_assign(std::move(key), std::move(arguments[i]));
    }
    OnTag('[', ']', std::move(name), std::move(params));
}

void CCorvaneParser::OnTag(char, char, std::string name, ScriptParams params) {
    if (!name.empty() && name[0] == '&') {
        RunDirective(name, params);
        return;
    }
    if (CompileStructure(name, params)) return;
    // The raw text up to [/lua] becomes the script only when no script parameter was given.
    if (name == "lua" && params.count("script") == 0) CaptureLua(params);
    AppendBlock(std::move(name), std::move(params));
}

void CCorvaneParser::CaptureLua(ScriptParams& params) {
    static constexpr std::string_view closing = "[/lua]";
    // Once a search has found no closing tag, none lies further on either: a file of unclosed
    // `[lua]` tags is still read in one pass.
    const char* p = m_cursor < m_noLuaCloseFrom ? m_cursor : m_end;
    while (p < m_end && !std::string_view(p, m_end - p).starts_with(closing)) {
        p = NextChar(p, m_end, m_charset);
    }
    if (p >= m_end) {
        m_noLuaCloseFrom = std::min(m_noLuaCloseFrom, m_cursor);
        AddError(SCRIPT_MESSAGE::LUA_NOT_CLOSED);
        return;
    }
    // The cursor then moves past [/lua], so the script text is not parsed again as tags.
    params["script"].assign(m_cursor, p);
    while (m_cursor < p + closing.size()) Advance();
}

// --- Directives -------------------------------------------------------------------------------

void CCorvaneParser::RunDirective(const std::string& name, const ScriptParams& params) {
    static constexpr struct {
        const char* name;
        void (CCorvaneParser::*run)(const ScriptParams&);
    } directives[] = {
        {"&linetag", &CCorvaneParser::LineTagDirective},
        {"&scpsupport", &CCorvaneParser::ScpSupportDirective},
        {"&autoinsert", &CCorvaneParser::AutoInsertDirective},
    };
    for (const auto& directive : directives) {
        if (name == directive.name) {
            (this->*directive.run)(params);
            return;
        }
    }
    AddError(CurrentLine(), SCRIPT_MESSAGE::UNKNOWN_PREPROCESSOR, name);
}

void CCorvaneParser::LineTagDirective(const ScriptParams& params) {
    const std::string* allow = FindParam(params, "allow");
    const std::string* prefix = FindParam(params, "prefix");
    // "1", "02" and "-3" enable; "0", "x" or a missing allow disable.
    const bool allowed = allow && LeadingIntegerIsNonZero(*allow);
    if (allowed && prefix && !prefix->empty()) {
        // Only the prefix's first character counts, and prefixes accumulate over calls.
        m_linePrefixes.Add((*prefix)[0]);
        m_bareLineTags = false;
        return;
    }
    m_linePrefixes.Clear();
    m_linePrefixes.Add('*');
    m_bareLineTags = allowed;
}

void CCorvaneParser::ScpSupportDirective(const ScriptParams& params) {
    if (params.empty()) {
        m_lineEndByChar.clear();
        return;
    }
    const std::string* mode = FindParam(params, "mode");
    if (mode && *mode == "init") {
        m_lineEndByChar.clear();
    } else if (mode && (*mode == "add" || *mode == "addsp")) {
        const std::string* key = FindParam(params, "char");
        const std::string* command = FindParam(params, "command");
        std::string insertion = "@";
        // A command starting with '@' inserts just "@"; "r" gives "[r]", a missing command "[]".
        // add and addsp act alike, and repeated adds for one char concatenate, e.g. "[r][p]".
        if (!command || command->empty() || (*command)[0] != '@') {
            insertion = "[" + (command ? *command : std::string()) + "]";
        }
        m_lineEndByChar[key ? *key : std::string()] += insertion;
    } else {
        AddError(SCRIPT_MESSAGE::SCP_MODE_INVALID);
    }
}

void CCorvaneParser::AutoInsertDirective(const ScriptParams& params) {
    static constexpr struct {
        const char* target;
        std::string CCorvaneParser::*snippet;
    } targets[] = {
        {"blankline", &CCorvaneParser::m_blankLineSnippet},
        {"linehead", &CCorvaneParser::m_lineHeadSnippet},
        {"lineend", &CCorvaneParser::m_lineEndSnippet},
    };
    const std::string* target = FindParam(params, "target");
    const std::string* command = FindParam(params, "command");
    // An unknown or missing target changes nothing; a known target without command clears its
    // snippet.
    for (const auto& row : targets) {
        if (target && *target == row.target) this->*row.snippet = command ? *command : "";
    }
}

// --- Structures -------------------------------------------------------------------------------

bool CCorvaneParser::CompileStructure(const std::string& name, ScriptParams& params) {
    static constexpr struct {
        const char* name;
        void (CCorvaneParser::*compile)(ScriptParams&);
    } structures[] = {
        {"if", &CCorvaneParser::CompileIf},     {"elseif", &CCorvaneParser::CompileElseIf},
        {"else", &CCorvaneParser::CompileElse}, {"/if", &CCorvaneParser::CompileEndIf},
        {"loop", &CCorvaneParser::CompileLoop}, {"/loop", &CCorvaneParser::CompileEndLoop},
    };
    // True tells OnTag the compiler has already appended its own blocks, so the tag must not
    // become an ordinary block.
    for (const auto& structure : structures) {
        if (name == structure.name) {
            (this->*structure.compile)(params);
            return true;
        }
    }
    return false;
}

void CCorvaneParser::CompileIf(ScriptParams& params) {
    m_ifStack.push_back({BlockCount(), BlockCount(), {}});
    AppendBlock("if", std::move(params));
}

CCorvaneParser::COpenIf* CCorvaneParser::StartNextBranch(SCRIPT_MESSAGE withoutIf,
                                                         SCRIPT_MESSAGE afterElse) {
    if (m_ifStack.empty()) {
        AddError(withoutIf);
        return nullptr;
    }
    COpenIf& open = m_ifStack.back();
    if (open.pending < 0) {
        AddError(afterElse);
        return nullptr;
    }
    // Ends the previous branch with a goto kept in exits for /if, and sends the pending condition
    // to the block after that goto, the new branch's first.
    open.exits.push_back(BlockCount());
    AppendJump(0);
    SetJumpTarget(open.pending, BlockCount());
    return &open;
}

void CCorvaneParser::CompileElseIf(ScriptParams& params) {
    COpenIf* open =
        StartNextBranch(SCRIPT_MESSAGE::ELSEIF_WITHOUT_IF, SCRIPT_MESSAGE::ELSEIF_AFTER_ELSE);
    if (!open) return;
    // [if] at 0, body 1; [elseif] puts a goto at 2, sends 0 to 3 and appends itself at 3; body 4;
    // [else] puts a goto at 5 and sends 3 to 6; [/if] at 7 points gotos 2 and 5 at 7.
    open->pending = BlockCount();
    AppendBlock("elseif", std::move(params));
}

void CCorvaneParser::CompileElse(ScriptParams&) {
    COpenIf* open =
        StartNextBranch(SCRIPT_MESSAGE::ELSE_WITHOUT_IF, SCRIPT_MESSAGE::ELSE_AFTER_ELSE);
    // Else adds no block of its own, and -1 blocks any further branch.
    if (open) open->pending = -1;
}

void CCorvaneParser::CompileEndIf(ScriptParams&) {
    if (m_ifStack.empty()) {
        AddError(SCRIPT_MESSAGE::END_IF_WITHOUT_IF);
        return;
    }
    CloseIf(m_ifStack.back());
    m_ifStack.pop_back();
}

void CCorvaneParser::CloseIf(const COpenIf& open) {
    // A last condition without else jumps to the end when false, as do all branch gotos.
    if (open.pending >= 0) SetJumpTarget(open.pending, BlockCount());
    for (std::int32_t exit : open.exits) SetJumpTarget(exit, BlockCount());
}

void CCorvaneParser::CompileLoop(ScriptParams& params) {
    m_loopStack.push_back(BlockCount());
    AppendBlock("loop", std::move(params));
}

void CCorvaneParser::CompileEndLoop(ScriptParams&) {
    if (m_loopStack.empty()) {
        AddError(SCRIPT_MESSAGE::END_LOOP_WITHOUT_LOOP);
        return;
    }
    // Loop block at 4, body 5 and 6: /loop appends goto 4 at 7 and sets the loop block's index to
    // 8, just after that goto.
    AppendJump(m_loopStack.back());
    SetJumpTarget(m_loopStack.back(), BlockCount());
    m_loopStack.pop_back();
}

void CCorvaneParser::OnUnclosed(UNCLOSED what, std::int32_t line, const std::string& name) {
    static constexpr SCRIPT_MESSAGE messages[] = {SCRIPT_MESSAGE::TAG_NOT_CLOSED,
                                                  SCRIPT_MESSAGE::QUOTE_NOT_CLOSED,
                                                  SCRIPT_MESSAGE::COMMENT_NOT_CLOSED};
    // Indexed by `what`, so the entries follow the order of UNCLOSED's values.
    AddError(line, messages[what], name);
}

// Structures left open jump to the end of the file, so that a false condition leaves the file
// instead of restarting it. A refused file has nothing to close.
void CCorvaneParser::OnEndOfText() {
    if (IsHalted()) return;
    for (const COpenIf& open : m_ifStack) {
        AddError(m_blocks[static_cast<std::size_t>(open.opener)]->GetLine(),
                 SCRIPT_MESSAGE::IF_NOT_CLOSED);
        CloseIf(open);
    }
    for (std::int32_t loop : m_loopStack) {
        AddError(m_blocks[static_cast<std::size_t>(loop)]->GetLine(),
                 SCRIPT_MESSAGE::LOOP_NOT_CLOSED);
        // An unclosed loop gets no goto back to its start; only its exit target is set to the end.
        SetJumpTarget(loop, BlockCount());
    }
    m_ifStack.clear();
    m_loopStack.clear();
}

}  // namespace corvane
