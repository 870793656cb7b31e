#pragma once

#include "orlune/dsp/ControlSnapshot.h"
#include "orlune/dsp/InputGain.h"
#include "orlune/dsp/ReverbTank.h"
#include "orlune/dsp/Smoother.h"
#include "orlune/dsp/ToneShelf.h"

#include <cstdint>
#include <limits>

namespace orlune::dsp
{

// The complete wet path for one set of controls: room and hall tanks in parallel or series
// (smoothed), blended, tone-corrected (+2.5 dB low shelf at 120 Hz, -5.5 dB high shelf at
// 1.6 kHz) and spread by a mid/side width stage. The plug-in owns two and hands over between them.
//
// prepare() allocates and runs while processing is stopped. Everything else runs on the audio
// thread and never allocates, locks or logs. The fade, gate and energy fields belong to the output
// stage that drives the handover; the engine only resets them in clear().
class ReverbEngine
{
public:
    // Sizes both tanks for fs and sets the tone shelves, gain references and smoother coefficients.
    // The tanks run the given build (resolved, see KernelBuild.h).
    void prepare(float sampleRate, KernelBuild build = KernelBuild::automatic);

    // Takes a snapshot; with snap the blend, width, routing and input-gain pairs jump to it.
    void setControls(const ControlSnapshot& s, bool snap) noexcept;

    // Puts the wet mix and output gain pairs on the given values without a ramp.
    void setMixAndGain(float mix, float gain) noexcept;

    // n samples of the wet path. Outputs may alias the inputs.
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    // One sample of the wet path: process() with n = 1.
    StereoSample process(float inL, float inR) noexcept;

    // Silences the engine and returns it to its initial state (stored = defaults).
    void clear() noexcept;

    // Lets an engine being faded out stop freezing while stored keeps its snapshot.
    void releaseFreeze() noexcept;

    // Samples the engine rings after its input stops (pre-delays plus 150 ms, summed in series).
    int tailSamples() const noexcept;

    ToneShelf tone[4]; // left low, left high, right low, right high
    ReverbTank roomTank;
    ReverbTank hallTank;
    InputGainCache roomGainCache;
    InputGainCache hallGainCache;
    SmootherPair roomGainLog; // natural log of the room input gain, 10 ms
    SmootherPair hallGainLog;
    SmootherPair blendSmooth;  // 15 ms
    SmootherPair widthSmooth;  // 15 ms
    SmootherPair seriesSmooth; // 0 parallel .. 1 series, 60 ms
    SmootherPair mixSmooth;    // the engine's wet mix, 15 ms (stepped by the output stage)
    SmootherPair gainSmooth;   // the engine's output gain, linear, 15 ms (stepped by the output stage)
    float outputGain = 1.0f;   // last value of gainSmooth
    float fadePos = 1.0f;      // input fade position 0..1
    float fadeTarget = 1.0f;
    double wetEnergy = 0.0;    // running energy of the wet output
    float gateGain = 1.0f;     // output gate, second stage
    float gateGain1 = 1.0f;    // output gate, first stage
    int32_t holdLeft = 0;      // samples before the fade may move
    ControlSnapshot stored;    // the snapshot this engine was last set to

private:
    // exp of the last input-gain logs: the pairs sit still most of the time, so the exponentials
    // are only taken when a log moves. Pure caches; NaN forces the first computation.
    float lastRoomLog = std::numeric_limits<float>::quiet_NaN(), lastHallLog = std::numeric_limits<float>::quiet_NaN();
    float roomGainLinear = 1.0f, hallGainLinear = 1.0f;

    // Samples the tanks take per call: each tank runs a span before the blend and output stage.
    static constexpr int span = 64;
    void processSpan(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
};

} // namespace orlune::dsp
