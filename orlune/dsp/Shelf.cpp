/*
 * Designs a one-pole shelf and measures it: designShelf clamps the corner and solves for the
 * lowpass coefficient G, and shelfLogMagnitude evaluates the returned design on the unit circle.
 */
#include "orlune/dsp/Shelf.h"

#include <cmath>
#include <complex>

namespace orlune::dsp
{

ShelfDesign designShelf(double sampleRate, double frequency, double lowLog, double highLog) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const double nyquistLimit = 0.45 * sampleRate;
    // For example, 30 kHz at 48 kHz becomes 21.6 kHz, and 5 Hz becomes 10 Hz.
    const double fc = frequency > nyquistLimit ? nyquistLimit : (frequency < 10.0 ? 10.0 : frequency);
    const double s = std::sin(pi * fc / sampleRate);
    const double m = 2.0 * fc / sampleRate;
    const double o = 1.0 / (m * m + 1.0);
    const double r = 2.0 * o;
    const double delta = highLog - lowLog;
    double u;
    // With equal log-gains the general formula is 0/0, so this branch uses its limit as delta goes
    // to 0.
    if (delta == 0.0)
        u = (1.0 / (s * s) - r) / (r - 1.0);
    else
        u = (std::expm1(delta) / (s * s) - std::expm1(r * delta)) / (std::expm1((r - 1.0) * delta) * std::exp(delta));
    const double G = 1.0 / (std::sqrt(u + 1.0) + 1.0);
    return {G, lowLog, lowLog + o * delta};
}

double shelfLogMagnitude(const ShelfDesign& shelf, double omega) noexcept
{
    const std::complex<double> zInv = std::polar(1.0, -omega);
    // This is the lowpass G(1 + z^-1) / (1 - (1 - 2G) z^-1) at z = e^(i omega); h blends the two
    // gains through it.
    const std::complex<double> lp = shelf.G * (1.0 + zInv) / (1.0 - (1.0 - 2.0 * shelf.G) * zInv);
    const double hi = std::exp(shelf.highLog);
    const std::complex<double> h = hi + (std::exp(shelf.lowLog) - hi) * lp;
    return 0.5 * std::log(std::norm(h));
}

} // namespace orlune::dsp
