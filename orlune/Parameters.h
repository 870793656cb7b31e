#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orlune
{
/** The reverb's 26 host parameters in host order; the effect base appends "bypass". */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace orlune
