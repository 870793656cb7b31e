// The renderer's reading of WAV and AIFF files, end to end: each file is built byte by byte, rendered
// dry (mix 0, no tail) so the output holds the samples as read, and must come back right or be
// refused in one line, within a timeout.
#include "RenderHarness.h"
#include "SoundFileBytes.h"

#include <gtest/gtest.h>

using namespace soundbytes;

namespace
{
/** Integer codes at their full scale 2^(bits-1). */
std::vector<float> scaled (std::initializer_list<std::int64_t> codes, unsigned bits)
{
    // Divides each code by 2^(bits-1) in double before narrowing to float: for 16 bits, 16384
    // gives 0.5, -32768 gives -1.0 and 32767 gives 32767/32768; for 8 bits, -128 gives -1.0 and
    // 127 gives 0.9921875. The 64-bit shift keeps 32 bits exact, since 1ull << 31 is 2147483648.
    std::vector<float> out;
    for (auto c : codes)
        out.push_back ((float) ((double) c / (double) (1ull << (bits - 1))));
    return out;
}

// Narrows each double to float, the type the output buffer holds, so a value like 0.1 is expected
// at float precision, and the comparison below allows 1e-6 on top.
std::vector<float> asFloats (std::initializer_list<double> values)
{
    std::vector<float> out;
    for (auto v : values)
        out.push_back ((float) v);
    return out;
}

// One file to read: the name labels failures through SCOPED_TRACE, file holds its complete bytes,
// and channels says how the expected interleaved values split into frames.
struct Read
{
    const char* name;
    Bytes file;
    int channels;
    std::vector<float> interleaved; // the frames as they must be read
    bool cutShort = false;          // a header that claims more than the file holds: a warning
};

/** The file rendered dry: its samples, or the run when it did not succeed. */
Run renderDry (const juce::File& in, const juce::File& out)
{
    // No tail and mix=0, so the output file holds the input's samples as read; the input path
    // comes before the output path, and 60 is the limit handed to renderWithin.
    return renderWithin ({ "--tail", "0", "--set", "mix=0", in.getFullPathName(), out.getFullPathName() }, 60);
}

// Nests depth elements, all opening tags and then all closing tags: depth 2 gives
// "<a><a></a></a>", and depth 30000 gives 7 bytes a level, 210000 bytes in all.
juce::String deepXml (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}

// The string's UTF-8 bytes, without a terminating zero.
Bytes text (const juce::String& s)
{
    return Bytes (s.toRawUTF8(), s.toRawUTF8() + s.getNumBytesAsUTF8());
}
} // namespace

TEST (RenderFiles, EachSampleCodingAndChunkOrderReadsTheRightFrames)
{
    // The same six codes feed the 16-bit WAV case, the chunk-order cases and the header-size
    // cases, so each of those expects pcm16Values; as stereo they make 3 frames.
    const auto pcm16 = integers ({ 16384, -16384, 1, 32767, -32768, 0 }, 16, 2, false);
    const auto pcm16Values = scaled ({ 16384, -16384, 1, 32767, -32768, 0 }, 16);
    const auto format16 = waveFormat (1, 2, 48000, 16);
    // Built once and shared by the iXML and axml cases, which place it before and after the data
    // chunk.
    const auto deep = text (deepXml (30000));

    // Only the cases marked true expect the cut-short warning: the two data chunks whose stated
    // size runs past the file, while the cue and label lists cut short after the data read without
    // it. The AIFF case with fewer frames states 2 frames in its common chunk against 3 in its
    // sound chunk, so only the first 4 codes come back. The sowt case encodes its 16-bit codes
    // with the fourth argument to integers false, where the plain AIFF cases pass true.
    const std::vector<Read> reads {
        { "8-bit unsigned mono", riffWave ({ waveFormat (1, 1, 48000, 8), chunk ("data", integers ({ -128, -1, 0, 127 }, 8, 1, false, true)) }),
          1, scaled ({ -128, -1, 0, 127 }, 8) },
        { "16-bit stereo", riffWave ({ format16, chunk ("data", pcm16) }), 2, pcm16Values },
        { "24-bit stereo", riffWave ({ waveFormat (1, 2, 44100, 24), chunk ("data", integers ({ 4194304, -8388608, 1, 8388607 }, 24, 3, false)) }),
          2, scaled ({ 4194304, -8388608, 1, 8388607 }, 24) },
        { "32-bit mono", riffWave ({ waveFormat (1, 1, 96000, 32), chunk ("data", integers ({ 1073741824, -2147483647 - 1, 65536, 0 }, 32, 4, false)) }),
          1, scaled ({ 1073741824, -2147483647 - 1, 65536, 0 }, 32) },
        { "12-bit in 2 bytes", riffWave ({ waveFormat (1, 1, 48000, 12), chunk ("data", integers ({ 2047, -2048, 1, -1 }, 12, 2, false)) }),
          1, scaled ({ 2047, -2048, 1, -1 }, 12) },
        { "20-bit in 3 bytes", riffWave ({ waveFormat (1, 2, 48000, 20), chunk ("data", integers ({ 524287, -524288, 1, -1 }, 20, 3, false)) }),
          2, scaled ({ 524287, -524288, 1, -1 }, 20) },
        { "32-bit float stereo", riffWave ({ waveFormat (3, 2, 48000, 32), chunk ("data", floats ({ 0.25, -0.75, 1.5, 0.0 }, false)) }),
          2, asFloats ({ 0.25, -0.75, 1.5, 0.0 }) },
        { "64-bit float mono", riffWave ({ waveFormat (3, 1, 48000, 64), chunk ("data", floats ({ 0.1, -0.5, 0.3, 1.0 }, false, true)) }),
          1, asFloats ({ 0.1, -0.5, 0.3, 1.0 }) },
        { "extensible 24 bits in 32", riffWave ({ waveFormatExtensible (1, 2, 48000, 32, 24), chunk ("data", integers ({ 4194304, -8388608, 1, 8388607 }, 24, 4, false)) }),
          2, scaled ({ 4194304, -8388608, 1, 8388607 }, 24) },
        { "extensible float", riffWave ({ waveFormatExtensible (3, 1, 48000, 32, 32), chunk ("data", floats ({ 0.5, -0.25 }, false)) }),
          1, asFloats ({ 0.5, -0.25 }) },
        { "empty and odd chunks before the data", riffWave ({ format16, chunk ("PAD ", {}), chunk ("LIST", { 'a', 'b', 'c' }), chunk ("data", pcm16) }),
          2, pcm16Values },
        { "format after the data", riffWave ({ chunk ("data", pcm16), format16 }), 2, pcm16Values },
        { "deep iXML before the data", riffWave ({ format16, chunk ("iXML", deep), chunk ("data", pcm16) }), 2, pcm16Values },
        { "deep axml after the data", riffWave ({ format16, chunk ("data", pcm16), chunk ("axml", deep) }), 2, pcm16Values },
        { "cue list cut short", riffWave ({ format16, chunk ("data", pcm16), chunk ("cue ", le (0x7fffffff, 4), false, 24 * 1000 + 4) }),
          2, pcm16Values },
        { "label list cut short", riffWave ({ format16, chunk ("data", pcm16), chunk ("LIST", join ({ tag ("adtl"), tag ("labl"), le (20, 4) }), false, 4000) }),
          2, pcm16Values },
        { "data size beyond the file", riffWave ({ format16, chunk ("data", pcm16, false, (std::int64_t) pcm16.size() + 1000) }),
          2, pcm16Values, true },
        { "data size 0xffffffff", riffWave ({ format16, chunk ("data", pcm16, false, 0xffffffff) }), 2, pcm16Values, true },
        { "AIFF 16-bit stereo", formAiff ("AIFF", { aiffCommon (2, 3, 16, 44100), aiffSound (integers ({ 16384, -16384, 1, 32767, -32768, 0 }, 16, 2, true)) }),
          2, pcm16Values },
        { "AIFF 8-bit signed", formAiff ("AIFF", { aiffCommon (1, 4, 8, 22050), aiffSound (integers ({ -128, -1, 0, 127 }, 8, 1, true)) }),
          1, scaled ({ -128, -1, 0, 127 }, 8) },
        { "AIFF with fewer frames than its sound chunk", formAiff ("AIFF", { aiffCommon (2, 2, 16, 44100), aiffSound (integers ({ 16384, -16384, 1, 32767, -32768, 0 }, 16, 2, true)) }),
          2, scaled ({ 16384, -16384, 1, 32767 }, 16) },
        { "AIFC sowt", formAiff ("AIFC", { aiffCommon (1, 3, 16, 48000, "sowt"), aiffSound (integers ({ 16384, -1, 32767 }, 16, 2, false)) }),
          1, scaled ({ 16384, -1, 32767 }, 16) },
        { "AIFC fl32", formAiff ("AIFC", { aiffCommon (2, 2, 32, 48000, "fl32"), aiffSound (floats ({ 0.25, -0.75, 1.5, 0.0 }, true)) }),
          2, asFloats ({ 0.25, -0.75, 1.5, 0.0 }) },
        { "AIFC FL64", formAiff ("AIFC", { aiffCommon (1, 2, 64, 48000, "FL64"), aiffSound (floats ({ 0.1, -0.5 }, true, true)) }),
          1, asFloats ({ 0.1, -0.5 }) },
    };

    // One temporary folder; the same in.wav and out.wav are rewritten for every case.
    TempDir tmp;
    for (const auto& c : reads)
    {
        SCOPED_TRACE (c.name);
        const auto in = tmp / "in.wav", out = tmp / "out.wav";
        writeBytes (in, c.file);
        // Removed first so that an output left by the previous case cannot be read as this one's.
        out.deleteFile();
        const auto run = renderDry (in, out);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        // A failed run has no output to compare, so the case stops after its one failure.
        if (run.exitCode != 0)
            continue;
        // The warning must appear exactly when the case is marked cutShort, and be absent
        // otherwise.
        EXPECT_EQ (run.output.contains ("shorter than its header says"), c.cutShort) << run.output;

        const auto audio = readWav (out);
        // Interleaved values divided by channels: 6 stereo values make 3 frames, 4 mono values
        // make 4.
        const auto frames = (int) c.interleaved.size() / c.channels;
        EXPECT_EQ (audio.getNumSamples(), frames);
        // On a count mismatch the loop below would index past the end of one of the two, so the
        // comparison is skipped.
        if (audio.getNumSamples() != frames)
            continue;
        // Both output channels are checked for every input: jmin maps channel 1 of a mono input
        // back to channel 0, so a mono file must come out with the same sample on both sides,
        // while for stereo, frame 1 channel 1 reads index 3.
        for (int i = 0; i < frames; ++i)
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR (audio.getSample (channel, i), c.interleaved[(size_t) (i * c.channels + juce::jmin (channel, c.channels - 1))], 1.0e-6f)
                    << "frame " << i << ", channel " << channel;
    }
}

TEST (RenderFiles, WhatCannotBePlayedIsRefusedByNameInOneLine)
{
    // Four 16-bit codes, 8 bytes, shared as the data chunk of the WAV refusals that carry one.
    const auto pcm16 = chunk ("data", integers ({ 1, 2, 3, 4 }, 16, 2, false));
    struct Refusal
    {
        const char* name;
        Bytes file;
        const char* says;
    };
    // Each case is refused with its own text. The block-align case states 3 bytes per frame where
    // 2 channels of 16 bits need 4; the format chunk cut short declares 16 bytes but holds only
    // two 2-byte fields; less than one frame gives 3 bytes where a stereo 24-bit frame needs 6;
    // the extensible case declares 24 valid bits in a 16-bit container.
    const std::vector<Refusal> refusals {
        { "float tag on 16-bit samples", riffWave ({ waveFormat (3, 1, 48000, 16), pcm16 }), "unsupported WAV encoding: 16-bit float" },
        { "header only", riffWave ({ waveFormat (1, 1, 48000, 16) }), "no audio in input file" },
        { "empty data", riffWave ({ waveFormat (1, 1, 48000, 16), chunk ("data", {}) }), "no audio in input file" },
        { "less than one frame", riffWave ({ waveFormat (1, 2, 48000, 24), chunk ("data", { 1, 2, 3 }) }), "no audio in input file" },
        { "AIFF without a sound chunk", formAiff ("AIFF", { aiffCommon (1, 100, 16, 44100) }), "no audio in input file" },
        { "mu-law", riffWave ({ waveFormat (7, 1, 8000, 8), pcm16 }), "unsupported WAV encoding: mu-law" },
        { "A-law", riffWave ({ waveFormat (6, 1, 8000, 8), pcm16 }), "unsupported WAV encoding: A-law" },
        { "Microsoft ADPCM", riffWave ({ waveFormat (2, 1, 8000, 4, 256), pcm16 }), "unsupported WAV encoding: Microsoft ADPCM" },
        { "IMA ADPCM", riffWave ({ waveFormat (0x11, 1, 8000, 4, 256), pcm16 }), "unsupported WAV encoding: IMA ADPCM" },
        { "unknown format tag", riffWave ({ waveFormat (0x1234, 1, 8000, 16), pcm16 }), "unsupported WAV encoding: format tag 0x1234" },
        { "rate 0", riffWave ({ waveFormat (1, 1, 0, 16), pcm16 }), "unsupported sample rate 0 Hz" },
        { "rate 4 GHz", riffWave ({ waveFormat (1, 1, 0xffffffff, 16), pcm16 }), "unsupported sample rate 4294967295 Hz" },
        { "6 channels", riffWave ({ waveFormat (1, 6, 48000, 16), pcm16 }), "input must be mono or stereo, not 6 channels" },
        { "65535 channels", riffWave ({ waveFormat (1, 65535, 48000, 16, 2), pcm16 }), "input must be mono or stereo, not 65535 channels" },
        { "0 channels", riffWave ({ waveFormat (1, 0, 48000, 16), pcm16 }), "no channels in input file" },
        { "block align against the channels", riffWave ({ waveFormat (1, 2, 48000, 16, 3), pcm16 }), "bad WAV format chunk (block align 3 for 2 channels of 2 bytes)" },
        { "33-bit integers", riffWave ({ waveFormat (1, 1, 48000, 33), pcm16 }), "unsupported sample size of 33 bits" },
        { "0-bit integers", riffWave ({ waveFormat (1, 1, 48000, 0), pcm16 }), "unsupported sample size of 0 bits" },
        { "valid bits beyond the container", riffWave ({ waveFormatExtensible (1, 1, 48000, 16, 24), pcm16 }), "unsupported sample size of 24 bits" },
        { "format chunk cut short", join ({ tag ("RIFF"), le (100, 4), tag ("WAVE"), tag ("fmt "), le (16, 4), le (1, 2), le (1, 2) }),
          "truncated WAV format chunk" },
        { "AIFC mu-law", formAiff ("AIFC", { aiffCommon (1, 4, 16, 8000, "ulaw"), aiffSound ({ 1, 2, 3, 4 }) }), "unsupported AIFF encoding: mu-law" },
        { "AIFC unknown", formAiff ("AIFC", { aiffCommon (1, 4, 16, 8000, "zz\x01z"), aiffSound ({ 1, 2, 3, 4 }) }),
          "unsupported AIFF encoding: compression type 'zz\\x01z'" },
        { "RF64", join ({ tag ("RF64"), le (0xffffffff, 4), tag ("WAVE") }), "unsupported WAV variant: RF64" },
        { "float samples of 24 bits in 32", riffWave ({ waveFormatExtensible (3, 1, 48000, 32, 24), pcm16 }), "unsupported WAV encoding: 24-bit float" },
        { "text", text ("just some words, not audio"), "not a WAV or AIFF file" },
    };

    TempDir tmp;
    // Unlike the reads, out.wav is not deleted between cases; each case checks that nothing
    // created it.
    const auto in = tmp / "in.wav", out = tmp / "out.wav";
    for (const auto& c : refusals)
    {
        SCOPED_TRACE (c.name);
        writeBytes (in, c.file);
        const auto run = renderDry (in, out);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        // The whole output, trimmed, must be one line: the program's prefix, the message and the
        // input's full path, each joined by a colon and a space.
        EXPECT_EQ (run.output.trim(), "orlune-render: " + juce::String (c.says) + ": " + in.getFullPathName());
        EXPECT_FALSE (out.exists());
    }
}
