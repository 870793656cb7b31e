// Small builders of WAV and AIFF files byte by byte, for inputs no writer would make.
#pragma once

#include <cmath>
#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace soundbytes
{
using Bytes = std::vector<unsigned char>;

inline void append (Bytes& to, const Bytes& more)
{
    to.insert (to.end(), more.begin(), more.end());
}

// Copies exactly four characters and no terminator, so the argument must be at least four
// characters long.
inline Bytes tag (const char* fourCharacters)
{
    return Bytes (fourCharacters, fourCharacters + 4);
}

// Least significant byte first, keeping only the low `bytes` bytes; le (0x1234, 2) gives 0x34
// 0x12. `bytes` must be at most 8.
inline Bytes le (std::uint64_t value, int bytes)
{
    Bytes out;
    for (int i = 0; i < bytes; ++i)
        out.push_back ((unsigned char) (value >> (8 * i)));
    return out;
}

// Most significant byte first; be (0x1234, 2) gives 0x12 0x34.
inline Bytes be (std::uint64_t value, int bytes)
{
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back ((unsigned char) (value >> (8 * i)));
    return out;
}

inline Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        append (out, p);
    return out;
}

/** A chunk: id, size (the body's unless `statedSize` is given), body, and a pad byte after an odd body. */
inline Bytes chunk (const char* id, const Bytes& body, bool bigEndian = false, std::int64_t statedSize = -1)
{
    // A `statedSize` other than the body's length lets a test declare a size the data does not
    // have.
    const auto size = statedSize >= 0 ? (std::uint64_t) statedSize : (std::uint64_t) body.size();
    auto out = join ({ tag (id), bigEndian ? be (size, 4) : le (size, 4), body });
    // The pad byte is written but not counted in the stated size.
    if (body.size() % 2 != 0)
        out.push_back (0);
    return out;
}

inline Bytes riffWave (std::initializer_list<Bytes> chunks)
{
    // The RIFF size counts "WAVE" and every chunk, but not the eight bytes of the RIFF header
    // itself.
    Bytes body = tag ("WAVE");
    for (const auto& c : chunks)
        append (body, c);
    return join ({ tag ("RIFF"), le (body.size(), 4), body });
}

inline Bytes formAiff (const char* type, std::initializer_list<Bytes> chunks)
{
    Bytes body = tag (type);
    for (const auto& c : chunks)
        append (body, c);
    return join ({ tag ("FORM"), be (body.size(), 4), body });
}

/** A plain "fmt " chunk; block align is channels times the container unless given. */
inline Bytes waveFormat (unsigned formatTag, unsigned channels, std::uint32_t rate, unsigned bits, int blockAlign = -1)
{
    // For example, 2 channels of 24 bits give an alignment of 2 * 3 = 6 bytes, and 48000 Hz gives
    // a byte rate of 288000.
    const auto align = blockAlign >= 0 ? (unsigned) blockAlign : channels * ((bits + 7) / 8);
    return chunk ("fmt ", join ({ le (formatTag, 2), le (channels, 2), le (rate, 4), le ((std::uint64_t) rate * align, 4),
                                  le (align, 2), le (bits, 2) }));
}

/** A WAVE_FORMAT_EXTENSIBLE "fmt " chunk whose sub-format GUID carries `subFormat` (1 PCM, 3 float). */
inline Bytes waveFormatExtensible (unsigned subFormat, unsigned channels, std::uint32_t rate, unsigned containerBits,
                                   unsigned validBits)
{
    // The alignment comes from the container size, while `validBits` is stated separately, so 24
    // valid bits can sit in 32-bit containers.
    const auto align = channels * containerBits / 8;
    const Bytes guidTail { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    // The 22 is the size of the extension that follows. The channel mask is front centre for one
    // channel and front left plus front right otherwise.
    return chunk ("fmt ", join ({ le (0xfffe, 2), le (channels, 2), le (rate, 4), le ((std::uint64_t) rate * align, 4),
                                  le (align, 2), le (containerBits, 2), le (22, 2), le (validBits, 2),
                                  le (channels == 1 ? 4 : 3, 4), le (subFormat, 2), guidTail }));
}

/** An 80-bit extended float of a whole positive number, as AIFF states its sample rate. */
inline Bytes extended (std::uint32_t value)
{
    // Zero is the only value with no set bit, so it becomes ten zero bytes.
    if (value == 0)
        return Bytes (10, 0);
    // Finds the highest set bit, which becomes the binary exponent.
    int exponent = 31;
    while ((value >> exponent) == 0)
        --exponent;
    // The exponent is biased by 16383, and the mantissa is shifted so its leading one sits at bit
    // 63, as the format stores it explicitly. For 48000 the highest bit is 15, giving 0x400E
    // followed by 48000 << 48.
    return join ({ be (16383 + (std::uint64_t) exponent, 2), be ((std::uint64_t) value << (63 - exponent), 8) });
}

inline Bytes aiffCommon (unsigned channels, std::uint32_t frames, unsigned bits, std::uint32_t rate,
                         const char* compression = nullptr)
{
    auto body = join ({ be (channels, 2), be (frames, 4), be (bits, 2), extended (rate) });
    // The AIFC compression type is followed by a zero-length name, one zero byte. The odd body
    // size of 23 then gets the chunk's pad byte.
    if (compression != nullptr)
        append (body, join ({ tag (compression), { 0 } })); // an empty name
    return chunk ("COMM", body, true);
}

inline Bytes aiffSound (const Bytes& frames)
{
    // The offset and block size are both zero, so the sample frames start right after them.
    return chunk ("SSND", join ({ be (0, 4), be (0, 4), frames }), true);
}

/** Integer samples `codes` (full scale 2^(bits-1)) left-justified in containers of `bytes`. */
inline Bytes integers (std::initializer_list<std::int64_t> codes, unsigned bits, unsigned bytes, bool bigEndian,
                       bool offsetBinary = false)
{
    Bytes out;
    for (auto code : codes)
    {
        // Shifts each code into the top of its container; a 24-bit code in 4 bytes moves up by 8
        // bits.
        auto word = (std::uint64_t) (code << (8 * bytes - bits));
        if (offsetBinary)
            word ^= (std::uint64_t) 1 << (8 * bytes - 1);
        append (out, bigEndian ? be (word, (int) bytes) : le (word, (int) bytes));
    }
    return out;
}

inline Bytes floats (std::initializer_list<double> values, bool bigEndian, bool doubles = false)
{
    Bytes out;
    for (auto v : values)
    {
        std::uint64_t word = 0;
        // A double keeps its eight raw bytes, and anything else is narrowed to float and keeps its
        // four.
        if (doubles)
            std::memcpy (&word, &v, 8);
        else
        {
            const auto f = (float) v;
            std::uint32_t w32;
            std::memcpy (&w32, &f, 4);
            word = w32;
        }
        append (out, bigEndian ? be (word, doubles ? 8 : 4) : le (word, doubles ? 8 : 4));
    }
    return out;
}
} // namespace soundbytes
