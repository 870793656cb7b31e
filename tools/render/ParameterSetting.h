#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One `--set id=value` request, resolved against a hosted instance of the plug-in. */
struct ParameterSetting
{
    juce::AudioProcessorParameter* parameter = nullptr;
    float normalised = 0.0f;
};

/** Resolves "id=value": the id is the plug-in's parameter id ("hall_decay"); the value is a number in
    the parameter's own unit (seconds, milliseconds, hertz, decibels, a fraction 0..1 for "%"
    parameters), or the parameter's own text ("30%", "Series", "On"). Returns a one-line message
    on failure, else an empty string. */
juce::String resolveSetting (juce::AudioPluginInstance& plugin, const juce::String& request, ParameterSetting& out);

/** The hosted parameter with the plug-in's text id, or nullptr. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id);
