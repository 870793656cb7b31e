#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The renderer's built-in input: a short stereo phrase synthesised in code (drum hits, a plucked
    melody over a soft pad, then silence so the tail can be heard), so a fresh machine can render
    something listenable with no audio files. Deterministic for a given sample rate. */
juce::AudioBuffer<float> makeDemoInput (double sampleRate);
