#pragma once

#include "orlune/dsp/AllpassPair.h"
#include "orlune/dsp/ControlSnapshot.h"
#include "orlune/dsp/CorrelatedCrossfade.h"
#include "orlune/dsp/DcBlocker.h"
#include "orlune/dsp/DecayDesign.h"
#include "orlune/dsp/DelayLine.h"
#include "orlune/dsp/DiffuserRings.h"
#include "orlune/dsp/KernelBuild.h"
#include "orlune/dsp/LineBank.h"
#include "orlune/dsp/LineFilter.h"
#include "orlune/dsp/LineWalkers.h"
#include "orlune/dsp/Smoother.h"
#include "orlune/dsp/StereoSample.h"
#include "orlune/dsp/TankType.h"

#include <cstddef>
#include <cstdint>

namespace orlune::dsp
{

// A 32-line feedback delay network: pre-delay, eight-stage rotating allpass diffuser, lines read
// with 48-tap sinc interpolation at size-scaled, slowly wandering lengths, per-line decay
// filters, a Hadamard mix and two DC-blocked outputs. Size changes cross-fade over 50 ms, pre-delay
// changes over 200 ms (equal power), freeze over 40 ms to lossless integer-length recirculation.
//
// prepare() allocates and runs off the audio thread; setControls(), process() and clear() are
// audio-thread calls that never allocate, lock or log.
class ReverbTank
{
public:
    ReverbTank() = default;
    // Not copyable, as its line bank is not.
    ReverbTank(const ReverbTank&) = delete;
    ReverbTank& operator=(const ReverbTank&) = delete;

    // Sizes every line for the largest size at fs, sets the rate constants, designs and clears.
    // The per-sample loop runs in the given build from now on (resolved, see KernelBuild.h).
    void prepare(float sampleRate, TankType type, KernelBuild build = KernelBuild::automatic);

    // Takes the block's controls (sanitised), recalibrating only when a decay input changed.
    void setControls(const TankControls& ctl) noexcept;

    // n samples: outL[j], outR[j] from inL[j], inR[j] with inputGain[j], the engine's linear input
    // normalisation. Outputs may alias the inputs.
    void process(const float* inL, const float* inR, const float* inputGain, float* outL, float* outR, int n) noexcept;

    // One stereo sample: process() with n = 1.
    StereoSample process(float inL, float inR, float inputGain) noexcept;

    // Silences the tank; the next process starts from scratch (walkers from their seeds).
    void clear() noexcept;

    // Resting: a tank whose contents are below hearing can stop working and be brought back
    // later exactly as if it had run on in silence. silence() clears what it holds (lines,
    // diffuser, pre-delays, filter and DC states) but keeps its clocks: the walkers, the round
    // robin of line designs and the filters' update phases. settle() puts every transition on its
    // end at once (size, pre-delay and freeze ramps, the diffusion and motion smoothers, pending
    // line designs), as a resting tank does whenever its controls change. idle(n) then stands for
    // n samples of silence: it moves the clocks on, the walkers step by step, and does nothing
    // else; a later process() carries on exactly where n calls on zeros would have left it.
    // idle() needs a silenced, settled, unfrozen tank.
    void silence() noexcept;
    void settle() noexcept;
    void idle(int n) noexcept;

    // Whether this resting tank's walks go exactly as other's: the same walker states, values,
    // offsets and coefficients and the same modulation depth. The engine's two tanks do, as their
    // walkers share seeds and their modulation controls are shared.
    bool walksLike(const ReverbTank& other) const noexcept;
    // idle(n) for a tank that walksLike(leader) before leader's own idle(n): takes the walks from
    // leader instead of stepping them again.
    void idleLike(const ReverbTank& leader, int n) noexcept;

    // The largest magnitude anywhere in the tank's audio state (infinite for a NaN).
    float peak() const noexcept;

    // Freeze is on, or its ramp has not yet run out.
    bool frozenOrThawing() const noexcept { return settings.freeze || freezeAmount > 0.0f; }

    // Samples the pre-delayed input still needs to come through, plus 150 ms.
    int tailSamples() const noexcept;

    // The decay set the line filters are designed from (calibrated middle decay).
    DecaySet decaySet() const noexcept { return {midDecay, bassDecay, trebleDecay, bassXover, trebleXover}; }

    // The build process() runs, chosen at prepare.
    KernelBuild build() const noexcept { return lines.build(); }

    // The controls last set, sanitised.
    const TankControls& controls() const noexcept { return settings; }

    // A copy of the transition state and the buffer sizes, for tests.
    struct Inspection
    {
        float freezeAmount;                           // 0 running .. 1 frozen
        float sizeOld, sizeNew, sizeFade;             // sizes 0..1 of the size crossfade; fade 1 = settled
        float preDelayOld, preDelayNew, preDelayFade; // read positions (samples) of the pre-delay crossfade
        size_t lineLength[tankLines];                 // samples each feedback line holds
        size_t preDelayLength;                        // samples each pre-delay line holds
    };
    Inspection inspect() const noexcept;

    // The body of process(), inlined into its per-target builds in ReverbTank.cpp only (avx: one of
    // the AVX builds).
    template <bool avx>
    ORLUNE_ALWAYS_INLINE void processInline(const float* inL, const float* inR, const float* inputGain, float* outL, float* outR, int n) noexcept;
    // The body of idle(), built alongside processInline so the walkers step bit for bit alike.
    template <bool avx>
    ORLUNE_ALWAYS_INLINE void idleInline(int n) noexcept;

private:
    // State, written only through the calls above.
    float sampleRate = 44100.0f;
    float midDecay = 2.5f;
    float bassDecay = 2.5f, trebleDecay = 2.5f;
    float motionRate = 1.0f;
    float bassXover = 400.0f, trebleXover = 3500.0f;
    float calibrationKey[9] = {}; // fs, decay, size, bassMult, trebleMult, lowCut, damp, bassXover, trebleXover
    float walkerKey[3] = {};      // fs, motionRate, drift the walkers' coefficients were set from
    float solvedDecay = 2.5f;
    TankControls settings; // the controls last set, sanitised
    LineBank lines;
    AllpassPair diffuser[8];
    DiffuserRings diffuserRings;
    LineFilterBank lineFilters;
    DcBlocker dcLeft, dcRight;
    DelayLine preDelayLeft, preDelayRight;
    Smoother diffusionSmoother;
    Smoother motionSmoother;
    float frozenPos[tankLines] = {};
    float freezeAmount = 0.0f; // 0 running .. 1 frozen
    float freezeStep = 0.0005f;
    float preDelayOld = 1.0f, preDelayNew = 1.0f; // read positions, samples
    float preDelayFade = 1.0f;                    // 1 = settled
    float preDelayStep = 0.001f;
    CorrelatedCrossfade preDelayCrossfade;
    float sizeOld = 0.5f, sizeNew = 0.5f;
    float sizeFade = 1.0f; // 1 = settled
    float sizeStep = 0.001f;
    uint32_t designCounter = 0;
    uint32_t dirtyMask = 0xFFFFFFFFu;
    bool firstRun = true;
    LineWalkers walkers;
    float baseLength[tankLines] = {};
    TankType type = TankType::room;

    void decayUpdate() noexcept;

    // What the freeze ramp gives this sample: snap the frozen positions, the frozen weight G
    // (smoothstep of freezeAmount) and the input weight 1 - G.
    struct Transitions
    {
        bool snap;
        float frozenWeight;
        float inputWeight;
    };
    // Length factors (times fs / 44100) of the new and old sizes, and the crossfade's weight.
    struct SizeFade
    {
        float scaleNew;
        float scaleOld;
        bool fading;
        float weight;
    };

    // Samples are taken in chunks, in short passes over the whole chunk: first what does not hear
    // the lines (the control state and pre-delay, then the diffuser, then the walkers); then every
    // line's sinc reads, line by line (consecutive reads of a line share most of their window);
    // then the blends, the filters, the mix and the DC blockers; last the chunk's writes, eight
    // samples of eight lines at a time. Each value comes out as the per-sample order gives it, as
    // long as no read of the chunk reaches a sample the chunk writes: chunkLength() sees to that.
    // (tests/dsp/ReferenceTank.cpp writes that order out one sample at a time.)
    static constexpr int chunkMax = 64;
    // What a chunk's first pass leaves for the others, per sample s of the chunk.
    struct Chunk
    {
        alignas(64) double pos[chunkMax][tankLines];    // read positions, sample by sample
        alignas(64) double posOld[chunkMax][tankLines]; // the old size's, while fading
        alignas(64) double length[tankLines];           // the lines' lengths at the new size
        alignas(64) float read[tankLines][chunkMax];    // their sinc reads
        alignas(64) float readOld[tankLines][chunkMax];
        alignas(64) float lineIn[chunkMax][tankLines];    // line outputs into the filters
        alignas(64) float lineInOld[chunkMax][tankLines]; // the old size's reads, while fading
        alignas(64) float written[chunkMax][tankLines];   // filtered, then what the lines take
        alignas(64) float partsL[chunkMax][8];            // the outputs' partial sums (mixStage)
        alignas(64) float partsR[chunkMax][8];
        StereoSample x[chunkMax];       // diffused input
        Transitions transitions[chunkMax];
        SizeFade size[chunkMax];
        int8_t design[chunkMax];        // line to redesign, designAll or designNone
    };
    static constexpr int8_t designNone = -1;
    static constexpr int8_t designAll = tankLines;

    int chunkLength(int wanted) const noexcept;
    void planSample(int s, float inL, float inR) noexcept;
    template <bool avx>
    void readChunk(int count) noexcept;
    void finishChunk(int count, const float* inputGain, float* outL, float* outR) noexcept;

    // The stages, in signal order.
    Transitions transitionStage() noexcept;
    StereoSample preDelayStage(float inL, float inR) noexcept;
    StereoSample diffuserStage(StereoSample x) noexcept;
    SizeFade sizeFadeStage() noexcept;
    int8_t designChoice() noexcept;
    void designStage(int8_t choice, float scaleNew) noexcept;
    void walkerStage(int s) noexcept;
    double modulationDepth() noexcept;
    void readStage(int s, float* v) const noexcept;
    void bypassAndSignStage(const float* v, float G, float* f) noexcept;
    void mixStage(const float* f, StereoSample x, float g, float* written, float* partsL, float* partsR) noexcept;
    StereoSample dcStage(StereoSample s) noexcept;

    using ProcessFn = void (*)(ReverbTank&, const float*, const float*, const float*, float*, float*, int) noexcept;
    ProcessFn processFn = nullptr; // processInline in the build chosen at prepare
    using IdleFn = void (*)(ReverbTank&, int) noexcept;
    IdleFn idleFn = nullptr; // idleInline in the same build
    Chunk chunk{}; // zeroed once, so lanes past a short chunk only ever carry zeros or earlier samples

    // The diffuser's rotation for the last smoothed diffusion value (recomputed when it moves).
    double lastDiffusion = -1.0;
    float diffuserK = 0.2f, diffuserCos = 1.0f, diffuserSin = 0.0f;
};

namespace detail
{
// The diffuser's allpass lengths at 44,100 Hz, (a, b) per stage.
extern const int allpassLengths[8][2];
} // namespace detail

} // namespace orlune::dsp
