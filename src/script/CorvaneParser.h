// The engine's script parser. It configures the scanner for the tag language (`@`, `[tag ...]`,
// `*label` and bare line tags at the start of a line, `//`, `;` and `/* */` comments, the
// backslash escape) and turns one file into a flat list of blocks plus a label table. Directives
// (`&...`) and the structures if/elseif/else//if and loop//loop are compiled here: structures
// become their opening blocks and internal jumps (SCRIPT_GOTO) whose SCRIPT_INDEX targets are
// block indexes of this file. Problems never stop the parse; each becomes a compile message
// "(LINE): text" in the script's character set. One parser object parses one file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/ScriptMessages.h"
#include "script/ScriptParser.h"
#include "shell/Ini.h"

namespace corvane {

// What parsing one file gives: the blocks in source order, label name -> index of the block after
// the label, and the compile messages. A refused file (past a size bound) has no blocks and no
// labels, and its messages say why.
struct CParsedScript {
    std::vector<std::shared_ptr<CScriptBlock>> blocks;
    std::map<std::string, std::int32_t> labels;
    std::vector<std::string> errors;
    bool refused = false;
};

class CCorvaneParser : public CScriptParser {
public:
    using BlockList = std::vector<std::shared_ptr<CScriptBlock>>;
    using LabelMap = std::map<std::string, std::int32_t>;

    // `tagTable` is the line-tag table (tag.ini); null when the game has none.
    explicit CCorvaneParser(std::shared_ptr<const CIni> tagTable);
    ~CCorvaneParser() override = default;

    const BlockList& GetBlocks() const { return m_blocks; }
    const LabelMap& GetLabels() const { return m_labels; }
    const std::vector<std::string>& GetErrors() const { return m_errors; }
    // Moves the results out, leaving the parser's lists empty.
    CParsedScript TakeResult();

    void Begin(std::string_view text, int charset) override;

    // Parses `snippet` as script text at the cursor, its blocks carrying the current line; the
    // position, line and text are restored afterwards. Does nothing inside another snippet, nor
    // once the file's snippet budget is spent.
    void ParseSnippet(const std::string& snippet);

    // Snippets may parse SNIPPET_BUDGET_FACTOR times the file's size plus SNIPPET_BUDGET_BASE
    // bytes in all, far above what insertion at every line needs; beyond, a message and no more
    // insertion, so that a huge snippet repeated on every line cannot exhaust memory.
    static constexpr std::size_t SNIPPET_BUDGET_FACTOR = 16;
    static constexpr std::size_t SNIPPET_BUDGET_BASE = 1 << 20;
    // A script longer than this many bytes, or making more blocks than MAX_BLOCKS, is refused
    // with a message: far beyond any hand-written scenario file, and a block costs about a
    // hundred bytes of memory.
    static constexpr std::size_t MAX_TEXT_BYTES = 32 << 20;
    static constexpr std::size_t MAX_BLOCKS = 1 << 20;

protected:
    void OnSingleCharTag(char c) override;
    void OnLineCommand(char prefix, std::string name, std::vector<std::string> arguments) override;
    void OnTag(char opener, char closer, std::string name, ScriptParams params) override;
    void OnLineHead() override { ParseSnippet(m_lineHeadSnippet); }
    void OnText(std::string text) override;
    void OnLineEnd(std::string_view lastChar) override;
    void OnBlankLine() override { ParseSnippet(m_blankLineSnippet); }
    void OnEndOfText() override;
    void OnUnclosed(UNCLOSED what, std::int32_t line, const std::string& name) override;
    void ParseText() override;

private:
    // An `if` not yet closed: the block still waiting for its false-branch target (-1 after
    // `else`), the `if` block itself, and the jumps that must go to the end of the structure.
    struct COpenIf {
        std::int32_t pending;
        std::int32_t opener;
        std::vector<std::int32_t> exits;
    };

    std::int32_t BlockCount() const { return static_cast<std::int32_t>(m_blocks.size()); }
    // Appends `block`, or refuses the file once it holds MAX_BLOCKS.
    void PushBlock(std::shared_ptr<CScriptBlock> block);
    void AppendBlock(std::string name, ScriptParams params);
    void AppendJump(std::int32_t target);
    void SetJumpTarget(std::int32_t block, std::int32_t target);
    void AddError(std::int32_t line, SCRIPT_MESSAGE message, const std::string& argument = "");
    void AddError(SCRIPT_MESSAGE message) { AddError(CurrentLine(), message); }
    // The line blocks and messages get: inside a snippet, the line the snippet is inserted at,
    // whatever line breaks the snippet holds.
    std::int32_t CurrentLine() const { return m_inSnippet ? m_snippetLine : m_lineNumber; }

    void RunDirective(const std::string& name, const ScriptParams& params);
    void LineTagDirective(const ScriptParams& params);
    void ScpSupportDirective(const ScriptParams& params);
    void AutoInsertDirective(const ScriptParams& params);

    // Each compiles one structure tag; false when `name` is not one.
    bool CompileStructure(const std::string& name, ScriptParams& params);
    // Ends the branch being compiled with a jump to the end of its structure and points the
    // open condition at the next block. Returns the open `if`, or null after a message.
    COpenIf* StartNextBranch(SCRIPT_MESSAGE withoutIf, SCRIPT_MESSAGE afterElse);
    void CompileIf(ScriptParams& params);
    void CompileElseIf(ScriptParams& params);
    void CompileElse(ScriptParams& params);
    void CompileEndIf(ScriptParams& params);
    // Points the open branch and the exit jumps of `open` at the next block.
    void CloseIf(const COpenIf& open);
    void CompileLoop(ScriptParams& params);
    void CompileEndLoop(ScriptParams& params);

    // Takes the raw text up to the next `[/lua]` as the `script` parameter.
    void CaptureLua(ScriptParams& params);

    BlockList m_blocks;
    LabelMap m_labels;
    std::vector<std::string> m_errors;

    std::shared_ptr<const CIni> m_tagTable;
    std::string m_blankLineSnippet;
    std::string m_lineHeadSnippet;
    std::string m_lineEndSnippet;
    std::map<std::string, std::string, std::less<>> m_lineEndByChar;

    std::vector<COpenIf> m_ifStack;
    std::vector<std::int32_t> m_loopStack;
    const char* m_textStart = nullptr;
    const char* m_noLuaCloseFrom = nullptr;  // no `[/lua]` from here to the end of the text
    std::size_t m_snippetBudget = 0;
    bool m_inSnippet = false;
    std::int32_t m_snippetLine = 0;
};

}  // namespace corvane
