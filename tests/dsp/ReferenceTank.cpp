#include "ReferenceTank.h"

#include "orlune/dsp/Calibration.h"
#include "orlune/dsp/Hadamard.h"
#include "orlune/dsp/ReverbTank.h"
#include "orlune/dsp/TankSigns.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orlune::dsp::test
{

using detail::clampf;

void ReferenceTank::prepare(float fs, TankType tankType, KernelBuild build, SincRead sincRead)
{
    type = tankType;
    sampleRate = fs;
    read = sincRead;
    std::copy(baseLengths(type), baseLengths(type) + tankLines, baseLength);
    const float ratio = fs / 44100.0f;
    int lineSamples[tankLines];
    for (int i = 0; i < tankLines; ++i)
        lineSamples[i] = static_cast<int>(baseLength[i] * 2.2f * ratio) + 64;
    lines.allocate(lineSamples, build);
    for (int k = 0; k < 8; ++k)
    {
        allpassLength[k][0] = static_cast<float>(static_cast<int>(detail::allpassLengths[k][0] * ratio));
        allpassLength[k][1] = static_cast<float>(static_cast<int>(detail::allpassLengths[k][1] * ratio));
        allpassA[k].allocate(static_cast<int>(allpassLength[k][0]) + 1);
        allpassB[k].allocate(static_cast<int>(allpassLength[k][1]) + 1);
    }
    preDelayLeft.allocate(static_cast<int>(fs * 0.5f) + 4);
    preDelayRight.allocate(static_cast<int>(fs * 0.5f) + 4);
    filterBank.prepare(fs);
    walkers.seedLines();
    diffusionSmoother.coefficient = smootherCoefficient(fs, 0.06);
    motionSmoother.coefficient = smootherCoefficient(fs, 0.02);
    dcLeft.r = dcRight.r = 1.0f - static_cast<float>(2.0 * 3.14159265358979323846 * 12.0) / fs;
    preDelayCrossfade.coef = -std::expm1(-1.0 / (static_cast<double>(fs) * 0.005));
    std::fill(calibrationKey, calibrationKey + 9, 0.0f);
    setControls(controls);
    clear();
}

void ReferenceTank::setControls(const TankControls& ctl)
{
    const TankControls c = sanitised(ctl);
    // A change of a decay input other than size redesigns every line (a new size does when its
    // crossfade starts).
    const TankControls& was = controls;
    if (c.decay != was.decay || c.bassMult != was.bassMult || c.trebleMult != was.trebleMult || c.lowCut != was.lowCut
        || c.damp != was.damp || c.bassXover != was.bassXover || c.trebleXover != was.trebleXover)
        dirtyMask = 0xFFFFFFFFu;
    // The calibration runs again only when one of its inputs moved.
    const float key[9] = {sampleRate, c.decay, c.size, c.bassMult, c.trebleMult, c.lowCut, c.damp, c.bassXover, c.trebleXover};
    if (!std::equal(key, key + 9, calibrationKey))
    {
        std::copy(key, key + 9, calibrationKey);
        solvedDecay = static_cast<float>(solveMidDecay(c, type, sampleRate));
    }
    controls = c;
    const BandDecays bands = bandDecays(c);
    const Crossovers xo = crossovers(c);
    decays = {std::max(solvedDecay, 0.05f), bands.bassDecay, bands.trebleDecay, xo.bassXover, xo.trebleXover};
    walkers.setRates(sampleRate, clampf(c.motionRate, 0.1f, 8.0f), c.drift);
}

void ReferenceTank::clear()
{
    // The next sample starts from scratch: every line designed, every fade on its controls.
    firstRun = true;
    designCounter = 0;
    dirtyMask = 0xFFFFFFFFu;
    // Silence everywhere; the walks start again from their seeds.
    walkers.restart();
    filterBank.reset();
    dcLeft.clear();
    dcRight.clear();
    lines.clear();
    for (int k = 0; k < 8; ++k)
    {
        allpassA[k].clear();
        allpassB[k].clear();
    }
    preDelayLeft.clear();
    preDelayRight.clear();
}

float ReferenceTank::readSinc(int line, double pos) const
{
    if (read == SincRead::definition)
        return lines.readSincScalar(line, pos);
    float y = 0.0f;
    lines.readSinc(line, &pos, 1, &y);
    return y;
}

void ReferenceTank::design(int line, float scale)
{
    filterBank.filters[line].design(baseLength[line] * scale / sampleRate, decays);
}

StereoSample ReferenceTank::process(float inL, float inR, float inputGain)
{
    const float ratio = sampleRate / 44100.0f;

    // Transitions, from the controls as they are now. A new size waits for freeze, its release
    // and a running size crossfade; a new pre-delay for a running pre-delay crossfade.
    const bool freeze = controls.freeze;
    const bool snap = freeze && (firstRun || freezeAmount <= 0.0f);
    const float wantedSize = clampf(controls.size, 0.0f, 1.0f);
    const float wantedDelay = std::max(controls.preDelay * 0.001f * sampleRate, 1.0f);
    if (firstRun)
    {
        size = {wantedSize, wantedSize, 1.0f};
        preDelay = {wantedDelay, wantedDelay, 1.0f};
        freezeAmount = freeze ? 1.0f : 0.0f;
        diffusionSmoother.snap(controls.diffusion);
        motionSmoother.snap(controls.motion);
    }
    if (!freeze && freezeAmount <= 0.0f && size.at >= 1.0f && std::fabs(wantedSize - size.to) > 0.0001f)
    {
        size = {size.to, wantedSize, 0.0f};
        dirtyMask = 0xFFFFFFFFu;
    }
    const float rampStep = 1.0f / (sampleRate * 0.04f);
    freezeAmount = freeze ? std::min(freezeAmount + rampStep, 1.0f) : std::max(freezeAmount - rampStep, 0.0f);
    const float G = smoothstep(freezeAmount); // the frozen weight
    if (preDelay.at >= 1.0f && std::fabs(wantedDelay - preDelay.to) > 0.5f)
    {
        preDelay = {preDelay.to, wantedDelay, 0.0f};
        preDelayCrossfade.restart();
    }

    // Pre-delay: written, then read (position 1 is this sample).
    preDelayLeft.write(inL * (1.0f - G));
    preDelayRight.write(inR * (1.0f - G));
    StereoSample x{preDelayLeft.readLinear(preDelay.to), preDelayRight.readLinear(preDelay.to)};
    if (preDelay.at < 1.0f)
    {
        x = preDelayCrossfade.mix(preDelayLeft.readLinear(preDelay.from), x.left, preDelayRight.readLinear(preDelay.from),
                                  x.right, preDelay.at);
        preDelay.at = std::min(preDelay.at + 1.0f / (sampleRate * 0.2f), 1.0f);
    }

    // Diffuser: eight lattice allpass pairs, the delayed pair rotated, each read before written.
    diffusionSmoother.target = controls.diffusion;
    const double d = diffusionSmoother.step();
    const auto K = static_cast<float>(d * 0.5 + 0.2);
    const auto rotCos = static_cast<float>(std::cos(d * 0.3)), rotSin = static_cast<float>(std::sin(d * 0.3));
    for (int k = 0; k < 8; ++k)
    {
        const float a = allpassA[k].readLinear(allpassLength[k][0]), b = allpassB[k].readLinear(allpassLength[k][1]);
        const StereoSample y{(b * rotSin + a * rotCos) - K * x.left, (b * rotCos - a * rotSin) - K * x.right};
        allpassA[k].write(y.left * K + x.left);
        allpassB[k].write(y.right * K + x.right);
        x = y;
    }

    // Size crossfade: the weight from before this sample's step.
    const float scaleNew = sizeScale(size.to) * ratio, scaleOld = sizeScale(size.from) * ratio;
    const bool sizeFading = size.at < 1.0f;
    const float sizeWeight = smoothstep(size.at);
    if (sizeFading)
        size.at = std::min(size.at + 1.0f / (sampleRate * 0.05f), 1.0f);

    // Line designs: all at once after a clear, then one dirty line a sample, round robin.
    if (firstRun)
    {
        for (int i = 0; i < tankLines; ++i)
            design(i, scaleNew);
        dirtyMask = 0;
        firstRun = false;
    }
    else if (const uint32_t j = designCounter & 31u; (dirtyMask >> j) & 1u)
    {
        design(static_cast<int>(j), scaleNew);
        dirtyMask &= ~(1u << j);
    }
    ++designCounter;

    // Walks, then each line's read at its wandering length (lines are read before written, so a
    // position is a delay), blended towards the frozen linear read, through its filter, which
    // freezing bypasses; the hall's signs.
    motionSmoother.target = controls.motion;
    walkers.step(motionSmoother.step() * 6.0 * ratio);
    float v[tankLines];
    for (int i = 0; i < tankLines; ++i)
    {
        const double pos = walkers.offset[i] + static_cast<double>(scaleNew * baseLength[i]);
        if (snap)
            frozenPos[i] = static_cast<float>(std::round(pos));
        float y = 0.0f;
        if (G < 1.0f)
        {
            y = readSinc(i, pos);
            if (sizeFading)
                y = readSinc(i, walkers.offset[i] + static_cast<double>(scaleOld * baseLength[i])) * (1.0f - sizeWeight)
                    + y * sizeWeight;
        }
        if (G > 0.0f)
        {
            const float frozen = lines.readLinear(i, frozenPos[i]);
            y = G < 1.0f ? y + (frozen - y) * G : frozen;
        }
        const float f = filterBank.filters[i].process(y);
        v[i] = G > 0.0f ? y + (f - y) * (1.0f - G) : f;
        if (type == TankType::hall)
            v[i] *= hallPreMixSigns[i];
    }

    // The mix; each output sums its signed mixed values in eight partial sums (lane k: values k,
    // k + 8, k + 16, k + 24), which are added up in lane order; the lines take the mixed values
    // plus the diffused input.
    detail::Float8 mixed8[4];
    hadamardMix(v, mixed8);
    float mixed[tankLines];
    std::memcpy(mixed, mixed8, sizeof mixed);
    const float g = (1.0f - G) * hadamardNorm * inputGain;
    float written[tankLines];
    for (int i = 0; i < tankLines; ++i)
        written[i] = mixed[i] + ((i % 2 == 0 ? x.left : x.right) * inputSigns[i]) * g;
    lines.write(written);
    float outL = 0.0f, outR = 0.0f;
    for (int lane = 0; lane < 8; ++lane)
    {
        float partL = 0.0f, partR = 0.0f;
        for (int i = lane; i < tankLines; i += 8)
        {
            partL += mixed[i] * leftSigns[i];
            partR += mixed[i] * rightSigns[i];
        }
        outL += partL;
        outR += partR;
    }
    return {dcLeft.process(outL), dcRight.process(outR)};
}

} // namespace orlune::dsp::test
