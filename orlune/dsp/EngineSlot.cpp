/*
 * Sets up, resets and runs one engine's slot: prepare sizes the engine and sets both smoothers to
 * 15 ms, clear returns fade, gate, energy and smoothers to idle, setMixAndGain snaps mix and gain,
 * and process runs the engine in place.
 */
#include "orlune/dsp/EngineSlot.h"

namespace orlune::dsp
{

void EngineSlot::prepare(float fs, KernelBuild build)
{
    engine.prepare(fs, build);
    const double c15 = smootherCoefficient(fs, 0.015);
    mixSmooth.setCoefficient(c15);
    gainSmooth.setCoefficient(c15);
}

void EngineSlot::clear() noexcept
{
    engine.clear();
    mixSmooth.snap(0.0);
    gainSmooth.snap(0.0);
    outputGain = 1.0f;
    // Position and target both at 1 leave the input fully open, and stepFade then never moves it.
    fadePos = fadeTarget = 1.0f;
    holdLeft = 0;
    wetEnergy = 0.0;
    gateGain = gateGain1 = 1.0f;
}

void EngineSlot::setMixAndGain(float mix, float gain) noexcept
{
    mixSmooth.snap(mix);
    gainSmooth.snap(gain);
    outputGain = gain;
}

void EngineSlot::process(float* left, float* right, int n, bool mayRest) noexcept
{
    const bool wasAsleep = engine.asleep;
    engine.process(left, right, left, right, n, mayRest);
    // A fresh zero lets resting(), which tests wetEnergy == 0.0 exactly, see the slot at rest.
    if (engine.asleep && !wasAsleep)
        wetEnergy = 0.0;
}

} // namespace orlune::dsp
