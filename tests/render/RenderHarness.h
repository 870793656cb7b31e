// Runs orlune-render as a user would, and the small file helpers its tests share.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

struct Run
{
    int exitCode;
    juce::String output;
};

/** Runs the renderer; with `home` set, under that home folder (and so that music folder). */
Run render (const juce::StringArray& args, const juce::File& home = {});

/** Runs the renderer, killed after `seconds` (then the exit code is -2 and the output says "timed
    out"): for inputs that must not make it hang. */
Run renderWithin (const juce::StringArray& args, int seconds);

/** Runs the renderer with its standard output and standard error apart. */
struct SplitRun
{
    int exitCode;
    juce::String out, err;
};

SplitRun renderSplit (const juce::StringArray& args);

/** Runs a command line (not the renderer); its exit code and both streams together. */
Run runTool (const juce::StringArray& command);

struct TempDir
{
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    juce::File operator/ (const char* name) const { return dir.getChildFile (name); }
    const juce::File dir = juce::File::createTempFile ("orlune-render-test");
};

juce::AudioBuffer<float> readWav (const juce::File& file, double* rate = nullptr);

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 32);

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** Writes raw bytes to a file. */
void writeBytes (const juce::File& file, const std::vector<unsigned char>& bytes);
