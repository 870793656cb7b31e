#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Factories for the parameters of the maker's effects, so parameters of one kind share their range
    shape, unit label, value text and id version (every id carries version hint 1). Values and
    defaults are in real units; all float ranges are continuous (interval 0). */
namespace vesk::param
{
/** 0..1 shown as a percentage with one decimal and the label "%"; text "30" parses to 0.3. */
std::unique_ptr<juce::AudioParameterFloat> pct (const char* id, const char* name, float defaultValue);

/** minimum..maximum, linear; the value shown with `decimals` decimals beside `unit`. */
std::unique_ptr<juce::AudioParameterFloat> lin (const char* id, const char* name, float minimum, float maximum,
                                                float defaultValue, const char* unit, int decimals);

/** minimum..maximum (both > 0) on a logarithmic scale: value = minimum * (maximum / minimum)^p. */
std::unique_ptr<juce::AudioParameterFloat> log (const char* id, const char* name, float minimum, float maximum,
                                                float defaultValue, const char* unit, int decimals);

/** A float parameter over any range the caller builds, shown with `decimals` decimals beside `unit`. */
std::unique_ptr<juce::AudioParameterFloat> ranged (const char* id, const char* name, juce::NormalisableRange<float> range,
                                                   float defaultValue, const char* unit, int decimals);

/** Value text with `decimals` decimals: fixed point for decimals > 0 ("1.30"), otherwise up to six
    significant digits without trailing zeros ("400", "309.839"). */
juce::String formatValue (float value, int decimals);

/** An on/off parameter, default off, whose normalised value always reads exactly 0 or 1: a host that
    writes 0.7 (an automation ramp, a VST3 value between the two) reads back as on, 0.3 as off. */
class BooleanParameter : public juce::AudioParameterBool
{
public:
    BooleanParameter (const char* id, const char* name);

private:
    float getValue() const override;
};
} // namespace vesk::param
