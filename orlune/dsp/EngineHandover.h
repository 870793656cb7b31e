#pragma once

#include "orlune/dsp/ControlSnapshot.h"
#include "orlune/dsp/EngineSlot.h"
#include "orlune/dsp/MixLaw.h"
#include "orlune/dsp/StereoSample.h"

#include <cstdint>

namespace orlune::dsp
{

// Two engines and the click-free handover between them.
//
// The active engine carries the sound. When a group change (a new changeCount) alters the engine
// settings, the other engine is cleared and takes over the input within 20 ms, while the old one
// keeps its input for 30 ms, fades it out over 20 ms and rings on behind a gate driven by the two
// engines' energies until it falls silent. A later change back to the outgoing engine's settings
// swaps the roles back without clearing anything.
//
// A block is loaded (load, setWetTargets), then taken a span at a time: run() puts the span's input
// through the engines' fades and the engines, and step() hands out each sample's wet signals with
// the gains they are mixed at, moving the gains, energies and gates.
//
// prepare() allocates and runs while processing is stopped; the rest runs on the audio thread and
// never allocates, locks or logs.
class EngineHandover
{
public:
    // The most samples one run() takes.
    static constexpr int span = 64;

    // One sample of both engines' wet signals, each with the gain it is mixed at (wet law x output
    // gain x gate). The outgoing engine's is all zeros when no handover ran for this sample.
    struct Wet
    {
        StereoSample active;
        float activeGain;
        StereoSample outgoing;
        float outgoingGain;
    };

    // Sizes both engines for fs (in the given build) and sets the fade, gate and energy rates.
    void prepare(float sampleRate, KernelBuild build);

    // Clears both engines; engine 0 is active and no handover runs.
    void reset() noexcept;

    // Takes a block's controls: on the first block (first) the active engine snaps to them;
    // afterwards the changeCount and the engine settings decide between a plain update, a swap back
    // to the outgoing engine and a handover to a freshly cleared one.
    void load(const ControlSnapshot& controls, float outGain, bool first) noexcept;

    // The active engine's wet mix and output gain move towards these (at once while it sleeps).
    void setWetTargets(float mix, float outGain) noexcept;

    // Runs up to span samples of input through the fades and the engines; mayRest lets the active
    // engine fall asleep when no handover runs.
    void run(const float* left, const float* right, int n, bool mayRest) noexcept;

    // Sample i of the last run(), whose input was inL and inR.
    Wet step(int i, float inL, float inR) noexcept;

    // n samples of silence through a sleeping active engine, with no handover: zeros out.
    void rest(float* left, float* right, int n) noexcept { slots[active].process(left, right, n); }

    // The active engine sleeps and no handover runs.
    bool asleep() const noexcept { return !handover && slots[active].engine.asleep; }

    // asleep(), and nothing on the wet path moves: gate open, fade and energy at rest, mix and gain
    // on their targets.
    bool resting() const noexcept;

    EngineSlot slots[2];
    int32_t active = 0;
    bool handover = false;       // the other engine is still ringing and being processed
    float fadeStep = 0.001f;     // engine input fade per sample: 20 ms
    float gateCoef = 0.001f;     // gate stages: 15 ms
    double energyCoef = 0.0004;  // energy followers: 50 ms
    double energyFloor = 1e-30;  // lower bound of the gate's denominator
    int32_t holdSamples = 0;     // 30 ms: the outgoing engine keeps its input this long
    int32_t quietCount = 0;      // consecutive quiet samples of the outgoing engine
    int32_t quietLimit = 4800;   // 100 ms: quiet this long (after the tail watch), it is released
    int32_t tailLeft = 0;        // samples before the outgoing engine may be released
    double inputEnergy = 0.0;    // running input energy while a handover runs
    int32_t lastChangeCount = 0;

private:
    void startTailWatch(const EngineSlot& outgoing) noexcept;
    void swapBack(const ControlSnapshot& controls) noexcept;
    void handOver(const ControlSnapshot& controls, float outGain) noexcept;
    StereoSample stepOutgoing(int i, float inL, float inR, const EngineSlot& incoming, float& gain) noexcept;

    // The last run's wet signals: the active engine's and, while a handover runs, the outgoing one's.
    float activeL[span], activeR[span], outgoingL[span], outgoingR[span];
    CachedLaw activeWet{wetLaw}, outgoingWet{wetLaw};
};

} // namespace orlune::dsp
