#pragma once

#include "orlune/dsp/ControlSnapshot.h"
#include "orlune/dsp/ReverbEngine.h"
#include "orlune/dsp/Smoother.h"

#include <cstdint>

namespace orlune::dsp
{

// The effect's output: two engines with a click-free handover between them, the equal-power
// dry/wet mix, the output gain and a ducker on the wet path.
//
// The active engine carries the sound. When a group change (a new changeCount) alters the engine
// settings, the other engine is cleared and takes over the input within 20 ms, while the old one
// keeps its input for 30 ms, fades it out over 20 ms and rings on behind a gate driven by the two
// engines' energies until it falls silent. A later change back to the outgoing engine's settings
// swaps the roles back without clearing anything.
//
// prepare() allocates and runs while processing is stopped; process() and reset() run on the audio
// thread and never allocate, lock or log.
class OutputStage
{
public:
    // Sizes both engines for fs and sets every coefficient; the next block loads from scratch.
    // The engines run the given build (resolved, see KernelBuild.h).
    void prepare(float sampleRate, KernelBuild build = KernelBuild::automatic);

    // Clears both engines and the handover; the next block snaps everything to its controls.
    void reset() noexcept;

    // Processes n samples of left/right in place with this block's controls.
    void process(const ControlSnapshot& controls, float* left, float* right, int n) noexcept;

    // The tail a host should expect, in seconds: decay figures of both tanks (summed in series,
    // the larger in parallel) x 2.3 + 0.6.
    static double tailSeconds(const TankControls& room, const TankControls& hall, bool series, float sampleRate) noexcept;

    // True while the stage rests: the active engine sleeps (ReverbEngine::asleep) and no handover
    // runs. Silent input then gives exact zeros out.
    bool asleep() const noexcept { return !handover && engines[active].asleep; }

    // Lets the active engine sleep through silence while no handover runs. Always on in the
    // plug-in; tests and benchmarks turn it off to compare against an engine that never sleeps.
    bool sleepEnabled = true;

    ReverbEngine engines[2];
    int32_t active = 0;
    bool handover = false;
    float fadeStep = 0.001f;     // engine input fade per sample: 20 ms
    float gateCoef = 0.001f;     // gate stages: 15 ms
    double energyCoef = 0.0004;  // energy followers: 50 ms
    double energyFloor = 1e-30;  // lower bound of the gate's denominator
    int32_t holdSamples = 0;     // 30 ms: the outgoing engine keeps its input this long
    int32_t quietCount = 0;      // consecutive quiet samples of the outgoing engine
    int32_t tailLeft = 0;        // samples before the outgoing engine may be released
    double inputEnergy = 0.0;    // running input energy while a handover runs
    int32_t lastChangeCount = 0;
    SmootherPair dryMixSmooth;   // 15 ms
    SmootherPair dryGainSmooth;  // linear, 15 ms
    SmootherPair duckSmooth;     // 40 ms rising or level, 150 ms falling
    SmootherPair thresholdSmooth; // dB, 15 ms
    float sampleRate = 48000.0f;
    float duckEnv = 0.0f;
    double duckUpCoef = 0.001;
    double duckDownCoef = 0.001;
    bool started = false;

private:
    void loadControls(const ControlSnapshot& controls, float outGain) noexcept;
    bool resting(const float* left, const float* right, int n) const noexcept;
    void startTailWatch(const ReverbEngine& outgoing) noexcept;
};

} // namespace orlune::dsp
