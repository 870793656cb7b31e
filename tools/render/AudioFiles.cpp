/*
 * Moves audio between files and float buffers. Reading opens the file, reads its layout, sizes the
 * buffer from that layout and only then fills it with frames, so each step depends on the one
 * before. Writing builds a little-endian WAV stream in 4096-frame chunks into a hidden ".part"
 * file beside the target, closes it and renames it over the target. Both paths report failure as a
 * one-line message that ends in the path. A FullScaleOverflow passed by the caller is reset and
 * then filled as 24-bit samples are clipped.
 */
#include "AudioFiles.h"

#include "InputFile.h"
#include "PartFileCleanup.h"
#include "SoundFileReader.h"

#include <cmath>
#include <cstring>
#include <vector>

juce::String readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate,
                           juce::String& warning)
{
    const auto path = file.getFullPathName();
    InputFile input;
    bool missing = false;
    // The missing flag picks between the two messages; any other problem text is placed before the
    // path.
    if (const auto problem = input.open (file, missing); problem.isNotEmpty())
        return missing ? "no such input file: " + path : "input file " + problem + ": " + path;

    SoundFileLayout layout;
    if (const auto problem = readSoundFileLayout (input, layout); ! problem.empty())
        return juce::String (problem) + ": " + path;

    try
    {
        // The frame count comes from the file's header, so a large count can make this allocation
        // throw; the throw is turned into a message instead.
        audio.setSize ((int) layout.channels, (int) layout.frames);
    }
    catch (const std::bad_alloc&)
    {
        return "not enough memory for the input file: " + path;
    }
    // Frames are written straight into the buffer's channel pointers, one per channel in the
    // layout.
    if (! readSoundFileFrames (input, layout, audio.getArrayOfWritePointers()))
        return "cannot read input file: " + path;
    sampleRate = layout.sampleRate;
    // When the file is cut short, layout.frames holds the count actually present, which is the
    // number the warning reports.
    warning = layout.cutShort ? "input file is shorter than its header says; read the "
                                    + juce::String ((juce::int64) layout.frames) + " frames it holds: " + path
                              : juce::String();
    return {};
}

namespace
{
constexpr int wavFormatPcm = 1;
constexpr int wavFormatIeeeFloat = 3;

void writeTag (juce::OutputStream& out, const char* tag)
{
    out.write (tag, 4);
}

/** Writes a WAV stream: "RIFF", a "fmt " chunk (18 bytes with an empty extension for float data, 16
    for integer PCM), a "fact" chunk with the frame count for float data, then "data". Samples at
    24 bits are held to full scale; `overflow` counts those beyond it. */
bool writeWav (juce::FileOutputStream& out, const juce::AudioBuffer<float>& audio, double sampleRate, int bits,
               FullScaleOverflow& overflow)
{
    // Only 32 and 24 bits reach this function, and 32 means IEEE float.
    const auto isFloat = bits == 32;
    const auto channels = audio.getNumChannels();
    const auto frames = (juce::uint64) audio.getNumSamples();
    const auto bytesPerSample = bits / 8;
    const auto blockAlign = channels * bytesPerSample;
    const auto dataBytes = frames * (juce::uint64) blockAlign;
    const juce::uint32 fmtBytes = isFloat ? 18 : 16;
    // RIFF chunks must have even length, so an odd data size gets one zero byte at the end. One
    // mono 24-bit frame is 3 bytes, for example, and gets 1 byte of padding.
    const auto padding = dataBytes & 1;
    // The size counts "WAVE" (4), the fmt header and body, the 12-byte fact chunk for float, the
    // 8-byte data header, the data and the padding. For 1000 stereo float frames that is
    // 4+26+12+8+8000 = 8050.
    const auto riffBytes = 4 + (8 + fmtBytes) + (isFloat ? 12 : 0) + 8 + dataBytes + padding;

    writeTag (out, "RIFF");
    // JUCE's writeInt and writeShort write little-endian values, as the WAV format requires.
    out.writeInt ((int) (juce::uint32) riffBytes);
    writeTag (out, "WAVE");
    writeTag (out, "fmt ");
    out.writeInt ((int) fmtBytes);
    out.writeShort ((short) (isFloat ? wavFormatIeeeFloat : wavFormatPcm));
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    // The byte rate is the rate times blockAlign: 48000 Hz stereo at 24 bits gives 288000.
    out.writeInt ((int) sampleRate * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    if (isFloat)
    {
        out.writeShort (0); // no extension bytes follow
        writeTag (out, "fact");
        out.writeInt (4);
        out.writeInt ((int) (juce::uint32) frames);
    }
    writeTag (out, "data");
    out.writeInt ((int) (juce::uint32) dataBytes);

    constexpr int framesPerChunk = 4096;
    // The buffer is sized for one full chunk and reused; samples are interleaved frame by frame.
    std::vector<char> bytes ((size_t) (framesPerChunk * blockAlign));
    for (int start = 0; start < audio.getNumSamples(); start += framesPerChunk)
    {
        const auto count = juce::jmin (framesPerChunk, audio.getNumSamples() - start);
        auto* p = bytes.data();
        for (int i = start; i < start + count; ++i)
            for (int c = 0; c < channels; ++c)
            {
                auto x = audio.getSample (c, i);
                if (isFloat)
                {
                    // Copies the float's bit pattern and orders it little-endian, so the output is
                    // the same on any host.
                    juce::uint32 word;
                    std::memcpy (&word, &x, 4);
                    word = juce::ByteOrder::swapIfBigEndian (word);
                    std::memcpy (p, &word, 4);
                    p += 4;
                    continue;
                }
                // Only the integer path replaces NaN with zero; the float path writes each sample
                // unchanged.
                if (std::isnan (x))
                    x = 0.0f;
                if (std::abs (x) > 1.0f)
                {
                    ++overflow.samples;
                    overflow.peak = juce::jmax (overflow.peak, std::abs (x));
                }
                // Scales by 2^23 and clamps. +1.0 rounds to 8388608 and is held at 8388607 without
                // being counted, because only magnitudes above 1.0 count as overflow.
                const auto v = juce::jlimit (-8388608, 8388607, (int) std::lround ((double) x * 8388608.0));
                juce::ByteOrder::littleEndian24BitToChars (v, p);
                p += 3;
            }
        if (! out.write (bytes.data(), (size_t) (p - bytes.data())))
            return false;
    }
    if (padding != 0)
        out.writeByte (0);
    out.flush();
    // Checking the status after the flush catches write errors that surface only when buffered
    // bytes reach the disk.
    return out.getStatus().wasOk();
}
} // namespace

juce::String writeWavAtomically (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                                 int bitsPerSample, FullScaleOverflow& overflow)
{
    const auto directory = file.getParentDirectory();
    if (! directory.isDirectory())
        return "output folder does not exist: " + directory.getFullPathName();
    if (file.isDirectory())
        return "output is a folder: " + file.getFullPathName();
    // These checks run before anything is created on disk.
    if (bitsPerSample != 32 && bitsPerSample != 24)
        return "cannot write a " + juce::String (bitsPerSample) + "-bit WAV file: " + file.getFullPathName();
    // Every size in a WAV header is 32 bits.
    const auto dataBytes = (juce::uint64) audio.getNumSamples() * (juce::uint64) audio.getNumChannels()
                           * (juce::uint64) (bitsPerSample / 8);
    // The 64-byte margin keeps the RIFF size, which adds the headers to the data size, within 32
    // bits.
    if (dataBytes > 0xffffffffull - 64)
        return "output is too long for a WAV file (over 4 GB): " + file.getFullPathName();

    // The counts are reset here, so they describe this write alone, even when the write fails
    // part-way.
    overflow = {};
    // The temporary name starts with "." beside the target. getNonexistentChildFile picks a name
    // that is not yet taken, so a leftover .part file is never overwritten.
    const auto temporary = directory.getNonexistentChildFile ("." + file.getFileName() + ".part", "", false);
    const PartFileCleanup cleanup (temporary);
    {
        // The inner scope closes the stream before the rename below.
        juce::FileOutputStream stream (temporary);
        if (! stream.openedOk())
            return "cannot write output file: " + file.getFullPathName();
        if (! writeWav (stream, audio, sampleRate, bitsPerSample, overflow))
        {
            temporary.deleteFile();
            return "cannot write output file (disk full?): " + file.getFullPathName();
        }
    }
    // The target is replaced only once the whole stream has been written and closed.
    if (! temporary.moveFileTo (file))
    {
        temporary.deleteFile();
        return "cannot replace output file: " + file.getFullPathName();
    }
    return {};
}
