#include "AudioFiles.h"

juce::String readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    if (! file.existsAsFile())
        return "no such input file: " + file.getFullPathName();

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return "cannot read input file: " + file.getFullPathName();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return "not a WAV or AIFF file: " + file.getFullPathName();
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "input must be mono or stereo, not " + juce::String (reader->numChannels) + " channels: "
               + file.getFullPathName();
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
        return "unsupported sample rate " + juce::String (reader->sampleRate) + " Hz: " + file.getFullPathName();
    if (reader->lengthInSamples > (juce::int64) 24 * 3600 * 384000 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return "input file is too long: " + file.getFullPathName();

    const auto length = (int) reader->lengthInSamples;
    audio.setSize ((int) reader->numChannels, length);
    if (! reader->read (&audio, 0, length, 0, true, true))
        return "cannot decode input file: " + file.getFullPathName();
    sampleRate = reader->sampleRate;
    return {};
}

juce::String writeWavAtomically (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                                 int bitsPerSample)
{
    const auto directory = file.getParentDirectory();
    if (! directory.isDirectory())
        return "output folder does not exist: " + directory.getFullPathName();
    if (file.isDirectory())
        return "output is a folder: " + file.getFullPathName();

    const auto temporary = directory.getNonexistentChildFile ("." + file.getFileName() + ".part", "", false);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);
        if (! stream->openedOk())
            return "cannot write output file: " + file.getFullPathName();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
        if (writer == nullptr)
        {
            stream.reset();
            temporary.deleteFile();
            return "cannot write a " + juce::String (bitsPerSample) + "-bit WAV file: " + file.getFullPathName();
        }
        stream.release(); // the writer owns the stream now
        const auto ok = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) && writer->flush();
        writer.reset();
        if (! ok)
        {
            temporary.deleteFile();
            return "cannot write output file (disk full?): " + file.getFullPathName();
        }
    }
    if (! temporary.moveFileTo (file))
    {
        temporary.deleteFile();
        return "cannot replace output file: " + file.getFullPathName();
    }
    return {};
}
