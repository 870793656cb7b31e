/*
 * Builds JUCE float and on/off parameters with version-1 ids; lin and log fix a range shape and
 * pass it to ranged, which makes the range continuous and attaches formatValue, while pct carries
 * its own percent text in both directions.
 */
#include "vesk/Param.h"

#include <cmath>

namespace vesk::param
{
juce::String formatValue (float value, int decimals)
{
    // juce::String (float, 0) gives the stream's general format: six significant digits, no trailing zeros.
    return decimals > 0 ? juce::String (value, decimals) : juce::String (value);
}

std::unique_ptr<juce::AudioParameterFloat> ranged (const char* id, const char* name, juce::NormalisableRange<float> range,
                                                   float defaultValue, const char* unit, int decimals)
{
    // Forced to 0 so values are never snapped to steps, even when the caller's range carries an
    // interval.
    range.interval = 0.0f;
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (unit)
                          .withStringFromValueFunction ([decimals] (float v, int) { return formatValue (v, decimals); });
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterFloat> pct (const char* id, const char* name, float defaultValue)
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ("%")
                          .withStringFromValueFunction ([] (float v, int) { return juce::String (v * 100.0f, 1); })
                          .withValueFromStringFunction ([] (const juce::String& text) {
                              // The inverse of the percent text: "30" gives 0.3, and "30%" also
                              // gives 0.3, since getDoubleValue reads the leading number.
                              return (float) (text.getDoubleValue() / 100.0);
                          });
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (0.0f, 1.0f), defaultValue,
                                                        attributes);
}

std::unique_ptr<juce::AudioParameterFloat> lin (const char* id, const char* name, float minimum, float maximum,
                                                float defaultValue, const char* unit, int decimals)
{
    return ranged (id, name, juce::NormalisableRange<float> (minimum, maximum), defaultValue, unit, decimals);
}

std::unique_ptr<juce::AudioParameterFloat> log (const char* id, const char* name, float minimum, float maximum,
                                                float defaultValue, const char* unit, int decimals)
{
    // Exponential mapping and its inverse; e.g. over 20..20000, p = 0.5 gives 20 * 1000^0.5, about
    // 632.5, and the inverse turns 632.5 back into 0.5.
    juce::NormalisableRange<float> range (
        minimum, maximum,
        [] (float start, float end, float p) { return start * std::pow (end / start, p); },
        [] (float start, float end, float v) { return std::log (v / start) / std::log (end / start); });
    return ranged (id, name, range, defaultValue, unit, decimals);
}

BooleanParameter::BooleanParameter (const char* id, const char* name)
    : juce::AudioParameterBool (juce::ParameterID { id, 1 }, name, false)
{
}

float BooleanParameter::getValue() const
{
    // get() compares the stored value with >= 0.5, which is false for NaN.
    return get() ? 1.0f : 0.0f;
}
} // namespace vesk::param
