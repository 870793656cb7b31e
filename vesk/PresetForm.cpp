#include "vesk/PresetForm.h"

#include <cmath>

namespace vesk
{
namespace
{
/** Preset files and the page carry real values to four decimals. */
constexpr float presetDecimalsScale = 10000.0f;
} // namespace

float normalisedFromPresetValue (const juce::RangedAudioParameter& parameter, const juce::var& value)
{
    const auto& range = parameter.getNormalisableRange();

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter); choice != nullptr && value.isString())
    {
        const auto index = juce::jmax (0, choice->choices.indexOf (value.toString(), true));
        return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue ((float) index)));
    }

    if (value.isBool())
        return (bool) value ? 1.0f : 0.0f;

    // Text reads as its leading number (0 when there is none); arrays, objects and void read as 0.
    auto real = (float) (value.isString() ? value.toString().getDoubleValue() : (double) value);
    if (std::isnan (real))
        real = 0.0f;
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (real)));
}

juce::var presetFormValue (const juce::RangedAudioParameter& parameter, float normalised)
{
    const auto real = parameter.convertFrom0to1 (normalised); // clamps to 0..1 and snaps to the range

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices[juce::jlimit (0, choice->choices.size() - 1, juce::roundToInt (real))];

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return normalised > 0.5f;

    // Rounded in single precision, as the parameter holds it, then widened for the JSON text.
    const auto rounded = std::round (real * presetDecimalsScale) / presetDecimalsScale;
    return (double) rounded;
}
} // namespace vesk
