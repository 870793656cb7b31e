/*
 * Reads the layout and samples of uncompressed WAV and AIFF/AIFC files through a ByteSource, using
 * only positioned reads bounded by the source's size. readSoundFileLayout checks the 12-byte
 * header, walks the chunks to find the format and audio chunks, decodes the format into a
 * SoundFileLayout and runs shared checks that also lower the frame count to the bytes actually
 * present. readSoundFileFrames is then called with that layout; it reads frames in batches and
 * converts every sample to float at full scale 1.0, one array per channel. Errors come back as one
 * line of text, success as an empty string.
 */
#include "SoundFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
using Bytes = const unsigned char*;

// Unsigned little- and big-endian integers from raw bytes, the 32-bit ones built from 16-bit
// halves: bytes 01 02 read as 0x0201 little-endian and 0x0102 big-endian.
std::uint32_t le16 (Bytes p) { return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8; }
std::uint32_t le32 (Bytes p) { return le16 (p) | le16 (p + 2) << 16; }
std::uint32_t be16 (Bytes p) { return (std::uint32_t) p[0] << 8 | (std::uint32_t) p[1]; }
std::uint32_t be32 (Bytes p) { return be16 (p) << 16 | be16 (p + 2); }

bool isTag (Bytes p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }

/** A four-character code as text, anything unprintable as \xHH. */
std::string tagText (Bytes p)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
    {
        // Backslash and apostrophe are escaped too, since the text is shown between apostrophes
        // and escapes begin with a backslash.
        if (p[i] >= 0x20 && p[i] < 0x7f && p[i] != '\\' && p[i] != '\'')
        {
            text += (char) p[i];
            continue;
        }
        char escaped[8];
        std::snprintf (escaped, sizeof escaped, "\\x%02x", p[i]);
        text += escaped;
    }
    return text;
}

std::string numberText (double value)
{
    if (! std::isfinite (value))
        return "(not a number)";
    char text[64];
    // Three decimals, then trailing zeros and a bare point removed: 44100.000 becomes 44100,
    // 22050.500 becomes 22050.5.
    std::snprintf (text, sizeof text, "%.3f", value);
    std::string s (text);
    s.erase (s.find_last_not_of ('0') + 1);
    if (! s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

/** An AIFF sample rate: an 80-bit IEEE 754 extended float, big-endian. Not finite: NaN. */
double extendedToDouble (Bytes p)
{
    // A 15-bit exponent biased by 16383 and a 64-bit mantissa with an explicit integer bit, so
    // value = mantissa × 2^(exponent − 16383 − 63); 48000 has exponent 16398 and mantissa 48000 ×
    // 2^48, and 2^(16398 − 16383 − 63) = 2^−48 brings it back to 48000.
    const auto exponent = (int) ((p[0] & 0x7f) << 8 | p[1]);
    const auto mantissa = (std::uint64_t) be32 (p + 2) << 32 | be32 (p + 6);
    // An all-ones exponent is infinity or NaN; the NaN then fails the sample-rate check in
    // checkLayout.
    if (exponent == 0x7fff)
        return std::nan ("");
    const auto magnitude = mantissa == 0 ? 0.0 : std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (p[0] & 0x80) != 0 ? -magnitude : magnitude;
}

/** One chunk's header: its id, where its body starts, its stated size and how much of it is there. */
struct Chunk
{
    unsigned char id[4];
    // present is size clipped to the end of the file, so reads based on it stay inside the file.
    std::uint64_t body = 0, size = 0, present = 0;
};

/** Walks the chunks of a RIFF or FORM file in order, from just after the form type to the end of the
    file (never past it, whatever the sizes say). */
class ChunkWalk
{
public:
    ChunkWalk (ByteSource& s, bool bigEndianSizes) : source (s), bigEndian (bigEndianSizes) {}

    /** The next chunk, or false at the end of the file (or when a header cannot be read). */
    bool next (Chunk& chunk)
    {
        const auto end = source.size();
        // Tested by subtraction so a large position cannot overflow; fewer than 8 bytes left means
        // there is no further header.
        if (position > end || end - position < 8)
            return false;
        unsigned char header[8];
        if (! source.readAt (position, header, 8))
            return false;
        std::memcpy (chunk.id, header, 4);
        chunk.size = bigEndian ? be32 (header + 4) : le32 (header + 4);
        chunk.body = position + 8;
        chunk.present = std::min (chunk.size, end - chunk.body);
        // A chunk of odd size is followed by a pad byte.
        position = chunk.body + chunk.size + (chunk.size & 1);
        return true;
    }

private:
    ByteSource& source;
    const bool bigEndian;
    // Begins after the 12-byte RIFF or FORM header: id, size and form type.
    std::uint64_t position = 12;
};

/** A frame count that stands for "as many as the audio chunk holds". */
constexpr auto allFrames = ~(std::uint64_t) 0;

/** The checks both containers share once their format is known; `blockAlign` is the WAV's stated
    frame size (0 for AIFF, which states none). */
std::string checkLayout (SoundFileLayout& layout, unsigned validBits, unsigned blockAlign, std::uint64_t bytesPresent)
{
    if (layout.channels == 0)
        return "no channels in input file";
    if (layout.channels > 2)
        return "input must be mono or stereo, not " + std::to_string (layout.channels) + " channels";
    // Written as a negated range so a NaN rate fails too.
    if (! (layout.sampleRate >= 8000.0 && layout.sampleRate <= 384000.0))
        return "unsupported sample rate " + numberText (layout.sampleRate) + " Hz";
    if (layout.coding == SoundFileLayout::Coding::floatingPoint)
    {
        // Float samples must fill their container exactly: 32 bits in 4 bytes or 64 bits in 8.
        if ((layout.bytesPerSample != 4 && layout.bytesPerSample != 8) || validBits != layout.bytesPerSample * 8)
            return "unsupported WAV encoding: " + std::to_string (validBits) + "-bit float";
    }
    else if (validBits < 1 || validBits > 32 || validBits > layout.bytesPerSample * 8)
        return "unsupported sample size of " + std::to_string (validBits) + " bits";

    // Stereo 24-bit is 2 × 3 = 6 bytes per frame; a stated block align of 6 passes, 8 is refused.
    const auto frameBytes = layout.channels * layout.bytesPerSample;
    if (blockAlign != 0 && blockAlign != frameBytes)
        return "bad WAV format chunk (block align " + std::to_string (blockAlign) + " for " + std::to_string (layout.channels)
               + (layout.channels == 1 ? " channel" : " channels") + " of " + std::to_string (layout.bytesPerSample) + " bytes)";

    // Whole frames only, a trailing partial frame dropped: 1000 bytes of 6-byte frames gives 166.
    const auto frames = bytesPresent / frameBytes;
    // AIFF states its frame count, so fewer frames on disk marks the file cut short; WAV passes
    // allFrames and has already compared its chunk size itself.
    layout.cutShort = layout.cutShort || (layout.frames != allFrames && frames < layout.frames);
    // With allFrames this is simply the frames present.
    layout.frames = std::min (layout.frames, frames);
    if (layout.frames == 0)
        return "no audio in input file";
    if (layout.frames > maxInputFrames)
        return "input file is too long";
    return {};
}

// Names for common compressed format tags, used only to word the refusal; any other tag is shown
// in hex.
const char* waveEncodingName (std::uint32_t tag)
{
    switch (tag)
    {
        case 0x0002: return "Microsoft ADPCM";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG";
        case 0x0055: return "MP3";
        default: return nullptr;
    }
}

std::string unsupportedWaveEncoding (std::uint32_t tag)
{
    if (const auto* name = waveEncodingName (tag))
        return std::string ("unsupported WAV encoding: ") + name;
    char text[64];
    std::snprintf (text, sizeof text, "unsupported WAV encoding: format tag 0x%04x", (unsigned) tag);
    return text;
}

std::string readWaveLayout (ByteSource& source, SoundFileLayout& layout)
{
    constexpr std::uint32_t pcm = 1, ieeeFloat = 3, extensible = 0xfffe;
    // The GUID of an extensible format: its first two bytes are the format tag, the rest this.
    static const unsigned char guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    // Room for an extensible format chunk; a longer chunk is read only this far, and a shorter one
    // leaves the rest zero.
    unsigned char format[40] = {};
    std::uint64_t formatSize = 0;
    Chunk data;
    bool haveFormat = false, haveData = false;
    ChunkWalk walk (source, false);
    Chunk chunk;
    // Only the first format and first data chunks count; the walk stops once both are found, in
    // either order.
    while (! (haveFormat && haveData) && walk.next (chunk))
    {
        if (isTag (chunk.id, "fmt ") && ! haveFormat)
        {
            if (chunk.size < 16)
                return "bad WAV format chunk (" + std::to_string (chunk.size) + " bytes)";
            formatSize = std::min<std::uint64_t> (chunk.size, sizeof format);
            // formatSize never exceeds the bytes present here, so the read stays inside both the
            // buffer and the file.
            if (chunk.present < formatSize || ! source.readAt (chunk.body, format, (std::size_t) formatSize))
                return "truncated WAV format chunk";
            haveFormat = true;
        }
        else if (isTag (chunk.id, "data") && ! haveData)
        {
            data = chunk;
            haveData = true;
        }
    }
    if (! haveFormat)
        return haveData ? "WAV file without a format chunk" : "no audio in input file";
    if (! haveData)
        return "no audio in input file";

    auto tag = le16 (format);
    layout.channels = le16 (format + 2);
    layout.sampleRate = le32 (format + 4);
    const auto blockAlign = le16 (format + 12);
    auto containerBits = le16 (format + 14);
    // For plain formats every container bit is valid; an extensible format may state fewer.
    auto validBits = containerBits;
    if (tag == extensible)
    {
        // The extension size at offset 16 must cover the 22 bytes after it: valid bits at 18, a
        // channel mask at 20 and the sub-format GUID at 24.
        if (formatSize < 40 || le16 (format + 16) < 22)
            return "bad WAV format chunk (extensible without its extension)";
        if (std::memcmp (format + 26, guidTail, sizeof guidTail) != 0)
            return "unsupported WAV encoding: unknown extensible sub-format";
        // The real encoding is the sub-format's first two bytes, then checked like a plain tag.
        tag = le16 (format + 24);
        // Zero valid bits means the container size applies.
        if (le16 (format + 18) != 0)
            validBits = le16 (format + 18);
        if (containerBits % 8 != 0)
            return "bad WAV format chunk (" + std::to_string (containerBits) + "-bit sample containers)";
    }
    if (tag != pcm && tag != ieeeFloat)
        return unsupportedWaveEncoding (tag);

    layout.bigEndian = false;
    // Rounded up, so 12-bit samples take 2-byte containers.
    layout.bytesPerSample = (containerBits + 7) / 8;
    // WAV stores 8-bit PCM unsigned and wider PCM signed.
    if (tag == ieeeFloat)
        layout.coding = SoundFileLayout::Coding::floatingPoint;
    else
        layout.coding = layout.bytesPerSample == 1 ? SoundFileLayout::Coding::unsignedInteger
                                                   : SoundFileLayout::Coding::signedInteger;
    layout.dataOffset = data.body;
    // Whatever the data chunk holds; a stated size beyond the file is not a shortfall of frames.
    layout.frames = allFrames;
    // Cut short only when the data chunk's stated size reaches past the end of the file.
    layout.cutShort = data.present < data.size;
    return checkLayout (layout, validBits, blockAlign, data.present);
}

std::string readAiffLayout (ByteSource& source, SoundFileLayout& layout, bool compressed)
{
    unsigned char common[22] = {};
    Chunk sound;
    bool haveCommon = false, haveSound = false;
    ChunkWalk walk (source, true);
    Chunk chunk;
    while (! (haveCommon && haveSound) && walk.next (chunk))
    {
        if (isTag (chunk.id, "COMM") && ! haveCommon)
        {
            // An AIFC COMM chunk adds a 4-byte compression type after the 18 bytes of plain AIFF
            // fields.
            const std::uint64_t needed = compressed ? 22 : 18;
            if (chunk.size < needed)
                return "bad AIFF COMM chunk (" + std::to_string (chunk.size) + " bytes)";
            if (chunk.present < needed || ! source.readAt (chunk.body, common, (std::size_t) needed))
                return "truncated AIFF COMM chunk";
            haveCommon = true;
        }
        else if (isTag (chunk.id, "SSND") && ! haveSound)
        {
            sound = chunk;
            haveSound = true;
        }
    }
    if (! haveCommon)
        return haveSound ? "AIFF file without a COMM chunk" : "no audio in input file";
    // The SSND body begins with an 8-byte offset and block size, so fewer than 8 bytes present
    // holds no frames.
    if (! haveSound || sound.present < 8)
        return "no audio in input file";

    layout.channels = be16 (common);
    // AIFF states its frame count; checkLayout lowers it to what is actually present.
    layout.frames = be32 (common + 2);
    const auto bits = be16 (common + 6);
    layout.sampleRate = extendedToDouble (common + 8);
    layout.bigEndian = true;
    // Plain AIFF and the NONE and twos types are big-endian signed integers; sowt is the
    // little-endian form.
    layout.coding = SoundFileLayout::Coding::signedInteger;
    layout.bytesPerSample = (bits + 7) / 8;
    auto validBits = bits;

    if (compressed)
    {
        const auto* type = common + 18;
        if (isTag (type, "sowt"))
            layout.bigEndian = false;
        else if (isTag (type, "fl32") || isTag (type, "FL32") || isTag (type, "fl64") || isTag (type, "FL64"))
        {
            layout.coding = SoundFileLayout::Coding::floatingPoint;
            // The third character tells the 32-bit float types from the 64-bit ones, in either
            // case.
            layout.bytesPerSample = type[2] == '3' ? 4 : 8;
            validBits = (std::uint32_t) layout.bytesPerSample * 8;
        }
        else if (isTag (type, "ulaw") || isTag (type, "ULAW"))
            return "unsupported AIFF encoding: mu-law";
        else if (isTag (type, "alaw") || isTag (type, "ALAW"))
            return "unsupported AIFF encoding: A-law";
        else if (isTag (type, "ima4"))
            return "unsupported AIFF encoding: IMA ADPCM";
        else if (! isTag (type, "NONE") && ! isTag (type, "twos"))
            return "unsupported AIFF encoding: compression type '" + tagText (type) + "'";
    }

    // The sound chunk: an offset to the first frame and a block size (ignored), then the frames.
    unsigned char offsetBytes[4];
    if (! source.readAt (sound.body, offsetBytes, 4))
        return "truncated AIFF SSND chunk";
    const auto offset = (std::uint64_t) be32 (offsetBytes);
    // The stated offset skips bytes before the first frame.
    layout.dataOffset = sound.body + 8 + offset;
    // Both are clamped to zero when the offset reaches past the chunk, which then ends in the
    // no-audio error.
    const auto stated = sound.size >= 8 + offset ? sound.size - 8 - offset : 0;
    const auto present = sound.present >= 8 + offset ? sound.present - 8 - offset : 0;
    layout.cutShort = present < stated;
    // AIFF states no block align, so 0 skips that check.
    return checkLayout (layout, validBits, 0, present);
}

/** One sample from its container bytes, at full scale 1.0. */
float decodeSample (Bytes p, const SoundFileLayout& layout)
{
    const auto n = layout.bytesPerSample;
    if (layout.coding == SoundFileLayout::Coding::floatingPoint)
    {
        std::uint64_t bits = 0;
        // Bytes are assembled most significant first whatever the file's order, then the bit
        // pattern is reinterpreted as an IEEE float or double.
        for (unsigned i = 0; i < n; ++i)
            bits = bits << 8 | p[layout.bigEndian ? i : n - 1 - i];
        if (n == 4)
        {
            const auto word = (std::uint32_t) bits;
            float value;
            std::memcpy (&value, &word, 4);
            return value;
        }
        double value;
        std::memcpy (&value, &bits, 8);
        return (float) value;
    }
    // Left-justified in 32 bits, so every size reads at the same scale.
    std::uint32_t word = 0;
    for (unsigned i = 0; i < n; ++i)
        word = word << 8 | p[layout.bigEndian ? i : n - 1 - i];
    // 16-bit 0x8000 becomes 0x80000000 = −2^31, read as −1.0; 24-bit 0x7fffff becomes 0x7fffff00,
    // about 0.99999988.
    word <<= 32 - 8 * n;
    // 8-bit unsigned: flipping the top bit centres it, so 0x80 reads as 0 and 0x00 as −1.0.
    if (layout.coding == SoundFileLayout::Coding::unsignedInteger)
        word ^= 0x80000000u;
    std::int32_t value;
    std::memcpy (&value, &word, 4);
    // Dividing by 2^31 puts full scale at ±1.0 for every integer size.
    return (float) ((double) value * (1.0 / 2147483648.0));
}
} // namespace

// Resets the layout first so no field from an earlier call survives a failure.
std::string readSoundFileLayout (ByteSource& source, SoundFileLayout& layout)
{
    layout = {};
    unsigned char header[12];
    if (source.size() < 12 || ! source.readAt (0, header, 12))
        return "not a WAV or AIFF file";
    if (isTag (header, "RIFF") && isTag (header + 8, "WAVE"))
        return readWaveLayout (source, layout);
    if (isTag (header, "FORM") && (isTag (header + 8, "AIFF") || isTag (header + 8, "AIFC")))
        return readAiffLayout (source, layout, isTag (header + 8, "AIFC"));
    // RF64 and BW64 are recognised only to refuse them by name.
    if (isTag (header, "RF64") || isTag (header, "BW64"))
        return "unsupported WAV variant: RF64";
    if (isTag (header, "RIFX"))
        return "unsupported WAV variant: RIFX (big-endian)";
    return "not a WAV or AIFF file";
}

bool readSoundFileFrames (ByteSource& source, const SoundFileLayout& layout, float* const* channels)
{
    const auto frameBytes = (std::size_t) layout.channels * layout.bytesPerSample;
    constexpr std::uint64_t framesPerRead = 16384;
    // One batch buffer of 16384 frames, reused for every read; stereo 24-bit needs 196608 bytes.
    std::vector<unsigned char> bytes ((std::size_t) framesPerRead * frameBytes);
    for (std::uint64_t start = 0; start < layout.frames; start += framesPerRead)
    {
        // The last batch may be shorter.
        const auto count = std::min (framesPerRead, layout.frames - start);
        // Each channel array must hold at least layout.frames floats; a failed read returns false
        // at once, leaving the frames read so far in place.
        if (! source.readAt (layout.dataOffset + start * frameBytes, bytes.data(), (std::size_t) count * frameBytes))
            return false;
        const auto* p = bytes.data();
        for (std::uint64_t i = 0; i < count; ++i)
            for (unsigned c = 0; c < layout.channels; ++c, p += layout.bytesPerSample)
                channels[c][start + i] = decodeSample (p, layout);
    }
    return true;
}
