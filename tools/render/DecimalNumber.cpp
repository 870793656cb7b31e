#include "DecimalNumber.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace
{
bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

/** Whether `s` is one decimal number by the grammar above, checked character by character so no
    reader's extensions (hex, inf, locale commas) get a say. */
bool isDecimal (const std::string& s, bool wholeOnly)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit (s[i]))
        ++i, ++digits;
    if (wholeOnly)
        return digits > 0 && i == s.size();
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && isDigit (s[i]); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < s.size() && isDigit (s[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == s.size();
}
} // namespace

bool parseDecimalNumber (const juce::String& text, double& value)
{
    const auto s = text.toStdString();
    if (! isDecimal (s, false))
        return false;
    // Read in the classic locale, whatever the process's locale says a decimal point is.
    std::istringstream in (s);
    in.imbue (std::locale::classic());
    double number = 0.0;
    in >> number;
    if (in.fail() || ! std::isfinite (number))
        return false;
    value = number;
    return true;
}

bool parseWholeNumber (const juce::String& text, juce::int64& value)
{
    const auto s = text.toStdString();
    if (! isDecimal (s, true) || s.size() > 18)
        return false;
    value = std::stoll (s);
    return true;
}
