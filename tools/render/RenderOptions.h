#pragma once

#include <juce_core/juce_core.h>

/** The renderer's command line. */
struct RenderOptions
{
    juce::File bundle;
    juce::StringArray settings;
    juce::String preset;
    juce::File state;
    bool listPresets = false;
    bool help = false;
    int blockSize = 512;
    double rate = 48000.0;
    juce::String tail = "auto";
    double tailSeconds = 0.0; // the number --tail gave, when not "auto"
    int bits = 32;
    juce::File input, output;
    juce::File analysisPicture; // set for --analyze: render the impulse response and draw its decay
};

/** The short usage lines printed with a command-line error. */
extern const char* const renderUsage;

/** The full help: what the tool does, each option with an example. */
extern const char* const renderHelp;

/** Parses the command line into `options` (relative paths against `cwd`); returns a one-line
    message on failure (the usage lines when the files are wrong), else an empty string. */
juce::String parseRenderOptions (int argc, char* argv[], const juce::File& cwd, RenderOptions& options);
