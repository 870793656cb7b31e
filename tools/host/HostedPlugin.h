#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** One plug-in instance loaded from a VST3 bundle through JUCE's hosting, as a host would. */
struct HostedPlugin
{
    /** Loads the first class of the bundle; on failure returns nullptr with a one-line `error`. */
    static std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate, int blockSize,
                                                            juce::String& error);

    /** Identity, buses, accepted layouts, latency, tail, parameters, programs and bypass as JSON. */
    static juce::var describe (juce::AudioPluginInstance& plugin, const juce::PluginDescription& description);

    /** Processes a second of a stereo test signal (a sine on the left, noise on the right) in blocks
        of `blockSize`; reports the input and output peaks and how far the output strays from the input. */
    static juce::var process (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);

    /** Moves every parameter off its default, saves the state, restores it into `fresh` and reports
        the block's size and any parameter whose value did not come back. */
    static juce::var roundTripState (juce::AudioPluginInstance& plugin, juce::AudioPluginInstance& fresh);
};
