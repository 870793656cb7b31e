#pragma once

#include "PluginParameterSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** One `--set id=value` request, resolved against a hosted instance of the plug-in. */
struct ParameterSetting
{
    juce::AudioProcessorParameter* parameter = nullptr;
    float normalised = 0.0f;
};

/** A float parameter's range as the plug-in shows it: its texts at normalised 0 and 1, and its unit
    label ("s", "Hz", "%" with the ends in percent). */
struct ParameterRange
{
    double lowest = 0.0, highest = 1.0;
    juce::String label;
};

ParameterRange parameterRange (juce::AudioProcessorParameter& p);

/** A parameter's current value in its own unit, read from the text the plug-in shows for it (a
    fraction for "%" parameters), so to the decimals that text has. */
double parameterValue (juce::AudioProcessorParameter& p);

/** Resolves "id=value": the id is the plug-in's parameter id ("hall_decay"); the value is a plain
    decimal number in the parameter's own unit (seconds, milliseconds, hertz, decibels, a fraction
    0..1 for "%" parameters), or such a number followed by the unit label the plug-in shows ("25%",
    "2.5 s", "30ms"), or for a choice or switch its text ("Series", "On"), true/false or its index.
    A value outside the parameter's range is refused ("mix must be between 0 and 1 (0% to 100%)").
    The normalised value comes from the plug-in's own parameter object in `parameters`, from exactly
    the number that was checked. Returns a one-line message on failure, else an empty string. */
juce::String resolveSetting (juce::AudioPluginInstance& plugin, const PluginParameterSet& parameters,
                            const juce::String& request, ParameterSetting& out);

/** The hosted parameter with the plug-in's text id, or nullptr. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id);
