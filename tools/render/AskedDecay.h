#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The decay one tank's settings ask for, per octave band: the bass, middle and treble decays
    joined by the crossover shelves as the reverb's design shapes them (and calibrates them, so
    500 Hz and 1 kHz average to the decay asked for). */
struct AskedDecay
{
    juce::String tank;            // "room" or "hall"
    bool held = false;            // freeze: no decay at all
    double preDelaySeconds = 0.0;
    std::vector<double> seconds;  // per band centre
};

/** The tanks heard at the hosted instance's current settings (the room unless the blend is all
    hall, the hall unless it is all room), each with its asked decay at `centresHz`. */
std::vector<AskedDecay> askedDecays (juce::AudioPluginInstance& plugin, const std::vector<double>& centresHz,
                                     double sampleRate);
