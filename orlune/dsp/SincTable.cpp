/*
 * Builds one shared table of windowed-sinc kernels at phases + 1 evenly spaced fractional offsets,
 * each normalised to unit sum, and stores each row reversed beside its difference from the next
 * row, so a reader can interpolate linearly between phases.
 */
#include "orlune/dsp/SincTable.h"

#include <cmath>

namespace orlune::dsp
{

const SincTable& SincTable::instance()
{
    static const SincTable table; // C++11 guarantees a thread-safe one-time construction
    return table;
}

SincTable::SincTable()
{
    constexpr double pi = 3.14159265358979323846;
    static float rows[phases + 1][taps]; // only touched during the one-time construction

    for (int k = 0; k <= phases; ++k)
    {
        // Row k peaks at tap centreTap + a, for a fractional position a = k / phases.
        const double a = k / static_cast<double>(phases);
        double h[taps];
        double sum = 0.0;
        for (int t = 0; t < taps; ++t)
        {
            const double x = (t - centreTap) - a;
            const double theta = pi * x / 24.0;
            // Four-term Blackman-Harris centred on the tap, lowered to reach 0 at x = +-24.
            const double w = 0.35875 + 0.48829 * std::cos(theta) + 0.14128 * std::cos(2.0 * theta)
                           + 0.01168 * std::cos(3.0 * theta) - 0.00006;
            const double s = std::fabs(x) < 1e-12 ? 1.0 : std::sin(pi * x) / (pi * x);
            h[t] = s * w;
            sum += h[t];
        }
        // Dividing by the sum gives each row a gain of one at DC before it is rounded to float.
        for (int t = 0; t < taps; ++t)
            rows[k][t] = static_cast<float>(h[t] / sum);
    }
    // The end rows become exact unit impulses, so whole-sample positions pass a sample through
    // unchanged; row phases is row 0 moved on by one tap.
    for (int t = 0; t < taps; ++t)
    {
        rows[0][t] = t == centreTap ? 1.0f : 0.0f;
        rows[phases][t] = t == centreTap + 1 ? 1.0f : 0.0f;
    }

    // Phase k's slot holds the reversed row and then its step to row k + 1, for row + fraction x
    // diff.
    for (int k = 0; k < phases; ++k)
    {
        float* row = pairs + static_cast<size_t>(k) * 2 * taps;
        float* diff = row + taps;
        for (int u = 0; u < taps; ++u)
        {
            const int t = taps - 1 - u;
            row[u] = rows[k][t];
            diff[u] = rows[k + 1][t] - rows[k][t];
        }
    }
    for (int u = 0; u < taps; ++u)
        lastRow[u] = rows[phases][taps - 1 - u];
}

float SincTable::tap(int k, int t) const noexcept
{
    const int u = taps - 1 - t;
    // Phase phases has no following row, so it comes from lastRow.
    return k >= phases ? lastRow[u] : rowPair(k)[u];
}

} // namespace orlune::dsp
