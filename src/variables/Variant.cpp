/*
 * Conversions for CVariant: each getter fills the other representation into the mutable fields on
 * first use, and each setter clears m_cacheValid so the next opposite read recomputes it.
 * TextToInt and IsNumericText share the hex prefix and DigitValue but accept different text, so
 * GetInt and IsNumeric can disagree.
 */
#include "variables/Variant.h"

#include <charconv>

namespace corvane {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

const std::string& CVariant::GetString() const {
    if (!m_isString && !m_cacheValid) {
        // Sixteen bytes hold the longest decimal int32, "-2147483648" at 11 characters, so
        // to_chars cannot fail here.
        char buffer[16];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, m_number);
        m_text.assign(buffer, result.ptr);
        m_cacheValid = true;
    }
    return m_text;
}

std::int32_t CVariant::GetInt() const {
    // For an integer, m_number already is the value, so the cache flag matters only for strings.
    if (m_isString && !m_cacheValid) {
        m_number = TextToInt(m_text);
        m_cacheValid = true;
    }
    return m_number;
}

void CVariant::SetString(std::string_view text) {
    m_isString = true;
    m_cacheValid = false;
    m_text.assign(text);
}

void CVariant::SetInt(std::int32_t number) {
    m_isString = false;
    m_cacheValid = false;
    m_number = number;
}

bool CVariant::IsNumeric() const {
    return !m_isString || IsNumericText(m_text);
}

bool CVariant::EqualsInt(std::int32_t number) const {
    return IsNumeric() && GetInt() == number;
}

std::int32_t CVariant::TextToInt(std::string_view text) {
    // The magnitude is gathered in 64 bits and saturates at 32, whatever the width of `long`, so
    // "4294967296" reads as -1 on every platform.
    constexpr std::uint64_t LIMIT = 0xFFFFFFFFu;
    std::size_t i = 0;
    int base = 10;
    bool negative = false;
    // White space and a sign are skipped only without the hex prefix: "-0x10" reads 0, stops at
    // 'x' and gives 0.
    if (IsHexPrefix(text)) {
        base = 16;
        i = 2;
    } else {
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        int digit = DigitValue(text[i], base);
        if (digit < 0) break;
        magnitude = magnitude * base + digit;
        if (magnitude > LIMIT) {
            overflow = true;
            magnitude = LIMIT;
        }
    }
    std::uint32_t value = static_cast<std::uint32_t>(magnitude);
    // Overflow skips negation, so "-4294967296" also gives -1, while "-4294967295" stays in range
    // and negates to 1.
    if (negative && !overflow) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

bool CVariant::IsNumericText(std::string_view text) {
    if (text.empty()) return false;
    std::size_t i = 0;
    int base = 10;
    if (IsHexPrefix(text)) {
        base = 16;
        i = 2;
    } else if (text[0] == '-') {
        i = 1;
    }
    for (; i < text.size(); ++i) {
        if (DigitValue(text[i], base) < 0) return false;
    }
    return true;
}

}  // namespace corvane
