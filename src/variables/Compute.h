// A variable table that evaluates infix expressions over its own variables: integer arithmetic
// and comparisons, string literals between quote characters, concatenation with "+", and names
// with parenthesised parts spliced into them. Evaluation reads the text once into a flat token
// list (recursing for parentheses) and folds it by precedence; it never fails loudly: any
// malformed expression, division by zero or nesting deeper than MAX_NESTING gives "". So does an
// expression that would build a string past the bounds of VariableLimits.h; that also raises the
// flag that TakeStringLimitHit reports, so that the engine can say why.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "variables/Variables.h"

namespace corvane {

class CCompute : public CVariables {
public:
    // Parentheses (also those that splice a name) nested deeper than this fail the expression;
    // expressions may come from player-typed or downloaded text.
    static constexpr int MAX_NESTING = 256;

    CCompute();
    ~CCompute() override;

    // The value of `expression` as text, or "" when it is malformed. Names the expression reads
    // that do not exist are created as the integer 0 (through SetInt).
    std::string Evaluate(std::string_view expression);
    // A tag parameter value: each leading "$" is removed and the rest is evaluated once per "$",
    // each time evaluating the text the time before produced. Without "$" the value is returned
    // as it stands.
    std::string ExpandParameter(std::string_view value);

    // True when a string bound was passed (by an expression, or by a value too long to store)
    // since the last call; clears the flag.
    bool TakeStringLimitHit() {
        const bool hit = m_stringLimitHit;
        m_stringLimitHit = false;
        return hit;
    }
    // Raises that flag: for builders of text (var functions) that stopped at a bound.
    void NoteStringLimitHit() { m_stringLimitHit = true; }

    // Bytes that open and close string literals.
    void AddQuoteCharacter(std::uint8_t byte);
    const std::set<std::uint8_t>& QuoteCharacters() const { return m_quoteCharacters; }
    // The script character set (CHARSET_*) by which names and string literals step over
    // multibyte characters, so that a Shift_JIS trailing byte is never taken for a backslash or
    // for half of "||".
    void SetEncoding(int charset) { m_encoding = charset; }
    int GetEncoding() const { return m_encoding; }

protected:
    void SetQuoteCharacters(const std::set<std::uint8_t>& quotes);

private:
    class CReader;
    friend class CReader;

    // An operand (op 0: a cell, or nullptr for a parenthesised part that failed) or an operator.
    struct CToken {
        const CVariant* cell;
        std::uint32_t op;
    };

    // A cell owned by the evaluator until the outermost Evaluate returns.
    CVariant* NewTemporary();
    void ReleaseTemporaries();

    std::set<std::uint8_t> m_quoteCharacters;
    std::array<bool, 256> m_isQuote{};
    int m_encoding = 0;
    // Cells are reused from one evaluation to the next instead of being freed one by one.
    std::vector<std::unique_ptr<CVariant>> m_temporaries;
    std::size_t m_temporariesInUse = 0;
    // The token lists of all open levels, innermost last; kept between evaluations.
    std::vector<CToken> m_tokens;
    bool m_stringLimitHit = false;
};

}  // namespace corvane
