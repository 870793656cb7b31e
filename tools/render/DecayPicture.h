#pragma once

#include "AskedDecay.h"
#include "analysis/DecayAnalysis.h"

#include <juce_graphics/juce_graphics.h>

/** Draws the decay analysis in the product's colours: the energy decay curve of each octave band
    over time, and T30 and the early decay time against frequency beside the asked decay. */
juce::Image drawDecayPicture (const decay::DecayAnalysis& analysis, const std::vector<AskedDecay>& asked,
                              const juce::String& subtitle);

/** Writes `image` as a PNG file, whole or not at all. Returns a one-line message on failure. */
juce::String writePngAtomically (const juce::Image& image, const juce::File& file);
