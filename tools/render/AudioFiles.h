#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Reads a WAV or AIFF file (mono or stereo, a regular file) into `audio` and its rate into
    `sampleRate`; on failure returns a one-line message naming the problem, else an empty string.
    `warning` tells of a file cut short (its frames that are there are read), else is empty. */
juce::String readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate,
                           juce::String& warning);

/** Samples a 24-bit file could not hold: how many lay beyond full scale, and the largest magnitude. */
struct FullScaleOverflow
{
    juce::int64 samples = 0;
    float peak = 0.0f;
};

/** Writes `audio` as a WAV file of 32-bit float or 24-bit integer samples; float files carry the
    extended format chunk and the fact chunk that strict readers ask for. 24-bit samples beyond full
    scale are clipped (never wrapped) and counted in `overflow`. The file appears whole or not at
    all: it is written beside the target under a temporary name, then renamed over it.
    Returns a one-line message on failure, else an empty string. */
juce::String writeWavAtomically (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                                 int bitsPerSample, FullScaleOverflow& overflow);
