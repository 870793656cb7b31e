#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** Whether all of `text` is one plain decimal number: an optional sign, digits with an optional
    fraction ("2", "2.5", ".5", "5."), and an optional exponent ("1e3", "2.5E-2"). No spaces, no hex,
    no "inf" or "nan", no thousands separators or decimal commas, nothing after it. Checked character
    by character (ASCII digits only), so no reader's extensions get a say. */
bool isDecimalNumber (const juce::String& text);

/** The same, for whole numbers only: an optional sign and digits. */
bool isWholeNumber (const juce::String& text);
} // namespace vesk
