/*
 * Evaluates an infix expression against the variable table in one pass over its text. A CReader
 * walks the text with a cursor and appends operand and operator tokens for the current
 * parenthesised level to the shared m_tokens list. Each level remembers where its slice begins,
 * recurses for inner parentheses, folds its slice by precedence and then truncates the list back.
 * Intermediate values live in pooled temporary cells, so a result cell pointer is valid only until
 * Evaluate copies its text and releases the pool. The quote set and the encoding decide how
 * literals and names are scanned.
 */
#include "variables/Compute.h"

#include <limits>

#include "encoding/Charset.h"
#include "variables/VariableLimits.h"

namespace corvane {
namespace {

// Each operator is a distinct bit, so a fold pass can test a token against a whole precedence
// class with one AND; OP_NONE (0) marks an operand token.
enum OPERATOR : std::uint32_t {
    OP_NONE = 0,
    OP_MUL = 4,
    OP_DIV = 8,
    OP_MOD = 16,
    OP_ADD = 32,
    OP_SUB = 64,
    OP_LT = 512,
    OP_GT = 1024,
    OP_LE = 2048,
    OP_GE = 4096,
    OP_EQ = 8192,
    OP_NE = 16384,
    OP_AND = 262144,
    OP_OR = 524288,
};

struct OperatorRow {
    std::string_view text;
    OPERATOR code;
};

// Two-character operators come first so that "<=" is never read as "<" followed by "=".
constexpr OperatorRow OPERATORS[] = {
    {"&&", OP_AND}, {"||", OP_OR}, {"!=", OP_NE}, {"<=", OP_LE}, {"==", OP_EQ},
    {">=", OP_GE},  {"%", OP_MOD}, {"*", OP_MUL}, {"+", OP_ADD}, {"-", OP_SUB},
    {"/", OP_DIV},  {"<", OP_LT},  {">", OP_GT},
};

// The fold passes, highest precedence first; each folds its class left to right.
constexpr std::uint32_t PASSES[] = {
    OP_MUL | OP_DIV | OP_MOD,
    OP_ADD | OP_SUB,
    OP_LT | OP_GT | OP_LE | OP_GE,
    OP_EQ | OP_NE,
    OP_AND,
    OP_OR,
};

// More temporaries than this are freed after an evaluation rather than kept for the next.
constexpr std::size_t KEPT_TEMPORARIES = 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes that can start an operator; names test every byte against it.
constexpr std::array<bool, 256> OPERATOR_START = [] {
    std::array<bool, 256> starts{};
    // Marks the first byte of each operator text, so "&" counts as a start even though only "&&"
    // matches; a lone "&" is then read as part of a name.
    for (const OperatorRow& row : OPERATORS) starts[static_cast<unsigned char>(row.text[0])] = true;
    return starts;
}();

// The operator that starts at `p`, with its length; OP_NONE when there is none.
OPERATOR MatchOperator(const char* p, const char* end, std::size_t& length) {
    if (!OPERATOR_START[static_cast<unsigned char>(*p)]) return OP_NONE;
    std::string_view rest(p, static_cast<std::size_t>(end - p));
    for (const OperatorRow& row : OPERATORS) {
        // The first matching row wins: for "<=5" the "<=" row is taken with length 2, while for
        // "<5" only "<" matches, with length 1.
        if (rest.starts_with(row.text)) {
            length = row.text.size();
            return row.code;
        }
    }
    return OP_NONE;
}

// Arithmetic wraps in 32 bits; it is done in unsigned so that overflow is defined.
std::int32_t Wrap(std::uint32_t value) {
    // Converting an unsigned value above the int32 range wraps modulo 2^32, so 0x80000000 becomes
    // -2147483648.
    return static_cast<std::int32_t>(value);
}

}  // namespace

// One evaluation: the cursor over the text and the recursion over parenthesised levels.
class CCompute::CReader {
public:
    CReader(CCompute& store, std::string_view text)
        : m_store(store), m_p(text.data()), m_end(text.data() + text.size()) {}

    // Reads one level up to the end of the text or past its ")" and folds it.
    const CVariant* Level(int depth);

private:
    // CONTINUE means a name was pushed and reading goes on; LEVEL_END means the name was followed
    // by ")", which was consumed and ends the level.
    enum class NAME_END { FAILED, CONTINUE, LEVEL_END };

    // Each reader returns true when the evaluation fails.
    bool ReadLevel(int depth, std::size_t base);
    bool ReadNumber(std::size_t base);
    bool ReadString(std::size_t base);
    NAME_END ReadName(int depth, std::size_t base);
    const CVariant* Fold(std::size_t base);
    const CVariant* Apply(std::uint32_t op, const CVariant& left, const CVariant& right);
    // Accounts for a string of `size` bytes about to be built; true (and the limit flag raised)
    // when it would pass a bound.
    bool OverStringLimit(std::size_t size);

    // True when the level's list is empty or ends in an operator: an operand may come next.
    bool ExpectsOperand(std::size_t base) const {
        // A token that holds a failed part (cell nullptr, op 0) counts as an operand here.
        return m_store.m_tokens.size() == base || m_store.m_tokens.back().op != OP_NONE;
    }
    void PushOperand(const CVariant* cell) { m_store.m_tokens.push_back({cell, OP_NONE}); }
    CVariant* NewInt(std::int32_t number) {
        CVariant* cell = m_store.NewTemporary();
        cell->SetInt(number);
        return cell;
    }

    CCompute& m_store;
    const char* m_p;
    const char* m_end;
    // Set when the nesting bound is passed: every level then fails at once.
    bool m_tooDeep = false;
    // Counts the bytes of every string built during this evaluation, including intermediates later
    // discarded; one reader serves one Evaluate.
    std::size_t m_builtBytes = 0;
};

bool CCompute::CReader::OverStringLimit(std::size_t size) {
    m_builtBytes += size;
    // Each string is checked alone against MAX_STRING_BYTES, and the running total is checked
    // against MAX_EVALUATION_BYTES.
    if (size <= MAX_STRING_BYTES && m_builtBytes <= MAX_EVALUATION_BYTES) return false;
    m_store.NoteStringLimitHit();
    return true;
}

const CVariant* CCompute::CReader::Level(int depth) {
    // Once set, the flag stays for the rest of this reader, so every enclosing level also returns
    // nullptr and the whole expression fails.
    if (depth > MAX_NESTING) m_tooDeep = true;
    if (m_tooDeep) return nullptr;
    // This level's tokens start at `base`; the tokens below it belong to enclosing levels and are
    // left untouched.
    std::size_t base = m_store.m_tokens.size();
    const CVariant* result = nullptr;
    // The result is a cell pointer, not a token, so it survives the truncation below.
    if (!ReadLevel(depth, base) && !m_tooDeep) result = Fold(base);
    // This level's tokens are dropped on success and on failure alike, which leaves the list
    // exactly as the calling level had it.
    m_store.m_tokens.resize(base);
    return result;
}

bool CCompute::CReader::ReadLevel(int depth, std::size_t base) {
    std::vector<CToken>& tokens = m_store.m_tokens;
    while (m_p < m_end) {
        char c = *m_p;
        std::size_t length = 0;
        if (IsBlank(c)) {
            ++m_p;
        } else if (IsDigit(c)) {
            // Digits are tested before names, so a name never begins with a digit.
            if (ReadNumber(base)) return true;
        } else if (m_store.m_isQuote[static_cast<unsigned char>(c)]) {
            if (ReadString(base)) return true;
        } else if (OPERATOR op = MatchOperator(m_p, m_end, length); op != OP_NONE) {
            tokens.push_back({nullptr, op});
            m_p += length;
        } else if (c == '(') {
            // An opening parenthesis directly after an operand, as in "(1)(2)", fails the
            // expression.
            if (!ExpectsOperand(base)) return true;
            ++m_p;
            // A failed part stays as an empty operand; the level fails when it folds.
            PushOperand(Level(depth + 1));
            if (m_tooDeep) return true;
        } else if (c == ')') {
            // The ")" that closes this level is consumed here; at depth 0 it ends the read, and
            // any text after it is not read.
            ++m_p;
            return false;
        } else {
            NAME_END how = ReadName(depth, base);
            if (how == NAME_END::FAILED) return true;
            if (how == NAME_END::LEVEL_END) return false;
        }
    }
    // Running out of text closes any open level, so "(1+2" reads like "(1+2)".
    return false;
}

bool CCompute::CReader::ReadNumber(std::size_t base) {
    // A number right after an operand, as in "x 5", fails.
    if (!ExpectsOperand(base)) return true;
    int radix = 10;
    if (m_end - m_p >= 2 && m_p[0] == '0' && (m_p[1] == 'x' || m_p[1] == 'X')) {
        radix = 16;
        m_p += 2;
    }
    // Literals saturate at the largest int32, so "-2147483648" reads as -2147483647.
    constexpr std::int64_t LIMIT = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (int digit; m_p < m_end && (digit = DigitValue(*m_p, radix)) >= 0; ++m_p) {
        value = value * radix + digit;
        // Clamping after each digit keeps `value` far inside int64, so "99999999999" reads as
        // 2147483647.
        if (value > LIMIT) value = LIMIT;
    }
    std::vector<CToken>& tokens = m_store.m_tokens;
    if (tokens.size() > base) {
        std::size_t last = tokens.size() - 1;
        // The operator just pushed is a sign when it opens the level or follows another operator.
        // In "3*-2" the "-" follows "*", so it becomes part of -2 and is popped; in "3-2" it
        // follows 3 and stays binary.
        bool unary = last == base || tokens[last - 1].op != OP_NONE;
        if (unary) {
            if (tokens[last].op == OP_SUB) {
                value = -value;
            } else if (tokens[last].op != OP_ADD) {
                return true;
            }
            tokens.pop_back();
        }
    }
    // The clamp makes this narrowing exact, because the value lies in [-2147483647, 2147483647].
    PushOperand(NewInt(static_cast<std::int32_t>(value)));
    return false;
}

bool CCompute::CReader::ReadString(std::size_t base) {
    const int charset = m_store.m_encoding;
    std::string text;
    ++m_p;
    while (m_p < m_end) {
        unsigned char c = static_cast<unsigned char>(*m_p);
        // Any quote byte closes the literal, not only the one that opened it.
        if (m_store.m_isQuote[c]) {
            ++m_p;
            // The check waits until the literal is consumed; a literal right after an operand
            // fails.
            if (!ExpectsOperand(base)) return true;
            CVariant* cell = m_store.NewTemporary();
            cell->SetString(text);
            PushOperand(cell);
            return false;
        }
        // A backslash makes the next single byte literal, so with ' as a quote, \' puts a quote
        // inside the text; a backslash at the very end leaves the literal unterminated.
        if (c == '\\') {
            ++m_p;
            if (m_p == m_end) break;
            text += *m_p++;
            continue;
        }
        // Steps over one whole character in the script encoding, so a multibyte trailing byte is
        // never tested as a quote or a backslash.
        const char* next = NextChar(m_p, m_end, charset);
        text.append(m_p, next);
        m_p = next;
    }
    // The level then folds without the literal, so "1+'ab" fails because its list ends in "+".
    return false;  // An unterminated literal adds nothing.
}

CCompute::CReader::NAME_END CCompute::CReader::ReadName(int depth, std::size_t base) {
    const char* start = m_p;
    std::string spliced;
    bool isSpliced = false;
    std::size_t length = 0;
    while (m_p < m_end && !IsBlank(*m_p) && *m_p != ')' &&
           MatchOperator(m_p, m_end, length) == OP_NONE) {
        // A quote byte inside a name fails the expression.
        if (m_store.m_isQuote[static_cast<unsigned char>(*m_p)]) return NAME_END::FAILED;
        if (*m_p != '(') {
            // Whole characters: a Shift_JIS trailing byte 0x7C is never half of "||".
            m_p = NextChar(m_p, m_end, m_store.m_encoding);
            continue;
        }
        // With n holding the text "2", "v(n)x" becomes the name "v2x": "v" is kept, the inner
        // level is evaluated and consumes its ")", its text is appended, and scanning resumes
        // after it.
        spliced.append(start, m_p);
        ++m_p;
        const CVariant* part = Level(depth + 1);
        // The check counts the whole spliced name so far, so each splice adds its earlier parts to
        // the running total again.
        if (!part || OverStringLimit(spliced.size() + part->GetString().size())) {
            return NAME_END::FAILED;
        }
        spliced += part->GetString();
        isSpliced = true;
        start = m_p;
    }
    // This is checked only after any splices were evaluated, so "x y" fails once "y" has been
    // scanned.
    if (!ExpectsOperand(base)) return NAME_END::FAILED;
    std::string_view name(start, static_cast<std::size_t>(m_p - start));
    if (isSpliced) {
        spliced += name;
        name = spliced;
    }
    const CVariant* cell = m_store.Find(name);
    if (!cell) {
        // A missing name is created as 0 through the virtual SetInt and looked up again, so the
        // pushed cell is the one stored in the table.
        m_store.SetInt(name, 0);
        cell = m_store.Find(name);
    }
    PushOperand(cell);
    // A ")" right after the name closes the level here, as ReadLevel's loop would.
    if (m_p < m_end && *m_p == ')') {
        ++m_p;
        return NAME_END::LEVEL_END;
    }
    return NAME_END::CONTINUE;
}

const CVariant* CCompute::CReader::Fold(std::size_t base) {
    std::vector<CToken>& tokens = m_store.m_tokens;
    std::size_t end = tokens.size();
    // An empty level yields no value, so both "" and "()" evaluate to "".
    if (end == base) return nullptr;
    for (std::size_t i = base; i < end; ++i) {
        // A parenthesised part that failed is an operand without a cell, and it fails the whole
        // level.
        if (tokens[i].op == OP_NONE && !tokens[i].cell) return nullptr;
    }
    for (std::uint32_t pass : PASSES) {
        // Folds in place: `kept` is the end of the list already scanned.
        std::size_t kept = base;
        // For "2+3*4" the tokens are [2,+,3,*,4]. The first pass copies 2, + and 3, then folds 3*4
        // into that last kept slot, leaving [2,+,12]; the second pass leaves [14].
        for (std::size_t i = base; i < end;) {
            const CToken token = tokens[i];
            if (!(token.op & pass)) {
                tokens[kept++] = tokens[i++];
                continue;
            }
            // An operator needs an operand as the last kept token and another as the next one.
            // "1+*2" fails in the first pass because "*" follows "+", and "1+" fails because
            // nothing follows.
            if (kept == base || tokens[kept - 1].op != OP_NONE || i + 1 >= end ||
                tokens[i + 1].op != OP_NONE) {
                return nullptr;
            }
            const CVariant* result = Apply(token.op, *tokens[kept - 1].cell, *tokens[i + 1].cell);
            if (!result) return nullptr;
            // The result replaces the left operand in place, and the operator and the right
            // operand are skipped. This makes the fold left-associative, so "8-3-2" gives 3.
            tokens[kept - 1].cell = result;
            i += 2;
        }
        end = kept;
    }
    if (tokens[base].op != OP_NONE) return nullptr;
    return tokens[base].cell;
}

const CVariant* CCompute::CReader::Apply(std::uint32_t op, const CVariant& left,
                                         const CVariant& right) {
    // Every operator reads both sides as integers through GetInt; only "+" and the equality
    // operators also look at the text.
    const std::int32_t a = left.GetInt();
    const std::int32_t b = right.GetInt();
    const std::uint32_t ua = static_cast<std::uint32_t>(a);
    const std::uint32_t ub = static_cast<std::uint32_t>(b);
    constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
    switch (op) {
        case OP_MUL:
            // Multiplying in unsigned wraps instead of overflowing, so 65536*65536 gives 0.
            return NewInt(Wrap(ua * ub));
        case OP_DIV:
            // Division by zero makes Apply fail, which fails the whole expression.
            if (b == 0) return nullptr;
            // The one quotient that does not fit wraps, as the other operators do.
            return NewInt(a == MIN && b == -1 ? MIN : a / b);
        case OP_MOD:
            if (b == 0) return nullptr;
            // A divisor of -1 always leaves 0, which also avoids computing MIN % -1; otherwise the
            // remainder takes the dividend's sign, so -7%2 gives -1.
            return NewInt(b == -1 ? 0 : a % b);
        case OP_ADD:
            // Two numeric operands add with wrapping; otherwise the text of both sides is
            // concatenated, bounded by OverStringLimit.
            if (left.IsNumeric() && right.IsNumeric()) return NewInt(Wrap(ua + ub));
            {
                const std::size_t size = left.GetString().size() + right.GetString().size();
                if (OverStringLimit(size)) return nullptr;
                CVariant* cell = m_store.NewTemporary();
                std::string text;
                text.reserve(size);
                text += left.GetString();
                text += right.GetString();
                cell->SetString(text);
                return cell;
            }
        case OP_SUB:
            return NewInt(Wrap(ua - ub));
        case OP_LT:
            return NewInt(a < b);
        case OP_GT:
            return NewInt(a > b);
        case OP_LE:
            return NewInt(a <= b);
        case OP_GE:
            return NewInt(a >= b);
        case OP_EQ:
        case OP_NE: {
            // When either side is a string, the texts are compared byte for byte; otherwise the
            // integers are compared.
            bool equal = left.IsString() || right.IsString() ? left.GetString() == right.GetString()
                                                             : a == b;
            return NewInt(equal == (op == OP_EQ));
        }
        case OP_AND:
            // Both sides were already read before folding, so a name on the right of "&&" or "||"
            // is created even when the left side decides the result.
            return NewInt(a != 0 && b != 0);
        case OP_OR:
            return NewInt(a != 0 || b != 0);
        default:
            return nullptr;
    }
}

CCompute::CCompute() = default;
CCompute::~CCompute() = default;

std::string CCompute::Evaluate(std::string_view expression) {
    std::string text;
    {
        CReader reader(*this, expression);
        // The text is copied before the pool is released, because the result may be a temporary
        // cell that the next evaluation reuses.
        if (const CVariant* result = reader.Level(0)) text = result->GetString();
    }
    // This runs on every path, including failure, so no temporaries from this evaluation stay in
    // use.
    ReleaseTemporaries();
    return text;
}

std::string CCompute::ExpandParameter(std::string_view value) {
    // Counts the leading "$" bytes. For "$$x" the count is 2, so "x" is evaluated first, and then
    // the text it yielded is evaluated as an expression in turn.
    std::size_t dollars = value.find_first_not_of('$');
    if (dollars == std::string_view::npos) dollars = value.size();
    std::string text(value.substr(dollars));
    for (std::size_t i = 0; i < dollars; ++i) text = Evaluate(text);
    return text;
}

void CCompute::AddQuoteCharacter(std::uint8_t byte) {
    m_quoteCharacters.insert(byte);
    m_isQuote[byte] = true;
}

void CCompute::SetQuoteCharacters(const std::set<std::uint8_t>& quotes) {
    m_quoteCharacters = quotes;
    // Clearing first drops the bytes of the previous set that the new one lacks.
    m_isQuote.fill(false);
    for (std::uint8_t byte : quotes) m_isQuote[byte] = true;
}

CVariant* CCompute::NewTemporary() {
    // The pool grows by one cell when all cells are in use. Each cell is allocated separately, so
    // pointers already handed out stay valid when the vector reallocates.
    if (m_temporariesInUse == m_temporaries.size()) {
        m_temporaries.push_back(std::make_unique<CVariant>());
    }
    // A reused cell keeps its old value until its caller sets a new one, which each caller here
    // does at once.
    return m_temporaries[m_temporariesInUse++].get();
}

void CCompute::ReleaseTemporaries() {
    m_temporariesInUse = 0;
    // Every cell becomes free for reuse, and cells beyond KEPT_TEMPORARIES are destroyed.
    if (m_temporaries.size() > KEPT_TEMPORARIES) m_temporaries.resize(KEPT_TEMPORARIES);
}

}  // namespace corvane
