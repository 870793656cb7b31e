#pragma once

#include <cstddef>

namespace orlune::dsp
{

// The largest magnitude among n samples (0 for none). NaN counts as infinitely loud, so a state
// holding one never passes for quiet.
inline float peakMagnitude(const float* x, std::size_t n) noexcept
{
    float peak = 0.0f;
    int nan = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float a = x[i] < 0.0f ? -x[i] : x[i];
        peak = a > peak ? a : peak;
        nan |= x[i] != x[i];
    }
    return nan != 0 ? __builtin_inff() : peak;
}

} // namespace orlune::dsp
