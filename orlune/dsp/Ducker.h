#pragma once

#include "orlune/dsp/Smoother.h"

#include <limits>

namespace orlune::dsp
{

// The ducker: the wet signal is lowered while the input is above a threshold.
//
//   env  = (1 - c) x max(|L|, |R|) + c x env        c = attack (2 ms) while the input rises above
//                                                    env, else release (the duck release time)
//   over = clamp(20 log10(max(env, 1e-6)) - threshold, 0, 24)     dB above the threshold
//   gain = 10^(-(duck x over) / 20)
//
// duck (0..1) follows its control through a pair taking 40 ms per stage as it rises and 150 ms as
// it falls; the threshold (dB) through a 15 ms pair. With duck at 0, or the envelope at or below
// the threshold, the gain is exactly 1. The dry signal is never ducked.
//
// Runs on the audio thread; nothing here allocates.
class Ducker
{
public:
    // Sets the smoothers' coefficients for fs.
    void prepare(float sampleRate) noexcept;

    // The envelope back to 0; the pairs are left for the next snap or targets.
    void reset() noexcept { duckEnv = 0.0f; }

    // Puts duck and threshold on their values without a ramp.
    void snap(float duck, float thresholdDb) noexcept;

    // This block's controls: the pairs' targets and the envelope's coefficients.
    void setControls(float duck, float thresholdDb, float releaseMs) noexcept;

    // One input sample: moves the envelope and the pairs, and returns the gain for the wet signal.
    float step(float inL, float inR) noexcept;

    // Nothing moves: the envelope at 0 and both pairs on their targets. Silent input then leaves
    // every value as it is and gives a gain of 1.
    bool resting() const noexcept { return duckEnv == 0.0f && duckSmooth.settled() && thresholdSmooth.settled(); }

    float duckEnv = 0.0f;         // envelope of the input
    SmootherPair duckSmooth;      // duck amount; its coefficient is chosen per sample
    SmootherPair thresholdSmooth; // threshold in dB, 15 ms
    double duckUpCoef = 0.001;    // 40 ms
    double duckDownCoef = 0.001;  // 150 ms

private:
    float sampleRate = 48000.0f;
    float attack = 0.0f;
    float release = 0.0f;
    float duckTarget = 0.0f;
    // The threshold as a linear level, for the last smoothed threshold in dB.
    float thresholdDb = std::numeric_limits<float>::quiet_NaN();
    float thresholdLinear = 0.0f;
};

} // namespace orlune::dsp
