// A script value cell: a 32-bit signed integer or a byte string, converting between the two on
// demand. The secondary representation is computed once and cached until the value changes, so
// the getters are const and never fail: text that is not a number reads as the number it starts
// with (0 without digits), and every integer has its decimal text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The value of the digit `c` in `base` (up to 16, either letter case), or -1.
int DigitValue(char c, int base);

class CVariant {
public:
    CVariant() = default;
    virtual ~CVariant() = default;

    // The string, or the integer in decimal.
    virtual const std::string& GetString() const;
    // The integer, or the string read as an unsigned 32-bit number (base 16 after a leading
    // "0x" or "0X", else base 10 with leading white space and one sign allowed) taken as signed.
    // A value beyond 32 bits saturates to 0xFFFFFFFF, that is -1.
    virtual std::int32_t GetInt() const;
    virtual void SetString(std::string_view text);
    virtual void SetInt(std::int32_t number);
    virtual bool IsString() const { return m_isString; }
    // True for every integer, and for a string that is "0x" followed by hexadecimal digits only,
    // or decimal digits only after at most one leading "-" (so "0x" and "-" count as numeric).
    virtual bool IsNumeric() const;
    // IsNumeric and GetInt equals `number`.
    virtual bool EqualsInt(std::int32_t number) const;

    // The conversion GetInt applies to a string.
    static std::int32_t TextToInt(std::string_view text);
    // The rule IsNumeric applies to a string.
    static bool IsNumericText(std::string_view text);

private:
    bool m_isString = false;
    mutable bool m_cacheValid = false;
    mutable std::string m_text;
    mutable std::int32_t m_number = 0;
};

}  // namespace corvane
