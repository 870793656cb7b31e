#pragma once

#include <juce_core/juce_core.h>

/** Reads `text` when all of it is one plain decimal number: an optional sign, digits with an optional
    fraction ("2", "2.5", ".5", "5."), and an optional exponent ("1e3", "2.5E-2"); no spaces, no hex,
    no "inf" or "nan", no thousands separators or decimal commas, nothing after it, and a finite
    value. Otherwise returns false and leaves `value` alone. */
bool parseDecimalNumber (const juce::String& text, double& value);

/** The same, for whole numbers only: an optional sign and digits. */
bool parseWholeNumber (const juce::String& text, juce::int64& value);
