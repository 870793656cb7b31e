/*
 * Converts text to a number only after vesk's pattern accepts all of it, so the stream and
 * std::stoll never see text the pattern refuses.
 */
#include "DecimalNumber.h"

#include "vesk/DecimalNumber.h"

#include <cmath>
#include <locale>
#include <sstream>

bool parseDecimalNumber (const juce::String& text, double& value)
{
    if (! vesk::isDecimalNumber (text))
        return false;
    const auto s = text.toStdString();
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
    // At most 18 characters stays below the int64 limit of about 9.2e18, so std::stoll cannot
    // throw.
    if (! vesk::isWholeNumber (text) || s.size() > 18)
        return false;
    value = std::stoll (s);
    return true;
}
