#pragma once

#include <vector>

namespace decay
{
/** Schroeder's backward integration: the energy decay curve in dB, EDC(n) = 10 log10 of the energy
    from sample n to the end over the whole energy. Starts at 0 dB and falls monotonically; -inf once
    only silence remains. Empty when the energy is all zero. */
std::vector<double> energyDecayCurve (const std::vector<double>& energy);
} // namespace decay
