#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{
/** The normalised value (0..1) a value in preset form stands for: a choice text (any case; no match
    selects the first choice), true/false for either end of the range, or a number (text is read as
    a number) in the parameter's unit, limited to its range. */
float normalisedFromPresetValue (const juce::RangedAudioParameter& parameter, const juce::var& value);

/** A normalised value written in preset form: the choice text, true/false for an on/off parameter,
    else the real value rounded to four decimals in single precision. */
juce::var presetFormValue (const juce::RangedAudioParameter& parameter, float normalised);
} // namespace vesk
