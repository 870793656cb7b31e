#pragma once

#include <cmath>

namespace orlune::dsp
{

// One-pole smoother in double precision: current += (target - current) x coefficient, snapping
// onto the target once within 1e-12 (relative above 1) so it never trails off into denormals.
// Owned and stepped by the audio thread; targets are written there too.
struct Smoother
{
    double current = 0.0;
    double target = 0.0;
    double coefficient = 0.001;

    // Advances one sample and returns the new value.
    double step() noexcept
    {
        const double a = target;
        current += (a - current) * coefficient;
        // max(|a|, 1) without a library call (a NaN target gives 1, as fmax would).
        const double magnitude = std::fabs(a);
        if (std::fabs(current - a) <= (magnitude > 1.0 ? magnitude : 1.0) * 1e-12)
            current = a;
        return current;
    }

    // Puts the smoother on v with no ramp.
    void snap(double v) noexcept { current = target = v; }
};

// Two smoothers in series: a second-order approach without overshoot. Owners write only the
// first stage's target; the second follows the first (rounded to float) every sample.
struct SmootherPair
{
    Smoother first;
    Smoother second;

    // Advances both stages one sample and returns the second stage's value.
    float step() noexcept
    {
        // Settled (both stages on their targets, the second's target the first's float value):
        // a step would leave every value as it is, so skip it. The differences rule out
        // infinities, which a step would turn into NaN.
        if (settled())
            return static_cast<float>(second.current);
        first.step();
        second.target = static_cast<double>(static_cast<float>(first.current));
        return static_cast<float>(second.step());
    }

    // Puts both stages on v with no ramp.
    void snap(double v) noexcept
    {
        first.snap(v);
        second.snap(v);
    }

    void setTarget(double v) noexcept { first.target = v; }

    void setCoefficient(double c) noexcept { first.coefficient = second.coefficient = c; }

    // True when a step would change nothing: both stages on their targets, the second's target
    // the first's float value.
    bool settled() const noexcept
    {
        return first.target - first.current == 0.0 && second.target - second.current == 0.0
               && second.target == static_cast<double>(static_cast<float>(first.current));
    }

    // Puts both stages on the first stage's target with no ramp.
    void snapToTarget() noexcept { snap(first.target); }
};

// Per-sample coefficient of a one-pole smoother with time constant seconds at sampleRate.
inline double smootherCoefficient(double sampleRate, double seconds) noexcept
{
    return -std::expm1(-1.0 / std::fmax(sampleRate * seconds, 1.0));
}

// (3 - 2x) x^2: weighs audio along a linear 0..1 ramp.
inline float smoothstep(float x) noexcept { return (3.0f - 2.0f * x) * x * x; }

} // namespace orlune::dsp
