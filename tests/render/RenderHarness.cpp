/*
 * Launches the renderer executable and system tools as child processes, returning exit codes with
 * captured output, and reads and writes WAV files for the tests. Child process start failures give
 * exit code -1, and renderWithin gives -2 on timeout. sameSamples compares buffers bit for bit.
 */
#include "RenderHarness.h"

#include <cstring>

Run render (const juce::StringArray& args, const juce::File& home)
{
    juce::ChildProcess process;
    juce::StringArray command;
    // With a non-default home, env gives the child that HOME.
    if (home != juce::File())
        command.addArray ({ "/usr/bin/env", "HOME=" + home.getFullPathName() });
    command.addArray ({ ORLUNE_RENDER_EXE, "--bundle", ORLUNE_BUNDLE });
    command.addArray (args);
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, {} };
    // Output is read before waiting, so a long output cannot fill the pipe and stall the child.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    return { (int) process.getExitCode(), output };
}

SplitRun renderSplit (const juce::StringArray& args)
{
    const auto errFile = juce::File::createTempFile ("orlune-render-stderr");
    // "sh" becomes $0, so "$@" is the renderer and its arguments, and exec sends their stderr to
    // the file.
    juce::StringArray command { "/bin/sh", "-c", "exec \"$@\" 2>\"$ERRFILE\"", "sh", ORLUNE_RENDER_EXE, "--bundle", ORLUNE_BUNDLE };
    command.addArray (args);
    // After both inserts the command begins `env ERRFILE=<path> /bin/sh`.
    command.insert (0, "ERRFILE=" + errFile.getFullPathName());
    command.insert (0, "/usr/bin/env");
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return { -1, {}, {} };
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    SplitRun run { (int) process.getExitCode(), out, errFile.loadFileAsString() };
    errFile.deleteFile();
    return run;
}

Run runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, {} };
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}


juce::AudioBuffer<float> readWav (const juce::File& file, double* rate)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return {};
    juce::WavAudioFormat wav;
    // The reader takes ownership of the released stream; an unopenable or non-WAV file gives an
    // empty buffer.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return audio;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

Run renderWithin (const juce::StringArray& args, int seconds)
{
    juce::ChildProcess process;
    juce::StringArray command { ORLUNE_RENDER_EXE, "--bundle", ORLUNE_BUNDLE };
    command.addArray (args);
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, {} };
    // Its few lines fit in the pipe, so waiting before reading cannot block it.
    if (! process.waitForProcessToFinish (seconds * 1000))
    {
        process.kill();
        return { -2, "timed out" };
    }
    // -2 means the run timed out and the child was killed.
    return { (int) process.getExitCode(), process.readAllProcessOutput() };
}

void writeBytes (const juce::File& file, const std::vector<unsigned char>& bytes)
{
    // Replaces any existing file with exactly these bytes.
    file.replaceWithData (bytes.data(), bytes.size());
}
