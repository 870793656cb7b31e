/*
 * Finds the internal middle decay that makes a tank ring for the requested time. estimateRt60
 * models the tank as one line of the type's mean length, scaled by size, whose loss per pass
 * splits into a flat part and two shelves, and turns the loss at one frequency back into an RT60.
 * solveMidDecay bisects on the logarithm of that decay, first to match the request, then to
 * respect the cap.
 */
#include "orlune/dsp/Calibration.h"

#include "orlune/dsp/DecayDesign.h"
#include "orlune/dsp/Shelf.h"

#include <algorithm>
#include <cmath>

namespace orlune::dsp
{
namespace
{
constexpr double lnThousandth = -6.907755278982137; // ln 0.001
constexpr double pi = 3.14159265358979323846;
} // namespace

double estimateRt60(const TankControls& ctl, TankType type, double sampleRate, double T, double frequency) noexcept
{
    const BandDecays bands = bandDecays(ctl);
    const Crossovers xo = crossovers(ctl);
    // t is the log gain a whole -60 dB decay spreads over the line's passes.
    const double t = sizeScale(ctl.size) * meanBaseLength(type) / 44100.0 * lnThousandth;
    // u is the log gain per pass for middle decay T, with T floored at 0.05 s.
    const double u = t / std::fmax(T, 0.05);
    const double bassLog = (t / bands.bassDecay - u) * 0.25;
    const double trebleLog = (t / bands.trebleDecay - u) * 0.25;
    const ShelfDesign shelf1 = designShelf(sampleRate, xo.bassXover, bassLog, 0.0);
    const ShelfDesign shelf2 = designShelf(sampleRate, xo.trebleXover, 0.0, trebleLog);
    const double omega = frequency * 2.0 * pi / sampleRate;
    // Each shelf's log magnitude counts four times, which undoes the quartering above. Where both
    // shelves are flat this returns t / u, which is T itself: T = 2 gives 2.
    return t / (4.0 * (shelfLogMagnitude(shelf2, omega) + shelfLogMagnitude(shelf1, omega)) + u);
}

double solveMidDecay(const TankControls& ctl, TankType type, double sampleRate) noexcept
{
    const double requested = ctl.decay;
    const double T0 = requested >= 0.05 ? requested : 0.05; // NaN acts as the floor
    const BandDecays bands = bandDecays(ctl);
    const double cap = 1.25 * std::max({T0, static_cast<double>(bands.bassDecay), static_cast<double>(bands.trebleDecay)});
    double lo = std::log(T0 * 0.125);
    double hi = std::log(T0 * 16.0);

    const auto average = [&](double T) {
        return (estimateRt60(ctl, type, sampleRate, T, 500.0) + estimateRt60(ctl, type, sampleRate, T, 1000.0)) / 2.0;
    };
    // If even 16 times the request reads no longer than the request, hi stays at 16 times the
    // request.
    if (average(std::exp(hi)) > T0)
    {
        for (int n = 0; n < 24; ++n)
        {
            const double mid = (hi + lo) / 2.0;
            if (average(std::exp(mid)) > T0)
                hi = mid;
            else
                lo = mid;
        }
        hi = (hi + lo) / 2.0;
    }

    const auto longest = [&](double T) {
        double b = 0.0;
        // Thirteen frequencies half an octave apart, from 100 Hz up to 6.4 kHz.
        for (int k = 0; k <= 12; ++k)
            b = std::fmax(b, estimateRt60(ctl, type, sampleRate, T, 100.0 * std::pow(std::sqrt(2.0), k)));
        return b;
    };
    // A matched decay that already keeps every frequency under the cap is the answer. Otherwise a
    // second bisection, with lo reset to 1/8 of the request, lowers it.
    if (longest(std::exp(hi)) <= cap)
        return std::exp(hi);
    lo = std::log(T0 * 0.125);
    for (int n = 0; n < 24; ++n)
    {
        const double mid = (hi + lo) / 2.0;
        if (longest(std::exp(mid)) > cap)
            hi = mid;
        else
            lo = mid;
    }
    return std::exp((hi + lo) / 2.0);
}

} // namespace orlune::dsp
