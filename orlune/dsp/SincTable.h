#pragma once

#include <cstddef>

namespace orlune::dsp
{

// 48-tap windowed-sinc interpolation table, 513 phases (0..512) of a sample step.
// Tap t of row k weighs the sample at position i - 23 + t when reading at position i + k / 512:
// Blackman-Harris windowed sinc, each row normalised to sum 1; row 0 is an impulse at tap 23 and
// row 512 one at tap 24. Built once per process (thread-safe) and read-only afterwards.
//
// Storage follows the order readSinc walks memory: taps reversed (oldest sample first), and for
// each phase k < 512 the row is followed by the difference row (k + 1) - k, so one interpolated
// coefficient is row + diff x f from two streams that sit next to each other.
class SincTable
{
public:
    static constexpr int taps = 48;
    static constexpr int phases = 512;    // rows 0..512; 512 is the next sample's impulse
    static constexpr int centreTap = 23;  // the tap that reads position i exactly at phase 0

    // The process-wide table, built on first use.
    static const SincTable& instance();

    // Tap t of row k (t 0..47, k 0..512), in the reading order defined above.
    float tap(int k, int t) const noexcept;

    // Reversed row k (k < 512) followed by its reversed difference row: 96 floats.
    const float* rowPair(int k) const noexcept { return pairs + static_cast<size_t>(k) * 2 * taps; }

private:
    SincTable();

    alignas(64) float pairs[phases * 2 * taps];
    alignas(64) float lastRow[taps]; // row 512, reversed
};

} // namespace orlune::dsp
