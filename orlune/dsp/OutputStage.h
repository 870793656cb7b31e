#pragma once

#include "orlune/dsp/ControlSnapshot.h"
#include "orlune/dsp/Ducker.h"
#include "orlune/dsp/EngineHandover.h"
#include "orlune/dsp/Smoother.h"

namespace orlune::dsp
{

// The effect's output, sample by sample: the controls held to their limits, the two engines and
// the handover between them (EngineHandover), the ducker on their wet signals (Ducker), then the
// equal-power dry/wet mix and the output gain.
//
// prepare() allocates and runs while processing is stopped; process() and reset() run on the audio
// thread and never allocate, lock or log.
class OutputStage
{
public:
    // Sizes both engines for fs and sets every coefficient; the next block loads from scratch.
    // The engines run the given build (resolved, see KernelBuild.h).
    void prepare(float sampleRate, KernelBuild build = KernelBuild::automatic);

    // Clears both engines, the handover and the ducker; the next block snaps everything to its
    // controls.
    void reset() noexcept;

    // Processes n samples of left/right in place with this block's controls.
    void process(const ControlSnapshot& controls, float* left, float* right, int n) noexcept;

    // The tail a host should expect, in seconds: decay figures of both tanks (summed in series,
    // the larger in parallel) x 2.3 + 0.6.
    static double tailSeconds(const TankControls& room, const TankControls& hall, bool series, float sampleRate) noexcept;

    // True while the stage rests: the active engine sleeps (ReverbEngine::asleep) and no handover
    // runs. Silent input then gives exact zeros out.
    bool asleep() const noexcept { return engines.asleep(); }

    // Lets the active engine sleep through silence while no handover runs. Always on in the
    // plug-in; tests and benchmarks turn it off to compare against an engine that never sleeps.
    bool sleepEnabled = true;

    EngineHandover engines;
    Ducker ducker;
    SmootherPair dryMixSmooth;  // 15 ms
    SmootherPair dryGainSmooth; // linear, 15 ms
    float sampleRate = 48000.0f;
    bool started = false;       // the first block since the last reset has run

private:
    // Silent input, and nothing on the wet or dry path moving: every output sample would be 0.
    bool resting(const float* left, const float* right, int n) const noexcept;
    void mix(float* left, float* right, int n) noexcept;

    CachedLaw dryLaw{orlune::dsp::dryLaw};
};

} // namespace orlune::dsp
