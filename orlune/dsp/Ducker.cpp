/*
 * Sets up and runs the ducker. prepare fixes the smoother coefficients for the sample rate,
 * setControls sets targets and envelope coefficients once per block, and step produces each
 * sample's wet gain.
 */
#include "orlune/dsp/Ducker.h"

#include <algorithm>
#include <cmath>

namespace orlune::dsp
{

void Ducker::prepare(float fs) noexcept
{
    sampleRate = fs;
    thresholdSmooth.setCoefficient(smootherCoefficient(fs, 0.015));
    duckSmooth.setCoefficient(smootherCoefficient(fs, 0.015));
    duckUpCoef = smootherCoefficient(fs, 0.04);
    duckDownCoef = smootherCoefficient(fs, 0.15);
}

void Ducker::snap(float duck, float threshold) noexcept
{
    duckSmooth.snap(duck);
    thresholdSmooth.snap(threshold);
}

void Ducker::setControls(float duck, float threshold, float releaseMs) noexcept
{
    duckTarget = duck;
    duckSmooth.setTarget(duck);
    thresholdSmooth.setTarget(threshold);
    // Uses the rate stored by prepare, so prepare must run first. The release time is held to at
    // least 1 ms.
    attack = std::exp(-1.0f / (sampleRate * 0.002f));
    release = std::exp(-1.0f / (std::max(releaseMs, 1.0f) * 0.001f * sampleRate));
}

float Ducker::step(float inL, float inR) noexcept
{
    const float x = std::max(std::fabs(inL), std::fabs(inR));
    const float c = duckEnv < x ? attack : release;
    duckEnv = (1.0f - c) * x + duckEnv * c;

    // While the smoothed duck is above its target it falls with the 150 ms coefficient, otherwise
    // it rises with the 40 ms one.
    duckSmooth.setCoefficient(static_cast<float>(duckSmooth.second.current) > duckTarget ? duckDownCoef : duckUpCoef);
    const float d = duckSmooth.step();
    const float thr = thresholdSmooth.step();
    // The power runs only when the smoothed threshold has moved.
    if (thr != thresholdDb)
    {
        thresholdDb = thr;
        thresholdLinear = std::pow(10.0f, thr / 20.0f);
    }
    // At or below the threshold the gain is 1: the logarithm and the power run only while the
    // envelope is above it.
    if (d > 0.0f && duckEnv > thresholdLinear)
    {
        // Example: an envelope of 0.1 (-20 dB) against a -30 dB threshold with duck 0.5 gives over
        // = 10 and a gain of 10^(-5/20) ≈ 0.56.
        const float over = std::clamp(20.0f * std::log10(std::max(duckEnv, 1e-6f)) - thr, 0.0f, 24.0f);
        return std::pow(10.0f, -(d * over) / 20.0f);
    }
    return 1.0f;
}

} // namespace orlune::dsp
