#pragma once

#include "orlune/dsp/SincTable.h"

#include <cstdint>
#include <vector>

namespace orlune::dsp
{

// Power-of-two ring buffer of floats read at fractional positions. Position p counts back from
// the write index: position 1 is the sample written most recently. allocate() and clear() run
// off the audio thread or at a reset; write/read are audio-thread calls that never allocate.
class DelayLine
{
public:
    DelayLine();
    DelayLine(const DelayLine& other);
    DelayLine& operator=(const DelayLine& other);
    DelayLine(DelayLine&&) noexcept = default;
    DelayLine& operator=(DelayLine&&) noexcept = default;

    // Sizes the line to hold at least n + 2 samples (64, doubled as needed), zeroed.
    void allocate(int n);

    // Silences the line; length and write index stay.
    void clear() noexcept;

    // The largest magnitude the line holds (infinite for a NaN).
    float peak() const noexcept;

    void write(float x) noexcept
    {
        data[writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    // Linear interpolation at pos, clamped to [1, length - 2]; i + f lies between the samples at
    // positions i and i + 1.
    float readLinear(float pos) const noexcept
    {
        const float hi = linearHi;
        float p = pos;
        if (p > hi)
            p = hi;
        else if (!(p >= 1.0f)) // NaN reads position 1
            p = 1.0f;
        const auto i = static_cast<int64_t>(p);
        const float f = p - static_cast<float>(i);
        const uint64_t idx = (writeIndex - static_cast<uint64_t>(i)) & mask;
        const float a = data[idx];
        const float b = data[(idx - 1) & mask];
        return a + (b - a) * f;
    }

    // readLinear at a whole position i known to lie in [1, length - 2], bit for bit (the
    // fraction is 0), without the clamp. For fixed delays such as the diffuser's.
    float readWhole(uint64_t i) const noexcept
    {
        const uint64_t idx = (writeIndex - i) & mask;
        const float a = data[idx];
        const float b = data[(idx - 1) & mask];
        return a + (b - a) * 0.0f;
    }

    // 48-tap windowed-sinc interpolation at pos, clamped to [24, length - 25]: coefficients
    // row k + (row k+1 - row k) x f and a sequential float sum over the taps. The definition the
    // tank's LineBank is checked against; the tank itself reads through the bank.
    float readSinc(double pos) const noexcept;

    size_t length() const noexcept { return static_cast<size_t>(mask + 1); }
    uint64_t getWriteIndex() const noexcept { return writeIndex; }

private:
    const SincTable* sinc;
    std::vector<float> buffer;
    float* data;           // buffer.data(), cached for the audio thread
    uint64_t writeIndex = 0;
    uint64_t mask = 15;
    float linearHi = 14.0f; // length - 2, the last position readLinear reaches
};

namespace detail
{
// The sinc read at pos of a ring (mask + 1 samples, next write at writeIndex): the clamp to
// [24, length - 25], then the sequential float sum of c[t] x s[t] for t = 0..47.
float sincReadDefinition(const SincTable& table, const float* ring, uint64_t mask, uint64_t writeIndex, double pos) noexcept;
} // namespace detail

} // namespace orlune::dsp
