#pragma once

#include "ByteSource.h"

#include <cstdint>
#include <string>

/** Where the samples of a WAV or AIFF file lie and how they are coded, as read from its header. */
struct SoundFileLayout
{
    enum class Coding
    {
        signedInteger,   // two's complement, left-justified in its container
        unsignedInteger, // 8-bit WAV: offset binary
        floatingPoint    // IEEE 754, 4 or 8 bytes
    };

    Coding coding = Coding::signedInteger;
    bool bigEndian = false;
    unsigned channels = 0;
    double sampleRate = 0.0;
    unsigned bytesPerSample = 0; // the container: 1 to 4 for integers, 4 or 8 for floats
    std::uint64_t dataOffset = 0;
    std::uint64_t frames = 0;
    /** The audio chunk (or an AIFF's frame count) claims more than the file holds; `frames` is what
        it holds. */
    bool cutShort = false;
};

/** The most frames an input may have: a length an `int` holds (the audio buffers count in ints). */
constexpr std::uint64_t maxInputFrames = 0x7fffffff;

/** Reads the header of a RIFF WAVE or FORM AIFF/AIFC file into `layout`. Chunks are walked in a
    loop, each size checked against the bytes present; unknown chunks are skipped whole, metadata is
    never parsed. Only what the renderer can play is taken: mono or stereo, 8000 to 384000 Hz,
    integer samples of 1 to 32 bits or 32/64-bit floats, at least one frame and at most
    `maxInputFrames`. Returns a one-line message naming what is refused (no path), else an empty
    string. */
std::string readSoundFileLayout (ByteSource& source, SoundFileLayout& layout);

/** Decodes all of `layout.frames` into `channels` (one array of that many floats per channel), at
    full scale 1.0. Returns false when the bytes cannot be read. */
bool readSoundFileFrames (ByteSource& source, const SoundFileLayout& layout, float* const* channels);
