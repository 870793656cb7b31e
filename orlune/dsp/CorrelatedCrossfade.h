#pragma once

#include "orlune/dsp/Simd.h"
#include "orlune/dsp/StereoSample.h"

#include <cmath>

namespace orlune::dsp
{

// Equal-power crossfade between an old and a new read of one stereo signal, corrected for their
// correlation: y = (sin(t pi/2) new + cos(t pi/2) old) / sqrt(1 + 2 rho cos sin), rho the
// correlation of the two reads (clamped to [0, 1]) from powers tracked with a one-pole of
// coefficient coef. Use where the two reads may be alike; uncorrelated reads give the plain
// equal-power law. Audio thread only.
struct CorrelatedCrossfade
{
    double powerOld = 1e-12, powerNew = 1e-12, crossPower = 0.0;
    double coef = 0.004;

    // Forgets the powers, for a new fade.
    void restart() noexcept
    {
        powerOld = powerNew = 1e-12;
        crossPower = 0.0;
    }

    // One sample at fade position t (0 old .. 1 new): left old and new aO, aN, right bO, bN.
    ORLUNE_ALWAYS_INLINE StereoSample mix(float aO, float aN, float bO, float bN, double t) noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        powerNew += (static_cast<double>(bN) * bN + static_cast<double>(aN) * aN - powerNew) * coef;
        powerOld += (static_cast<double>(bO) * bO + static_cast<double>(aO) * aO - powerOld) * coef;
        crossPower += (static_cast<double>(bN) * bO + static_cast<double>(aN) * aO - crossPower) * coef;
        const double rho = crossPower / std::sqrt(powerOld * powerNew);
        const double c = std::cos(t * pi / 2.0), s = std::sin(t * pi / 2.0);
        const double rhoClamped = rho > 1.0 ? 1.0 : (rho >= 0.0 ? rho : 0.0);
        const double n = std::sqrt(2.0 * rhoClamped * c * s + 1.0);
        return {static_cast<float>((s * aN + c * aO) / n), static_cast<float>((s * bN + c * bO) / n)};
    }
};

} // namespace orlune::dsp
