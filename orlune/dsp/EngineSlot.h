#pragma once

#include "orlune/dsp/ReverbEngine.h"
#include "orlune/dsp/Smoother.h"

#include <algorithm>
#include <cstdint>

namespace orlune::dsp
{

// One of the output stage's two engines, with what the handover keeps of it: the fade on the
// engine's input, the wet mix and output gain it is heard at, the running energy of its wet output
// and the two-stage gate on that output.
//
// prepare() allocates; everything else runs on the audio thread and never allocates.
struct EngineSlot
{
    // Sizes the engine for fs (in the given build) and sets the mix and gain pairs to 15 ms.
    void prepare(float sampleRate, KernelBuild build);

    // Clears the engine; the input is fully open, the gate open, the energy 0, mix and gain 0.
    void clear() noexcept;

    // Puts the wet mix and output gain on the given values without a ramp.
    void setMixAndGain(float mix, float gain) noexcept;

    // Runs the engine over n samples of its faded input, in place (see ReverbEngine::process). An
    // engine that falls asleep here starts again from no energy.
    void process(float* left, float* right, int n, bool mayRest = false) noexcept;

    ReverbEngine engine;
    SmootherPair mixSmooth;  // the wet mix, 15 ms
    SmootherPair gainSmooth; // the output gain, linear, 15 ms
    float outputGain = 1.0f; // last value of gainSmooth
    float fadePos = 1.0f;    // input fade position 0..1
    float fadeTarget = 1.0f;
    int32_t holdLeft = 0;    // samples before the fade may move
    double wetEnergy = 0.0;  // running energy of the wet output (after mix and gain)
    float gateGain = 1.0f;   // output gate, second stage
    float gateGain1 = 1.0f;  // output gate, first stage
};

// Moves an input fade one sample: held while holdLeft runs, then towards fadeTarget by step
// without passing it.
inline void stepFade(float& fadePos, float fadeTarget, int32_t& holdLeft, float step) noexcept
{
    if (holdLeft < 1)
    {
        if (fadePos < fadeTarget)
            fadePos = std::min(fadePos + step, fadeTarget);
        else if (fadePos > fadeTarget)
            fadePos = std::max(fadePos - step, fadeTarget);
    }
    else
    {
        holdLeft -= 1;
    }
}

} // namespace orlune::dsp
