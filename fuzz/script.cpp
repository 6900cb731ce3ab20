// The script parser with its directives and line tags: a tag.ini table and a script from one
// input (split at the first NUL; without one the input is the script), parsed in both script
// character sets. Whatever the bytes, every block's line lies in the file, and every compiled
// jump and label points at a block of the file or just past its last.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "encoding/Charset.h"
#include "script/CorvaneParser.h"
#include "support/FuzzSupport.h"

using namespace corvane;

namespace {

bool IsBlockIndex(const std::string& text, std::size_t blockCount) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return static_cast<std::size_t>(std::stoi(text)) <= blockCount;
}

void Check(std::string_view text, const CParsedScript& script) {
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    for (const auto& block : script.blocks) {
        const std::string& name = block->GetName();
        if (block->GetLine() < 0 || block->GetLine() > lines) std::abort();
        // Jumps the parser compiles have line 0; a script may write the internal name itself
        // (with a vertical tab), and the engine checks such a target when it runs.
        const bool compiledJump = name == SCRIPT_GOTO && block->GetLine() == 0;
        if ((compiledJump || name == "if" || name == "elseif" || name == "loop") &&
            !IsBlockIndex(block->GetParam(SCRIPT_INDEX), script.blocks.size()))
            std::abort();
    }
    for (const auto& [label, index] : script.labels)
        if (index < 0 || static_cast<std::size_t>(index) > script.blocks.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [tagIni, text] = fuzz::SplitAtNul(fuzz::AsText(data, size));
    for (int charset : {CHARSET_SJIS, CHARSET_UTF8}) {
        std::shared_ptr<CIni> table;
        if (!tagIni.empty()) {
            table = std::make_shared<CIni>();
            table->SetCharset(charset);
            table->Parse(tagIni);
        }
        // No terminator after the text: the parser must stop at its end on its own.
        const std::unique_ptr<char[]> exact(new char[text.size() + 1]);
        std::copy(text.begin(), text.end(), exact.get());
        CCorvaneParser parser(table);
        parser.Begin(std::string_view(exact.get(), text.size()), charset);
        parser.Parse();
        Check(text, parser.TakeResult());
    }
    return 0;
}
