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
// thread and never allocates, locks or logs.
class ReverbEngine
{
public:
    // Sizes both tanks for fs and sets the tone shelves, gain references and smoother coefficients.
    // The tanks run the given build (resolved, see KernelBuild.h).
    void prepare(float sampleRate, KernelBuild build = KernelBuild::automatic);

    // Takes a snapshot; with snap the blend, width, routing and input-gain pairs jump to it.
    void setControls(const ControlSnapshot& s, bool snap) noexcept;

    // n samples of the wet path. Outputs may alias the inputs. With mayRest the engine may fall
    // asleep once it has gone quiet (see asleep); an engine already asleep sleeps on, or wakes,
    // whatever mayRest says.
    void process(const float* inL, const float* inR, float* outL, float* outR, int n, bool mayRest = false) noexcept;

    // One sample of the wet path: process() with n = 1.
    StereoSample process(float inL, float inR) noexcept;

    // Silences the engine and returns it to its initial state (stored = defaults).
    void clear() noexcept;

    // Lets an engine being faded out stop freezing while stored keeps its snapshot.
    void releaseFreeze() noexcept;

    // Samples the engine rings after its input stops (pre-delays plus 150 ms, summed in series).
    int tailSamples() const noexcept;

    // Sleep: an engine whose input and output have stayed below hearing for a while, and whose
    // tanks hold nothing above it, stops working. Its output is exact zeros; its tanks only keep
    // their clocks and walkers going (ReverbTank::idle), and every smoother and ramp sits on its
    // target, also after later control changes. The first input sample above wakeFloor wakes it
    // at that sample, from silent tanks, with the pre-delays as set: the input then sounds exactly
    // as it would through an engine that had run on awake, to within what sleeping threw away.
    // Freeze keeps an engine awake. fallAsleep() makes the engine sleep now, whatever it holds.
    void fallAsleep() noexcept;

    // Whether the engine has gone quiet enough to sleep: no freeze, and nothing above restFloor
    // left in the tanks. Reads the whole tank state: call it only at the end of a hold.
    bool mayFallAsleep() const noexcept;

    // An input sample whose magnitude is above this wakes a sleeping engine; an engine sleeps only
    // after its input has stayed at or below it. -140 dBFS lies under the quietest step of 24-bit
    // audio, so every sound a fixed-point source can make still rings, and what is ignored keeps
    // 20 dB of room for the output gain (up to +12 dB) and the tanks' resonances under the
    // -120 dBFS that sleeping may remove.
    static constexpr float wakeFloor = 1.0e-7f;
    // The engine's output (before mix and output gain), and every sample its tanks hold, must be at
    // or below this before it sleeps: -132 dBFS, so what sleeping cuts off stays below -120 dBFS
    // even at the largest output gain, +12 dB.
    static constexpr float restFloor = 2.5e-7f;

    bool asleep = false;
    // While asleep: the hall's walks go as the room's (ReverbTank::walksLike), so only the room's
    // are stepped.
    bool sharedWalks = false;
    // Consecutive samples with the input at or below wakeFloor and the output at or below
    // restFloor. The engine may sleep once this reaches tailSamples(): by then the last input above
    // the floor has come out of the pre-delays and been round the longest line (117 ms at the
    // largest size), so the output has shown what the tanks hold.
    int32_t quietSamples = 0;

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
    ControlSnapshot stored;    // the snapshot this engine was last set to

private:
    // exp of the last input-gain logs: the pairs sit still most of the time, so the exponentials
    // are only taken when a log moves. Pure caches; NaN forces the first computation.
    float lastRoomLog = std::numeric_limits<float>::quiet_NaN(), lastHallLog = std::numeric_limits<float>::quiet_NaN();
    float roomGainLinear = 1.0f, hallGainLinear = 1.0f;

    // Samples the tanks take per call: each tank runs a span before the blend and output stage.
    static constexpr int span = 64;
    void processSpan(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    // While asleep: the tanks' clocks for n samples of silence.
    void idle(int n) noexcept;
    // While asleep: every smoother, ramp and pending design on its target at once.
    void settle() noexcept;
    bool frozen() const noexcept;
};

} // namespace orlune::dsp
