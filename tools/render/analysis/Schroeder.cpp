#include "Schroeder.h"

#include <cmath>
#include <limits>

namespace decay
{
std::vector<double> energyDecayCurve (const std::vector<double>& energy)
{
    std::vector<double> remaining (energy.size());
    // Long double: a 60 s render at 48 kHz sums millions of terms over 100 dB of range.
    long double sum = 0.0L;
    for (size_t n = energy.size(); n-- > 0;)
    {
        sum += energy[n];
        remaining[n] = (double) sum;
    }
    if (energy.empty() || ! (sum > 0.0L))
        return {};
    const auto total = (double) sum;
    for (auto& r : remaining)
        r = r > 0.0 ? 10.0 * std::log10 (r / total) : -std::numeric_limits<double>::infinity();
    return remaining;
}
} // namespace decay
