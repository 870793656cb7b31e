#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** --analyze: renders the hosted instance's impulse response at its current settings (wet only,
    ducking and bypass off), prints T30, early decay time and the asked decay per octave band and the
    tail's left/right correlation to stdout, and draws them into `options.analysisPicture`.
    Returns a one-line message when there is nothing to measure or the picture cannot be written. */
juce::String reportDecay (juce::AudioPluginInstance& plugin, const RenderOptions& options, const juce::String& subtitle);
