/*
 * Holds each block's controls to their ranges and loads them into both engines. On the first block
 * after a reset it snaps the smoothers and ducker; after that it only sets their targets. It then
 * works through the block in chunks of at most EngineHandover::span samples. A silent chunk with
 * nothing moving goes to engines.rest and is left untouched. Every other chunk runs the engines,
 * then mixes each sample's ducked wet signals over the smoothed dry signal. tailSeconds gives a
 * host tail length from both tanks' decay figures.
 */
#include "orlune/dsp/OutputStage.h"

#include "orlune/dsp/Calibration.h"
#include "orlune/dsp/DecayDesign.h"
#include "orlune/dsp/Limits.h"

#include <algorithm>
#include <cmath>

namespace orlune::dsp
{
namespace
{
// Held to its limit; a non-finite value takes the fallback.
float held(float v, limits::Range limit, float fallback) noexcept
{
    // std::clamp would return a NaN unchanged, since every comparison with it is false, so
    // finiteness is tested first.
    return std::isfinite(v) ? std::clamp(v, limit.lo, limit.hi) : fallback;
}

// The block's controls with the output stage's own fields held to their ranges (the engines hold
// theirs).
ControlSnapshot guarded(const ControlSnapshot& input) noexcept
{
    ControlSnapshot c = input;
    c.mix = held(c.mix, limits::fraction, 0.3f);
    c.outputDb = held(c.outputDb, limits::outputDb, 0.0f);
    c.duck = held(c.duck, limits::fraction, 0.0f);
    c.duckThresholdDb = held(c.duckThresholdDb, limits::duckThresholdDb, -30.0f);
    c.duckReleaseMs = held(c.duckReleaseMs, limits::duckReleaseMs, 300.0f);
    return c;
}
} // namespace

void OutputStage::prepare(float fs, KernelBuild build)
{
    sampleRate = fs;
    engines.prepare(fs, build);
    ducker.prepare(fs);
    const double c15 = smootherCoefficient(fs, 0.015);
    dryMixSmooth.setCoefficient(c15);
    dryGainSmooth.setCoefficient(c15);
    // reset clears started, so the first block after prepare snaps rather than gliding from stale
    // values.
    reset();
}

void OutputStage::reset() noexcept
{
    engines.reset();
    ducker.reset();
    started = false;
}

void OutputStage::process(const ControlSnapshot& input, float* left, float* right, int n) noexcept
{
    // started stays unchanged, so the snap waits for a block with samples.
    if (n < 1)
        return;

    const ControlSnapshot controls = guarded(input);
    // e.g. -6 dB gives 10^-0.3 ≈ 0.501.
    const float outGain = std::pow(10.0f, controls.outputDb / 20.0f);
    engines.load(controls, outGain, !started);
    // Snapping before the targets are set means the first block starts at its own values, with no
    // glide from whatever the smoothers held.
    if (!started)
    {
        dryMixSmooth.snap(controls.mix);
        dryGainSmooth.snap(outGain);
        ducker.snap(controls.duck, controls.duckThresholdDb);
        started = true;
    }
    engines.setWetTargets(controls.mix, outGain);
    dryMixSmooth.setTarget(controls.mix);
    dryGainSmooth.setTarget(outGain);
    ducker.setControls(controls.duck, controls.duckThresholdDb, controls.duckReleaseMs);

    // Each chunk is tested for rest on its own, so silence can skip the mix within a block; the
    // last chunk takes n - base.
    for (int base = 0; base < n; base += EngineHandover::span)
    {
        const int m = std::min(EngineHandover::span, n - base);
        float* const blockL = left + base;
        float* const blockR = right + base;
        if (resting(blockL, blockR, m))
        {
            // The samples are already zero and would stay zero, so only the engines move on.
            engines.rest(blockL, blockR, m);
            continue;
        }
        // The engines run the chunk first; mix then takes their wet output through engines.step
        // with the chunk-relative index.
        engines.run(blockL, blockR, m, sleepEnabled);
        mix(blockL, blockR, m);
    }
}

// Each sample: both engines' wet signals, ducked alike, over the dry signal.
void OutputStage::mix(float* left, float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float inL = left[i];
        const float inR = right[i];
        const EngineHandover::Wet wet = engines.step(i, inL, inR);
        // k comes from the dry input and scales both engines' wet signals alike.
        const float k = ducker.step(inL, inR);
        const float g = dryGainSmooth.step();
        const float dr = dryLaw(dryMixSmooth.step());
        float outL = inL * g * dr + wet.active.left * k * wet.activeGain;
        float outR = inR * g * dr + wet.active.right * k * wet.activeGain;
        // The outgoing term is skipped when no handover runs and its output is zero.
        if (engines.handover || wet.outgoing.left != 0.0f || wet.outgoing.right != 0.0f)
        {
            outL += wet.outgoingGain * (wet.outgoing.left * k);
            outR += wet.outgoingGain * (wet.outgoing.right * k);
        }
        left[i] = outL;
        right[i] = outR;
    }
}

bool OutputStage::resting(const float* left, const float* right, int n) const noexcept
{
    // Cheap state checks come first; the sample scan runs only when nothing could produce output
    // of its own.
    if (!engines.resting() || !ducker.resting() || !dryMixSmooth.settled() || !dryGainSmooth.settled())
        return false;
    int nonZero = 0;
    // Bitwise OR with no early exit; a negative zero equals 0 and counts as silent.
    for (int i = 0; i < n; ++i)
        nonZero |= (left[i] != 0.0f) | (right[i] != 0.0f);
    return nonZero == 0;
}

double OutputStage::tailSeconds(const TankControls& room, const TankControls& hall, bool series, float fs) noexcept
{
    auto figure = [fs](const TankControls& c, TankType type) {
        const TankControls s = sanitised(c);
        const BandDecays bands = bandDecays(s);
        // The longest of the mid, bass and treble decays is the tank's figure.
        return std::max({solveMidDecay(s, type, fs), (double) bands.bassDecay, (double) bands.trebleDecay});
    };
    const double r = figure(room, TankType::room);
    const double h = figure(hall, TankType::hall);
    // e.g. room 1.2 s, hall 3 s: series 4.2 x 2.3 + 0.6 = 10.26 s, parallel 3 x 2.3 + 0.6 = 7.5 s.
    const double t = series ? r + h : std::max(r, h);
    return t * 2.3 + 0.6;
}

} // namespace orlune::dsp
