#include "orlune/dsp/ReverbTank.h"

#include "orlune/dsp/Calibration.h"
#include "orlune/dsp/Hadamard.h"
#include "orlune/dsp/Peak.h"
#include "orlune/dsp/TankSigns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>


namespace orlune::dsp
{

namespace detail
{
const int allpassLengths[8][2] = {{13, 17}, {23, 29}, {41, 47}, {67, 79}, {107, 127}, {173, 191}, {281, 311}, {419, 457}};
} // namespace detail

namespace
{
constexpr double pi = 3.14159265358979323846;

// Modulation depth at motion 1: samples at 44.1 kHz, scaled with the rate.
constexpr double motionDepth = 6.0;
// The diffuser at diffusion d: rotation d x 0.3 radians, allpass coefficient 0.2 + 0.5 d.
constexpr double diffusionAngle = 0.3;
constexpr double diffusionGainSpan = 0.5;
constexpr double diffusionGainBase = 0.2;
// The output DC blockers' pole.
constexpr double dcPoleHz = 12.0;

using detail::clampf;

void processBaseline(ReverbTank& tank, const float* inL, const float* inR, const float* gain, float* outL, float* outR, int n) noexcept
{
    tank.processInline<false>(inL, inR, gain, outL, outR, n);
}

void idleBaseline(ReverbTank& tank, int n) noexcept { tank.idleInline<false>(n); }
ORLUNE_TARGET_AVX2 void idleAvx2(ReverbTank& tank, int n) noexcept { tank.idleInline<true>(n); }
ORLUNE_TARGET_AVX512 void idleAvx512(ReverbTank& tank, int n) noexcept { tank.idleInline<true>(n); }

ORLUNE_TARGET_AVX2 void processAvx2(ReverbTank& tank, const float* inL, const float* inR, const float* gain, float* outL, float* outR,
                                    int n) noexcept
{
    tank.processInline<true>(inL, inR, gain, outL, outR, n);
}

ORLUNE_TARGET_AVX512 void processAvx512(ReverbTank& tank, const float* inL, const float* inR, const float* gain, float* outL,
                                        float* outR, int n) noexcept
{
    tank.processInline<true>(inL, inR, gain, outL, outR, n);
}
} // namespace

void ReverbTank::prepare(float fs, TankType tankType, KernelBuild build)
{
    type = tankType;
    const float* lengths = baseLengths(type);
    std::copy(lengths, lengths + tankLines, baseLength);
    sampleRate = fs;
    const float ratio = fs / 44100.0f;

    int lineSamples[tankLines];
    for (int i = 0; i < tankLines; ++i)
        lineSamples[i] = static_cast<int>(baseLength[i] * 2.2f * ratio) + 64;
    walkers.seedLines();
    dcLeft.r = dcRight.r = 1.0f - static_cast<float>(2.0 * pi * dcPoleHz) / fs;

    int longest = 0;
    for (int k = 0; k < 8; ++k)
    {
        AllpassPair& stage = diffuser[k];
        stage.lengthA = static_cast<float>(static_cast<int>(detail::allpassLengths[k][0] * ratio));
        stage.lengthB = static_cast<float>(static_cast<int>(detail::allpassLengths[k][1] * ratio));
        // The rings leave room for length + 1, so readLinear's upper clamp never applies; its
        // lower clamp (position 1) is applied here once.
        stage.delayA = static_cast<uint32_t>(std::max(stage.lengthA, 1.0f));
        stage.delayB = static_cast<uint32_t>(std::max(stage.lengthB, 1.0f));
        longest = std::max({longest, static_cast<int>(stage.delayA), static_cast<int>(stage.delayB)});
    }
    diffuserRings.allocate(longest);
    lines.allocate(lineSamples, build);
    switch (lines.build())
    {
    case KernelBuild::avx512:
        processFn = processAvx512;
        idleFn = idleAvx512;
        break;
    case KernelBuild::avx2:
        processFn = processAvx2;
        idleFn = idleAvx2;
        break;
    default:
        processFn = processBaseline;
        idleFn = idleBaseline;
        break;
    }
    preDelayLeft.allocate(static_cast<int>(fs * 0.5f) + 4);
    preDelayRight.allocate(static_cast<int>(fs * 0.5f) + 4);

    motionSmoother.coefficient = smootherCoefficient(fs, 0.02);
    diffusionSmoother.coefficient = smootherCoefficient(fs, 0.06);
    lineFilters.prepare(fs);

    freezeStep = 1.0f / (fs * 0.04f);
    sizeStep = 1.0f / (fs * 0.05f);
    preDelayStep = 1.0f / (fs * 0.2f);
    preDelayCrossfade.coef = -std::expm1(-1.0 / (static_cast<double>(fs) * 0.005));

    std::fill(calibrationKey, calibrationKey + 9, 0.0f);
    std::fill(walkerKey, walkerKey + 3, 0.0f);
    decayUpdate();
    clear();
}

void ReverbTank::setControls(const TankControls& ctl) noexcept
{
    const TankControls c = sanitised(ctl);
    if (c.decay != settings.decay || c.bassMult != settings.bassMult || c.trebleMult != settings.trebleMult
        || c.lowCut != settings.lowCut || c.damp != settings.damp || c.bassXover != settings.bassXover
        || c.trebleXover != settings.trebleXover)
        dirtyMask = 0xFFFFFFFFu;
    settings = c;
    decayUpdate();
}

void ReverbTank::decayUpdate() noexcept
{
    const float key[9] = {sampleRate,        settings.decay,  settings.size,      settings.bassMult, settings.trebleMult,
                          settings.lowCut,   settings.damp,   settings.bassXover, settings.trebleXover};
    if (!std::equal(key, key + 9, calibrationKey))
    {
        std::copy(key, key + 9, calibrationKey);
        solvedDecay = static_cast<float>(solveMidDecay(settings, type, sampleRate));
    }
    midDecay = std::max(solvedDecay, 0.05f);
    const BandDecays bands = bandDecays(settings);
    bassDecay = bands.bassDecay;
    trebleDecay = bands.trebleDecay;
    const Crossovers xo = crossovers(settings);
    bassXover = xo.bassXover;
    trebleXover = xo.trebleXover;
    motionRate = clampf(settings.motionRate, 0.1f, 8.0f);

    // The walkers' coefficients change only with these three; the transcendentals below are
    // worth skipping on the many blocks where none moved.
    const float walkerInputs[3] = {sampleRate, motionRate, settings.drift};
    if (std::equal(walkerInputs, walkerInputs + 3, walkerKey))
        return;
    std::copy(walkerInputs, walkerInputs + 3, walkerKey);
    walkers.setRates(sampleRate, motionRate, settings.drift);
}

void ReverbTank::clear() noexcept
{
    lines.clear();
    diffuserRings.clear();
    preDelayLeft.clear();
    preDelayRight.clear();
    lineFilters.reset();
    walkers.restart();
    dcLeft.clear();
    dcRight.clear();
    designCounter = 0;
    dirtyMask = 0xFFFFFFFFu;
    firstRun = true;
}

void ReverbTank::silence() noexcept
{
    lines.clear();
    diffuserRings.clear();
    preDelayLeft.clear();
    preDelayRight.clear();
    lineFilters.silence();
    dcLeft.clear();
    dcRight.clear();
}

void ReverbTank::settle() noexcept
{
    const float pd = std::max(settings.preDelay * 0.001f * sampleRate, 1.0f);
    const float sz = clampf(settings.size, 0.0f, 1.0f);
    bool redesign = firstRun || dirtyMask != 0 || !lineFilters.settled();
    if (firstRun)
    {
        sizeNew = sz;
        preDelayNew = pd;
    }
    else
    {
        // Where the running ramps end, then the change process() would start next, if any
        // (the same thresholds).
        if (std::fabs(sz - sizeNew) > 0.0001f)
        {
            sizeNew = sz;
            redesign = true;
        }
        redesign = redesign || sizeFade < 1.0f;
        if (std::fabs(pd - preDelayNew) > 0.5f)
            preDelayNew = pd;
    }
    sizeOld = sizeNew;
    sizeFade = 1.0f;
    preDelayOld = preDelayNew;
    preDelayFade = 1.0f;
    diffusionSmoother.snap(settings.diffusion);
    motionSmoother.snap(settings.motion);
    freezeAmount = 0.0f;
    if (redesign)
    {
        const float scaleNew = sizeScale(sizeNew) * (sampleRate / 44100.0f);
        const DecaySet set = decaySet();
        for (int i = 0; i < tankLines; ++i)
            lineFilters.designAtOnce(i, baseLength[i] * scaleNew / sampleRate, set);
    }
    dirtyMask = 0;
    firstRun = false;
}

void ReverbTank::idle(int n) noexcept
{
    if (n > 0)
        idleFn(*this, n);
}

template <bool avx>
ORLUNE_ALWAYS_INLINE void ReverbTank::idleInline(int n) noexcept
{
    // The motion smoother is settled, so every sample gets the depth the first one gets.
    const double depth = modulationDepth();
    for (int s = 0; s < n; ++s)
        walkers.step(depth); // as a running tank steps them, so a rested tank's lines wander alike
    designCounter += static_cast<uint32_t>(n);
    lineFilters.idle(static_cast<uint32_t>(n));
}

bool ReverbTank::walksLike(const ReverbTank& other) const noexcept
{
    const LineWalkers& a = walkers;
    const LineWalkers& b = other.walkers;
    return std::memcmp(a.state, b.state, sizeof a.state) == 0 && std::memcmp(a.value, b.value, sizeof a.value) == 0
           && std::memcmp(a.alpha, b.alpha, sizeof a.alpha) == 0 && std::memcmp(a.scale, b.scale, sizeof a.scale) == 0
           && std::memcmp(a.offset, b.offset, sizeof a.offset) == 0 && a.maxStep == b.maxStep && sampleRate == other.sampleRate
           && motionSmoother.current == other.motionSmoother.current && motionSmoother.target == other.motionSmoother.target;
}

void ReverbTank::idleLike(const ReverbTank& leader, int n) noexcept
{
    if (n <= 0)
        return;
    std::memcpy(walkers.state, leader.walkers.state, sizeof walkers.state);
    std::memcpy(walkers.value, leader.walkers.value, sizeof walkers.value);
    std::memcpy(walkers.offset, leader.walkers.offset, sizeof walkers.offset);
    designCounter += static_cast<uint32_t>(n);
    lineFilters.idle(static_cast<uint32_t>(n));
}

float ReverbTank::peak() const noexcept
{
    return std::max({lines.peak(), diffuserRings.peak(), preDelayLeft.peak(), preDelayRight.peak(), lineFilters.peak(),
                     peakMagnitude(&dcLeft.x1, 1), peakMagnitude(&dcLeft.y1, 1), peakMagnitude(&dcRight.x1, 1),
                     peakMagnitude(&dcRight.y1, 1)});
}

ReverbTank::Inspection ReverbTank::inspect() const noexcept
{
    Inspection v{freezeAmount, sizeOld, sizeNew, sizeFade, preDelayOld, preDelayNew, preDelayFade, {}, preDelayLeft.length()};
    for (int i = 0; i < tankLines; ++i)
        v.lineLength[i] = lines.length(i);
    return v;
}

int ReverbTank::tailSamples() const noexcept
{
    const float a = std::max(settings.preDelay * 0.001f * sampleRate, 1.0f);
    const float c = preDelayFade >= 1.0f ? preDelayNew : std::max(preDelayNew, preDelayOld);
    return static_cast<int>(std::ceil(std::max(a, c) + sampleRate * 0.15f));
}

void ReverbTank::process(const float* inL, const float* inR, const float* inputGain, float* outL, float* outR, int n) noexcept
{
    processFn(*this, inL, inR, inputGain, outL, outR, n);
}

StereoSample ReverbTank::process(float inL, float inR, float inputGain) noexcept
{
    StereoSample y;
    processFn(*this, &inL, &inR, &inputGain, &y.left, &y.right, 1);
    return y;
}

template <bool avx>
ORLUNE_ALWAYS_INLINE void ReverbTank::processInline(const float* inL, const float* inR, const float* inputGain, float* outL,
                                                    float* outR, int n) noexcept
{
    for (int done = 0; done < n;)
    {
        const int wanted = chunkLength(std::min(n - done, chunkMax));
        int count = 0;
        for (; count < wanted; ++count)
        {
            // Freezing snaps the frozen positions, which the later passes read: a snap starts a
            // chunk. (Controls are constant within a call, so this is its first sample anyway.)
            if (count > 0 && settings.freeze && (firstRun || freezeAmount <= 0.0f))
                break;
            planSample(count, inL[done + count], inR[done + count]);
        }
        for (int s = 0; s < count; ++s)
            chunk.x[s] = diffuserStage(chunk.x[s]);
        for (int s = 0; s < count; ++s)
            walkerStage(s);
        readChunk<avx>(count);
        finishChunk(count, inputGain + done, outL + done, outR + done);
        done += count;
    }
}

// How many of the next samples (at most wanted) one chunk may hold: at sample s of a chunk a sinc
// read at position p reaches back to the sample written at position trunc(p) - 23, which must
// precede the chunk, so trunc(p) - 23 > s. The positions' lower bound: the smallest size the
// chunk can read (new, old, or one a crossfade starting in it would take) and each walker's
// offset, which moves at most maxStep a sample. The frozen linear reads at p need trunc(p) > s;
// positions snapped within the chunk are rounded sinc positions, so the sinc bound covers them.
int ReverbTank::chunkLength(int wanted) const noexcept
{
    if (settings.freeze || freezeAmount > 0.0f)
        for (int i = 0; i < tankLines; ++i)
        {
            const float p = lines.linearPosition(i, frozenPos[i]);
            if (!(p >= static_cast<float>(wanted))) // NaN reads position 1
                wanted = p >= 1.0f ? static_cast<int>(p) : 1;
        }
    const float ratio = sampleRate / 44100.0f;
    const float scale = std::min({sizeScale(sizeNew), sizeScale(sizeOld), sizeScale(clampf(settings.size, 0.0f, 1.0f))}) * ratio;
    double lowest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < tankLines; ++i)
    {
        const double p = walkers.offset[i] + static_cast<double>(scale * baseLength[i]);
        if (!(p >= lowest)) // a NaN offset makes the bound NaN
            lowest = p;
    }
    lowest -= (wanted + 1) * walkers.maxStep + 1.0;
    const double room = std::floor(lowest) - 23.0;
    if (room >= wanted)
        return wanted;
    return room >= 1.0 ? static_cast<int>(room) : 1; // a chunk of one sample reads nothing it writes
}

// The first pass over sample s: the transitions, size crossfade and line designs (one state
// machine, so one pass) and the pre-delay. The diffuser and the walkers follow in passes of their
// own over the chunk.
ORLUNE_ALWAYS_INLINE void ReverbTank::planSample(int s, float inL, float inR) noexcept
{
    const Transitions t = transitionStage();
    chunk.transitions[s] = t;
    chunk.x[s] = preDelayStage(inL * t.inputWeight, inR * t.inputWeight);
    chunk.size[s] = sizeFadeStage();
    chunk.design[s] = designChoice();
}

// The second pass: every line's sinc reads for the chunk, one line at a time (the old size's too
// while fading). Samples held fully frozen read nothing.
template <bool avx>
ORLUNE_ALWAYS_INLINE void ReverbTank::readChunk(int count) noexcept
{
    bool running = false, fading = false;
    for (int s = 0; s < count; ++s)
    {
        running |= chunk.transitions[s].frozenWeight < 1.0f;
        fading |= chunk.size[s].fading;
    }
    if (!running)
        return;
    const int spans = (count + 7) / 8;
    for (int s = count; s < spans * 8; ++s)
        for (int i = 0; i < tankLines; ++i)
            chunk.pos[s][i] = chunk.posOld[s][i] = 24.0; // unused lanes
    for (int i = 0; i < tankLines; ++i)
    {
        for (int k = 0; k < spans; ++k)
            lines.readSincSpanInline<avx>(i, &chunk.pos[8 * k][i], tankLines, static_cast<uint32_t>(8 * k), &chunk.read[i][8 * k]);
        if (fading)
            for (int k = 0; k < spans; ++k)
                lines.readSincSpanInline<avx>(i, &chunk.posOld[8 * k][i], tankLines, static_cast<uint32_t>(8 * k),
                                         &chunk.readOld[i][8 * k]);
    }
    // Sample by sample from here on.
    for (int i = 0; i < tankLines; i += 8)
        for (int k = 0; k < spans; ++k)
        {
            detail::transpose8x8(&chunk.read[i][8 * k], chunkMax, &chunk.lineIn[8 * k][i], tankLines);
            if (fading)
                detail::transpose8x8(&chunk.readOld[i][8 * k], chunkMax, &chunk.lineInOld[8 * k][i], tankLines);
        }
}

// The last passes, each over the whole chunk: the reads blended; line designs and filters; the
// mix; the DC blockers; the writes. Short passes let the processor overlap successive samples,
// where one long pass per sample would wait on each sample's chain of dependent operations.
ORLUNE_ALWAYS_INLINE void ReverbTank::finishChunk(int count, const float* inputGain, float* outL, float* outR) noexcept
{
    for (int s = 0; s < count; ++s)
        readStage(s, chunk.lineIn[s]);
    bool designs = false;
    for (int s = 0; s < count; ++s)
        designs |= chunk.design[s] != designNone;
    if (!designs && lineFilters.settled())
        // Most of the time: no design to smooth in, so the filters run the chunk in one go.
        lineFilters.processSettled(&chunk.lineIn[0][0], &chunk.written[0][0], count);
    else
        for (int s = 0; s < count; ++s)
        {
            designStage(chunk.design[s], chunk.size[s].scaleNew);
            lineFilters.process(chunk.lineIn[s], chunk.written[s]);
        }
    for (int s = 0; s < count; ++s)
        bypassAndSignStage(chunk.lineIn[s], chunk.transitions[s].frozenWeight, chunk.written[s]);
    for (int s = 0; s < count; ++s)
    {
        const float g = (1.0f - chunk.transitions[s].frozenWeight) * hadamardNorm * inputGain[s];
        mixStage(chunk.written[s], chunk.x[s], g, chunk.written[s], chunk.partsL[s], chunk.partsR[s]);
    }
    // The outputs' lane sums, eight samples at a time.
    alignas(32) float yL[chunkMax], yR[chunkMax];
    for (int s = 0; s < count; s += 8)
    {
        detail::laneSumsInOrder8(chunk.partsL[s], 8, yL + s);
        detail::laneSumsInOrder8(chunk.partsR[s], 8, yR + s);
    }
    for (int s = 0; s < count; ++s)
    {
        const StereoSample d = dcStage({yL[s], yR[s]});
        outL[s] = d.left;
        outR[s] = d.right;
    }
    lines.write(&chunk.written[0][0], count);
}

// Control values; the first sample after a clear snaps the fades and smoothers. A size change
// waits for freeze, unfreeze and a running size crossfade.
ORLUNE_ALWAYS_INLINE ReverbTank::Transitions ReverbTank::transitionStage() noexcept
{
    const bool frz = settings.freeze;
    const bool snap = frz && (firstRun || freezeAmount <= 0.0f);
    const float pd = std::max(settings.preDelay * 0.001f * sampleRate, 1.0f);
    const float sz = clampf(settings.size, 0.0f, 1.0f);
    if (firstRun)
    {
        sizeOld = sizeNew = sz;
        sizeFade = 1.0f;
        diffusionSmoother.snap(settings.diffusion);
        motionSmoother.snap(settings.motion);
        freezeAmount = frz ? 1.0f : 0.0f;
        preDelayOld = preDelayNew = pd;
        preDelayFade = 1.0f;
    }
    if (!frz && freezeAmount <= 0.0f && sizeFade >= 1.0f && std::fabs(sz - sizeNew) > 0.0001f)
    {
        sizeOld = sizeNew;
        sizeNew = sz;
        sizeFade = 0.0f;
        dirtyMask = 0xFFFFFFFFu;
    }
    freezeAmount = frz ? std::min(freezeAmount + freezeStep, 1.0f) : std::max(freezeAmount - freezeStep, 0.0f);
    const float G = smoothstep(freezeAmount);
    if (preDelayFade >= 1.0f && std::fabs(pd - preDelayNew) > 0.5f)
    {
        preDelayOld = preDelayNew;
        preDelayNew = pd;
        preDelayFade = 0.0f;
        preDelayCrossfade.restart();
    }
    return {snap, G, 1.0f - G};
}

// Written, then read, so position 1 is this sample (delay = position - 1). A pre-delay change
// crossfades with equal power, corrected for the correlation of the two reads.
ORLUNE_ALWAYS_INLINE StereoSample ReverbTank::preDelayStage(float inL, float inR) noexcept
{
    preDelayLeft.write(inL);
    preDelayRight.write(inR);
    if (preDelayFade >= 1.0f)
        return {preDelayLeft.readLinear(preDelayNew), preDelayRight.readLinear(preDelayNew)};
    const float aO = preDelayLeft.readLinear(preDelayOld), aN = preDelayLeft.readLinear(preDelayNew);
    const float bO = preDelayRight.readLinear(preDelayOld), bN = preDelayRight.readLinear(preDelayNew);
    const StereoSample y = preDelayCrossfade.mix(aO, aN, bO, bN, preDelayFade);
    preDelayFade = std::min(preDelayFade + preDelayStep, 1.0f);
    return y;
}

// Eight rotated lattice allpass stages (y = D - K x, w = x + K y); the rotation is recomputed
// only when the smoothed diffusion moves.
ORLUNE_ALWAYS_INLINE StereoSample ReverbTank::diffuserStage(StereoSample x) noexcept
{
    diffusionSmoother.target = settings.diffusion;
    const double d = diffusionSmoother.step();
    if (d != lastDiffusion)
    {
        lastDiffusion = d;
        const double angle = d * diffusionAngle;
        diffuserK = static_cast<float>(d * diffusionGainSpan + diffusionGainBase);
        diffuserCos = static_cast<float>(std::cos(angle));
        diffuserSin = static_cast<float>(std::sin(angle));
    }
    const float K = diffuserK, cs = diffuserCos, sn = diffuserSin;
    float xL = x.left, xR = x.right;
    DiffuserRings& rings = diffuserRings;
    for (int k = 0; k < 8; ++k)
    {
        const AllpassPair& stage = diffuser[k];
        const float dA = rings.readWhole(2 * k, stage.delayA); // = readLinear(lengthA)
        const float dB = rings.readWhole(2 * k + 1, stage.delayB);
        const float yL = (dB * sn + dA * cs) - K * xL;
        const float yR = (dB * cs - dA * sn) - K * xR;
        rings.write(2 * k, yL * K + xL);
        rings.write(2 * k + 1, yR * K + xR);
        xL = yL;
        xR = yR;
    }
    rings.advance();
    return {xL, xR};
}

// The size crossfade's weight from before this sample's step, then the step.
ORLUNE_ALWAYS_INLINE ReverbTank::SizeFade ReverbTank::sizeFadeStage() noexcept
{
    const float ratio = sampleRate / 44100.0f;
    const SizeFade fade{sizeScale(sizeNew) * ratio, sizeScale(sizeOld) * ratio, sizeFade < 1.0f, smoothstep(sizeFade)};
    if (fade.fading)
        sizeFade = std::min(sizeFade + sizeStep, 1.0f);
    return fade;
}

// Which line designs are due: all at once after a clear, then one dirty line per sample, round
// robin. Decided in the first pass, carried out in the last (designStage).
ORLUNE_ALWAYS_INLINE int8_t ReverbTank::designChoice() noexcept
{
    int8_t choice = designNone;
    if (firstRun)
    {
        choice = designAll;
        dirtyMask = 0;
        firstRun = false;
    }
    else
    {
        const uint32_t j = designCounter & 31u;
        if ((dirtyMask >> j) & 1u)
        {
            choice = static_cast<int8_t>(j);
            dirtyMask &= ~(1u << j);
        }
    }
    ++designCounter;
    return choice;
}

ORLUNE_ALWAYS_INLINE void ReverbTank::designStage(int8_t choice, float scaleNew) noexcept
{
    if (choice == designNone)
        return;
    const DecaySet set = decaySet();
    if (choice == designAll)
        for (int i = 0; i < tankLines; ++i)
            lineFilters.design(i, baseLength[i] * scaleNew / sampleRate, set);
    else
        lineFilters.design(choice, baseLength[choice] * scaleNew / sampleRate, set);
}

// Each line's read position: its size-scaled length plus a smoothed random walk, which moves no
// faster than maxStep samples per sample. Positions are delays: lines are read before written.
ORLUNE_ALWAYS_INLINE void ReverbTank::walkerStage(int s) noexcept
{
    const float scaleNew = chunk.size[s].scaleNew;
    if (s == 0 || scaleNew != chunk.size[s - 1].scaleNew)
        for (int i = 0; i < tankLines; ++i)
            chunk.length[i] = static_cast<double>(scaleNew * baseLength[i]);
    walkers.step(modulationDepth());
    LineWalkers& w = walkers;
    for (int i = 0; i < tankLines; ++i)
        chunk.pos[s][i] = w.offset[i] + chunk.length[i];
    if (chunk.transitions[s].snap)
        for (int i = 0; i < tankLines; ++i)
            frozenPos[i] = static_cast<float>(std::round(chunk.pos[s][i]));
    const SizeFade& size = chunk.size[s];
    if (size.fading)
        for (int i = 0; i < tankLines; ++i)
            chunk.posOld[s][i] = w.offset[i] + static_cast<double>(size.scaleOld * baseLength[i]);
}

// The modulation depth in samples for this sample: motion, smoothed, scaled with the rate.
ORLUNE_ALWAYS_INLINE double ReverbTank::modulationDepth() noexcept
{
    motionSmoother.target = settings.motion;
    return motionSmoother.step() * motionDepth * (sampleRate / 44100.0f);
}

// The sinc reads at the walking positions (both sizes while a size crossfade runs), already in v,
// blended towards linear reads at the frozen integer positions by the freeze weight G.
ORLUNE_ALWAYS_INLINE void ReverbTank::readStage(int s, float* v) const noexcept
{
    const float G = chunk.transitions[s].frozenWeight;
    const SizeFade& size = chunk.size[s];
    if (G >= 1.0f)
    {
        for (int i = 0; i < tankLines; ++i)
            v[i] = lines.readLinear(i, frozenPos[i], static_cast<uint32_t>(s));
        return;
    }
    if (size.fading)
        for (int i = 0; i < tankLines; ++i)
            v[i] = chunk.lineInOld[s][i] * (1.0f - size.weight) + v[i] * size.weight;
    if (G > 0.0f)
        for (int i = 0; i < tankLines; ++i)
        {
            const float yF = lines.readLinear(i, frozenPos[i], static_cast<uint32_t>(s));
            v[i] = v[i] + (yF - v[i]) * G;
        }
}

// What follows the line filters (f holds their outputs for the inputs v): the freeze weight's
// bypass (the filters keep running) and the hall's sign pattern.
ORLUNE_ALWAYS_INLINE void ReverbTank::bypassAndSignStage(const float* v, float G, float* f) noexcept
{
    if (G > 0.0f)
    {
        const float keep = 1.0f - G;
        for (int i = 0; i < tankLines; ++i)
            f[i] = v[i] + (f[i] - v[i]) * keep;
    }
    if (type == TankType::hall)
        for (int i = 0; i < tankLines; ++i)
            f[i] *= hallPreMixSigns[i];
}

// The Hadamard mix and what goes back into the lines with the injected input (line i takes
// H[i] + u x inputSigns[i] x g, u = xL for even i, xR for odd i); the outputs are fixed sign sums
// of the mixed values, left here as eight partial sums each (partsL, partsR), lane k summing the
// mixed values k, k + 8, k + 16, k + 24. written may be f: every value is loaded before any is
// stored.
ORLUNE_ALWAYS_INLINE void ReverbTank::mixStage(const float* f, StereoSample x, float g, float* written, float* partsL,
                                               float* partsR) noexcept
{
    using detail::Float8;
    Float8 m[4];
    hadamardMix(f, m);
    Float8 accL = {}, accR = {};
    const Float8 lr = {x.left, x.right};
    const Float8 uv = __builtin_shufflevector(lr, lr, 0, 1, 0, 1, 0, 1, 0, 1);
    const Float8 gv = detail::splat8(g);
    for (int q = 0; q < 4; ++q)
    {
        accL += m[q] * detail::load8(leftSigns + 8 * q);
        accR += m[q] * detail::load8(rightSigns + 8 * q);
        detail::store8(written + 8 * q, m[q] + uv * detail::load8(inputSigns + 8 * q) * gv);
    }
    detail::store8(partsL, accL);
    detail::store8(partsR, accR);
}

ORLUNE_ALWAYS_INLINE StereoSample ReverbTank::dcStage(StereoSample s) noexcept
{
    return {dcLeft.process(s.left), dcRight.process(s.right)};
}

} // namespace orlune::dsp
