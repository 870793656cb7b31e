/*
 * Both checks share one scanner that moves a single pointer through an optional sign, digit runs,
 * a fraction and an exponent, and accepts only when the pointer ends at the text's end.
 */
#include "vesk/DecimalNumber.h"

namespace vesk
{
namespace
{
bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

bool isDecimal (const juce::String& text, bool wholeOnly)
{
    auto p = text.getCharPointer();
    auto digits = [&p] {
        int count = 0;
        for (; isDigit (*p); ++p)
            ++count;
        return count;
    };
    if (*p == '+' || *p == '-')
        ++p;
    auto count = digits();
    if (wholeOnly)
        return count > 0 && p.isEmpty();
    if (*p == '.')
    {
        ++p;
        count += digits();
    }
    // Digits before and after the point count together, so "." and "+" are refused while ".5" and
    // "5." pass.
    if (count == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (digits() == 0)
            return false;
    }
    return p.isEmpty();
}
} // namespace

bool isDecimalNumber (const juce::String& text)
{
    return isDecimal (text, false);
}

bool isWholeNumber (const juce::String& text)
{
    return isDecimal (text, true);
}
} // namespace vesk
