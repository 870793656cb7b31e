#include "orlune/dsp/ReverbTank.h"

#include "orlune/dsp/Calibration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlune::dsp
{

namespace detail
{
const int allpassLengths[8][2] = {{13, 17}, {23, 29}, {41, 47}, {67, 79}, {107, 127}, {173, 191}, {281, 311}, {419, 457}};
} // namespace detail

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float hadamardNorm = 0.17677669f; // 1 / sqrt(32)

constexpr float inputSigns[tankLines] = {1, -1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, 1, 1, 1, 1,
                                         -1, -1, -1, -1, -1, 1, -1, -1, -1, 1, -1, -1, -1, -1, 1, -1};
constexpr float leftSigns[tankLines] = {1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1,
                                        1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1};
constexpr float rightSigns[tankLines] = {1, -1, 1, -1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1, 1,
                                         1, -1, 1, -1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1, 1};
constexpr float hallPreMixSigns[tankLines] = {-1, 1, 1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1, -1, -1, 1,
                                              -1, -1, -1, -1, -1, 1, -1, 1, 1, -1, 1, -1, -1, -1, -1, 1};

using detail::clampf;

StereoSample processBaseline(ReverbTank& tank, float inL, float inR, float gain) noexcept
{
    return tank.processInline(inL, inR, gain);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
__attribute__((target("avx2,fma"))) StereoSample processAvx2Fma(ReverbTank& tank, float inL, float inR, float gain) noexcept
{
    return tank.processInline(inL, inR, gain);
}
#else
StereoSample processAvx2Fma(ReverbTank& tank, float inL, float inR, float gain) noexcept
{
    return tank.processInline(inL, inR, gain);
}
#endif
} // namespace

void ReverbTank::prepare(float fs, TankType tankType)
{
    type = tankType;
    const float* lengths = baseLengths(type);
    std::copy(lengths, lengths + tankLines, baseLength);
    sampleRate = fs;
    const float ratio = fs / 44100.0f;

    for (int i = 0; i < tankLines; ++i)
    {
        lines[i].allocate(static_cast<int>(baseLength[i] * 2.2f * ratio) + 64);
        uint32_t seed = 0x01234567u - static_cast<uint32_t>(i) * 0x61C8864Fu;
        if (seed == 0)
            seed = 0x9E3779B9u;
        walkers.seed[i] = walkers.state[i] = seed;
    }
    dcR = 1.0f - 75.398224f / fs; // pole at 12 Hz

    for (int k = 0; k < 8; ++k)
    {
        AllpassPair& stage = diffuser[k];
        stage.lengthA = static_cast<float>(static_cast<int>(detail::allpassLengths[k][0] * ratio));
        stage.lengthB = static_cast<float>(static_cast<int>(detail::allpassLengths[k][1] * ratio));
        stage.a.allocate(static_cast<int>(stage.lengthA) + 1);
        stage.b.allocate(static_cast<int>(stage.lengthB) + 1);
        // allocate leaves room for length + 1, so readLinear's upper clamp never applies; its
        // lower clamp (position 1) is applied here once.
        stage.delayA = static_cast<uint64_t>(std::max(stage.lengthA, 1.0f));
        stage.delayB = static_cast<uint64_t>(std::max(stage.lengthB, 1.0f));
    }
    for (int i = 0; i < tankLines; ++i)
    {
        lineData[i] = lines[i].samples();
        lineMask[i] = static_cast<uint32_t>(lines[i].length() - 1);
        lineSincHi[i] = static_cast<double>(lines[i].length()) - 25.0;
    }
    sinc = &SincTable::instance();
    writeClock = 0; // allocate put every write index at 0
    preDelayLeft.allocate(static_cast<int>(fs * 0.5f) + 4);
    preDelayRight.allocate(static_cast<int>(fs * 0.5f) + 4);

    motionSmoother.coefficient = smootherCoefficient(fs, 0.02);
    diffusionSmoother.coefficient = smootherCoefficient(fs, 0.06);
    lineFilters.prepare(fs);

    freezeStep = 1.0f / (fs * 0.04f);
    sizeStep = 1.0f / (fs * 0.05f);
    preDelayStep = 1.0f / (fs * 0.2f);
    powerCoef = -std::expm1(-1.0 / (static_cast<double>(fs) * 0.005));

    std::fill(calibrationKey, calibrationKey + 9, 0.0f);
    decayUpdate();
    clear();
}

void ReverbTank::setControls(const TankControls& ctl) noexcept
{
    const TankControls c = sanitised(ctl);
    if (c.decay != controls.decay || c.bassMult != controls.bassMult || c.trebleMult != controls.trebleMult
        || c.lowCut != controls.lowCut || c.damp != controls.damp || c.bassXover != controls.bassXover
        || c.trebleXover != controls.trebleXover)
        dirtyMask = 0xFFFFFFFFu;
    controls = c;
    decayUpdate();
}

void ReverbTank::decayUpdate() noexcept
{
    const float key[9] = {sampleRate,        controls.decay,  controls.size,      controls.bassMult, controls.trebleMult,
                          controls.lowCut,   controls.damp,   controls.bassXover, controls.trebleXover};
    if (!std::equal(key, key + 9, calibrationKey))
    {
        std::copy(key, key + 9, calibrationKey);
        solvedDecay = static_cast<float>(solveMidDecay(controls, type, sampleRate));
    }
    midDecay = std::max(solvedDecay, 0.05f);
    const BandDecays bands = bandDecays(controls);
    bassDecay = bands.bassDecay;
    trebleDecay = bands.trebleDecay;
    const Crossovers xo = crossovers(controls);
    bassXover = xo.bassXover;
    trebleXover = xo.trebleXover;
    motionRate = clampf(controls.motionRate, 0.1f, 8.0f);

    const double maxStep = std::max(0.0, -std::expm1(-std::log(2.0) * std::max(static_cast<double>(controls.drift), 0.01) / 1200.0));
    for (int i = 0; i < tankLines; ++i)
    {
        const double tau = (90.0 + 5.0 * i) * 0.001 * sampleRate / motionRate;
        const float alpha = static_cast<float>(-std::expm1(-1.0 / std::max(tau, 1.0)));
        walkers.alpha[i] = alpha;
        walkers.scale[i] = std::sqrt((2.0f - alpha) * 3.0f / alpha);
    }
    walkers.maxStep = maxStep;
}

void ReverbTank::clear() noexcept
{
    for (DelayLine& line : lines)
        line.clear();
    for (AllpassPair& stage : diffuser)
    {
        stage.a.clear();
        stage.b.clear();
    }
    preDelayLeft.clear();
    preDelayRight.clear();
    lineFilters.reset();
    for (int i = 0; i < tankLines; ++i)
    {
        walkers.state[i] = walkers.seed[i];
        walkers.value[i] = 0.0f;
        walkers.offset[i] = 0.0;
    }
    dcLeftX1 = dcLeftY1 = dcRightX1 = dcRightY1 = 0.0f;
    designCounter = 0;
    dirtyMask = 0xFFFFFFFFu;
    firstRun = true;
}

int ReverbTank::tailSamples() const noexcept
{
    const float a = std::max(controls.preDelay * 0.001f * sampleRate, 1.0f);
    const float c = preDelayFade >= 1.0f ? preDelayNew : std::max(preDelayNew, preDelayOld);
    return static_cast<int>(std::ceil(std::max(a, c) + sampleRate * 0.15f));
}

StereoSample ReverbTank::process(float inL, float inR, float inputGain) noexcept
{
    // Chosen on first use; the AVX2/FMA build when the processor has both.
    using ProcessFn = StereoSample (*)(ReverbTank&, float, float, float) noexcept;
    static const ProcessFn impl = detail::hasAvx2Fma() ? processAvx2Fma : processBaseline;
    return impl(*this, inL, inR, inputGain);
}

ORLUNE_ALWAYS_INLINE void ReverbTank::readAllSinc(const double* pos, float* out) const noexcept
{
    using detail::Float8;
    using detail::load8;
    typedef double Double4 __attribute__((vector_size(32)));
    typedef int32_t Int4 __attribute__((vector_size(16)));
    typedef uint32_t UInt4 __attribute__((vector_size(16)));
    typedef float Float4 __attribute__((vector_size(16)));
    constexpr int taps = SincTable::taps;
    const Double4 lo = {24.0, 24.0, 24.0, 24.0};
    typedef uint64_t Address4 __attribute__((vector_size(32))); // four addresses
    const UInt4 w = {writeClock, writeClock, writeClock, writeClock};
    const uint64_t pairsAddress = reinterpret_cast<uintptr_t>(sinc->rowPair(0));
    static_assert(sizeof(const float*) == sizeof(uint64_t), "addresses are formed in 64-bit lanes");
    for (int g = 0; g < tankLines; g += 8)
    {
        // The reference's clamp to [24, length - 25] (NaN reads 24), integer position i, table
        // phase k and fraction f; the window starts at position i + 24, index (w - i - 24) AND mask.
        alignas(32) const float* pair[8];   // row pair k of the table
        alignas(32) const float* window[8]; // the 48 samples, oldest first
        alignas(32) uint32_t start[8];
        alignas(32) float f[8];
        uint32_t wraps = 0; // bit j: line g + j's window runs past its buffer end
        for (int h = 0; h < 8; h += 4)
        {
            Double4 p, hi;
            std::memcpy(&p, pos + g + h, sizeof p);
            std::memcpy(&hi, lineSincHi + g + h, sizeof hi);
            Double4 q = p >= lo ? p : lo;
            q = p > hi ? hi : q;
            const Int4 i = __builtin_convertvector(q, Int4);
            const Double4 phase = (q - __builtin_convertvector(i, Double4)) * static_cast<double>(SincTable::phases);
            const Int4 kk = __builtin_convertvector(phase, Int4);
            const Float4 ff = __builtin_convertvector(phase - __builtin_convertvector(kk, Double4), Float4);
            UInt4 m;
            std::memcpy(&m, lineMask + g + h, sizeof m);
            const UInt4 st = (w - __builtin_convertvector(i, UInt4) - 24u) & m;
            const Int4 wrapped = st > m - static_cast<uint32_t>(taps - 1);
#if defined(__SSE2__)
            wraps |= static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<const __m128&>(wrapped))) << h;
#else
            for (int j = 0; j < 4; ++j)
                wraps |= static_cast<uint32_t>(wrapped[j] & 1) << (h + j);
#endif
            // Addresses: table + k x 96 floats, buffer + start floats.
            Address4 data;
            std::memcpy(&data, lineData + g + h, sizeof data);
            const Address4 base = {pairsAddress, pairsAddress, pairsAddress, pairsAddress};
            const Address4 pairAt = base + __builtin_convertvector(kk, Address4) * (2 * taps * sizeof(float));
            const Address4 windowAt = data + __builtin_convertvector(st, Address4) * sizeof(float);
            std::memcpy(pair + h, &pairAt, sizeof pairAt);
            std::memcpy(window + h, &windowAt, sizeof windowAt);
            std::memcpy(start + h, &st, sizeof st);
            std::memcpy(f + h, &ff, sizeof ff);
        }
        // Windows that run past their buffer's end are gathered with masked indices.
        float scratch[8][taps];
        for (uint32_t pending = wraps; pending != 0; pending &= pending - 1)
        {
            const int j = __builtin_ctz(pending);
            const int line = g + j;
            // The part up to the buffer end, then the rest from its start.
            const uint32_t head = lineMask[line] + 1u - start[j];
            std::memcpy(scratch[j], lineData[line] + start[j], head * sizeof(float));
            std::memcpy(scratch[j] + head, lineData[line], (taps - head) * sizeof(float));
            window[j] = scratch[j];
        }
        // Dot products as detail::sincDot4 forms them: eight-lane partial sums in tap order.
        Float8 acc[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
        {
            const float* x = window[j];
            const float* p = pair[j];
            const float fj = f[j];
            const Float8 fv = {fj, fj, fj, fj, fj, fj, fj, fj};
            Float8 a = (load8(p) + load8(p + taps) * fv) * load8(x);
            for (int b = 8; b < taps; b += 8)
                a += (load8(p + b) + load8(p + taps + b) * fv) * load8(x + b);
            acc[j] = a;
        }
        const Float8 t0 = detail::pairSums(detail::pairSums(acc[0], acc[1]), detail::pairSums(acc[2], acc[3]));
        const Float8 t1 = detail::pairSums(detail::pairSums(acc[4], acc[5]), detail::pairSums(acc[6], acc[7]));
        const Float8 r = __builtin_shufflevector(t0, t1, 0, 1, 2, 3, 8, 9, 10, 11)
                       + __builtin_shufflevector(t0, t1, 4, 5, 6, 7, 12, 13, 14, 15);
        std::memcpy(out + g, &r, sizeof r);
    }
}

ORLUNE_ALWAYS_INLINE StereoSample ReverbTank::processInline(float inL, float inR, float inputGain) noexcept
{
    const float ratio = sampleRate / 44100.0f;

    // Control values.
    const bool frz = controls.freeze;
    const bool snap = frz && (firstRun || freezeAmount <= 0.0f);
    const float pd = std::max(controls.preDelay * 0.001f * sampleRate, 1.0f);
    const float sz = clampf(controls.size, 0.0f, 1.0f);

    if (firstRun)
    {
        sizeOld = sizeNew = sz;
        sizeFade = 1.0f;
        diffusionSmoother.snap(controls.diffusion);
        motionSmoother.snap(controls.motion);
        freezeAmount = frz ? 1.0f : 0.0f;
        preDelayOld = preDelayNew = pd;
        preDelayFade = 1.0f;
    }

    // Freeze and size. A size change waits for freeze, unfreeze and a running size crossfade.
    if (!frz && freezeAmount <= 0.0f && sizeFade >= 1.0f && std::fabs(sz - sizeNew) > 0.0001f)
    {
        sizeOld = sizeNew;
        sizeNew = sz;
        sizeFade = 0.0f;
        dirtyMask = 0xFFFFFFFFu;
    }
    freezeAmount = frz ? std::min(freezeAmount + freezeStep, 1.0f) : std::max(freezeAmount - freezeStep, 0.0f);
    const float G = smoothstep(freezeAmount);
    const float gIn = 1.0f - G;

    // Pre-delay: written, then read, so position 1 is this sample (delay = position - 1).
    if (preDelayFade >= 1.0f && std::fabs(pd - preDelayNew) > 0.5f)
    {
        preDelayOld = preDelayNew;
        preDelayNew = pd;
        preDelayFade = 0.0f;
        powerOld = powerNew = 1e-12;
        crossPower = 0.0;
    }
    preDelayLeft.write(gIn * inL);
    preDelayRight.write(gIn * inR);
    float xL, xR;
    if (preDelayFade >= 1.0f)
    {
        xL = preDelayLeft.readLinear(preDelayNew);
        xR = preDelayRight.readLinear(preDelayNew);
    }
    else
    {
        // Equal-power crossfade corrected for the correlation of the two reads.
        const float aO = preDelayLeft.readLinear(preDelayOld), aN = preDelayLeft.readLinear(preDelayNew);
        const float bO = preDelayRight.readLinear(preDelayOld), bN = preDelayRight.readLinear(preDelayNew);
        powerNew += (static_cast<double>(bN) * bN + static_cast<double>(aN) * aN - powerNew) * powerCoef;
        powerOld += (static_cast<double>(bO) * bO + static_cast<double>(aO) * aO - powerOld) * powerCoef;
        crossPower += (static_cast<double>(bN) * bO + static_cast<double>(aN) * aO - crossPower) * powerCoef;
        const double rho = crossPower / std::sqrt(powerOld * powerNew);
        const double t = preDelayFade;
        const double c = std::cos(t * pi / 2.0), s = std::sin(t * pi / 2.0);
        const double rhoClamped = rho > 1.0 ? 1.0 : (rho >= 0.0 ? rho : 0.0);
        const double n = std::sqrt(2.0 * rhoClamped * c * s + 1.0);
        preDelayFade = std::min(preDelayFade + preDelayStep, 1.0f);
        xL = static_cast<float>((s * aN + c * aO) / n);
        xR = static_cast<float>((s * bN + c * bO) / n);
    }

    // Diffusion: eight rotated lattice allpass stages (y = D - K x, w = x + K y).
    diffusionSmoother.target = controls.diffusion;
    const double d = diffusionSmoother.step();
    if (d != lastDiffusion)
    {
        lastDiffusion = d;
        const double angle = d * 0.3;
        diffuserK = static_cast<float>(d * 0.5 + 0.2);
        diffuserCos = static_cast<float>(std::cos(angle));
        diffuserSin = static_cast<float>(std::sin(angle));
    }
    {
        const float K = diffuserK, cs = diffuserCos, sn = diffuserSin;
        for (AllpassPair& stage : diffuser)
        {
            const float dA = stage.a.readWhole(stage.delayA); // = readLinear(lengthA)
            const float dB = stage.b.readWhole(stage.delayB);
            const float yL = (dB * sn + dA * cs) - K * xL;
            const float yR = (dB * cs - dA * sn) - K * xR;
            stage.a.write(yL * K + xL);
            stage.b.write(yR * K + xR);
            xL = yL;
            xR = yR;
        }
    }

    // Size crossfade state (weight from before this sample's step).
    const float scaleNew = (sizeNew * 1.65f + 0.35f) * ratio;
    const bool fading = sizeFade < 1.0f;
    const float Gs = smoothstep(sizeFade);
    if (fading)
        sizeFade = std::min(sizeFade + sizeStep, 1.0f);

    // Line designs: all at once after a reset, then one dirty line per sample, round robin.
    {
        const DecaySet set = decaySet();
        if (firstRun)
        {
            for (int i = 0; i < tankLines; ++i)
                lineFilters.design(i, baseLength[i] * scaleNew / sampleRate, set);
            dirtyMask = 0;
            firstRun = false;
        }
        else
        {
            const uint32_t j = designCounter & 31u;
            if ((dirtyMask >> j) & 1u)
            {
                lineFilters.design(static_cast<int>(j), baseLength[j] * scaleNew / sampleRate, set);
                dirtyMask &= ~(1u << j);
            }
        }
        ++designCounter;
    }

    // Modulation and reads. Lines are read before they are written: position p is p samples.
    motionSmoother.target = controls.motion;
    const double depth = motionSmoother.step() * 6.0 * ratio;
    alignas(32) double pos[tankLines];
    {
        LineWalkers& w = walkers;
        const double maxStep = w.maxStep;
        for (int i = 0; i < tankLines; ++i)
        {
            uint32_t st = w.state[i];
            st ^= st << 13;
            st ^= st >> 17;
            st ^= st << 5;
            w.state[i] = st;
            const float r = static_cast<float>(static_cast<int32_t>(st >> 8)) * 5.9604645e-8f; // 2^-24
            w.value[i] += ((2.0f * r - 1.0f) - w.value[i]) * w.alpha[i];
            const double aim = static_cast<double>(w.scale[i]) * static_cast<double>(w.value[i]) * depth;
            double delta = aim - w.offset[i];
            delta = delta > maxStep ? maxStep : delta;
            delta = delta < -maxStep ? -maxStep : delta;
            w.offset[i] += delta;
            pos[i] = w.offset[i] + static_cast<double>(scaleNew * baseLength[i]);
        }
    }
    if (snap)
        for (int i = 0; i < tankLines; ++i)
            frozenPos[i] = static_cast<float>(std::round(pos[i]));

    alignas(32) float v[tankLines];
    if (G < 1.0f)
    {
        readAllSinc(pos, v);
        if (fading)
        {
            const float scaleOld = (sizeOld * 1.65f + 0.35f) * ratio;
            alignas(32) double posOld[tankLines];
            alignas(32) float vOld[tankLines];
            for (int i = 0; i < tankLines; ++i)
                posOld[i] = walkers.offset[i] + static_cast<double>(scaleOld * baseLength[i]);
            readAllSinc(posOld, vOld);
            for (int i = 0; i < tankLines; ++i)
                v[i] = vOld[i] * (1.0f - Gs) + v[i] * Gs;
        }
        if (G > 0.0f)
            for (int i = 0; i < tankLines; ++i)
            {
                const float yF = lines[i].readLinear(frozenPos[i]);
                v[i] = v[i] + (yF - v[i]) * G;
            }
    }
    else
    {
        for (int i = 0; i < tankLines; ++i)
            v[i] = lines[i].readLinear(frozenPos[i]);
    }

    // Filters (bypassed, but still running, while frozen).
    alignas(32) float f[tankLines];
    lineFilters.process(v, f);
    if (G > 0.0f)
    {
        const float keep = 1.0f - G;
        for (int i = 0; i < tankLines; ++i)
            f[i] = v[i] + (f[i] - v[i]) * keep;
    }
    if (type == TankType::hall)
        for (int i = 0; i < tankLines; ++i)
            f[i] *= hallPreMixSigns[i];

    // Mix: fast Walsh-Hadamard transform over the 32 values (for h = 1, 2, 4, 8, 16, every pair
    // (j, j + h) inside each block of 2h becomes (a + b, a - b)), normalised by 1 / sqrt 32. Held in
    // four eight-lane vectors: h = 1, 2, 4 pair lanes within a vector, h = 8, 16 pair whole vectors.
    using detail::Float8;
    Float8 m[4];
    for (int q = 0; q < 4; ++q)
    {
        Float8 x = detail::load8(f + 8 * q);
        Float8 sw = __builtin_shufflevector(x, x, 1, 0, 3, 2, 5, 4, 7, 6);
        x = __builtin_shufflevector(x + sw, sw - x, 0, 9, 2, 11, 4, 13, 6, 15);
        sw = __builtin_shufflevector(x, x, 2, 3, 0, 1, 6, 7, 4, 5);
        x = __builtin_shufflevector(x + sw, sw - x, 0, 1, 10, 11, 4, 5, 14, 15);
        sw = __builtin_shufflevector(x, x, 4, 5, 6, 7, 0, 1, 2, 3);
        m[q] = __builtin_shufflevector(x + sw, sw - x, 0, 1, 2, 3, 12, 13, 14, 15);
    }
    {
        const Float8 a0 = m[0] + m[1], a1 = m[0] - m[1], a2 = m[2] + m[3], a3 = m[2] - m[3];
        const Float8 norm = {hadamardNorm, hadamardNorm, hadamardNorm, hadamardNorm,
                             hadamardNorm, hadamardNorm, hadamardNorm, hadamardNorm};
        m[0] = (a0 + a2) * norm;
        m[1] = (a1 + a3) * norm;
        m[2] = (a0 - a2) * norm;
        m[3] = (a1 - a3) * norm;
    }

    // Write back with the injected input; outputs are fixed sign sums of the mixed values.
    const float g = (1.0f - G) * hadamardNorm * inputGain;
    Float8 accL = {}, accR = {};
    // Line i gets H[i] + u x inputSigns[i] x g with u = xL for even i, xR for odd i.
    const Float8 uv = {xL, xR, xL, xR, xL, xR, xL, xR};
    const Float8 gv = {g, g, g, g, g, g, g, g};
    for (int q = 0; q < 4; ++q)
    {
        accL += m[q] * detail::load8(leftSigns + 8 * q);
        accR += m[q] * detail::load8(rightSigns + 8 * q);
        const Float8 w = m[q] + uv * detail::load8(inputSigns + 8 * q) * gv;
        std::memcpy(f + 8 * q, &w, sizeof(Float8));
    }
#pragma GCC unroll 32
    for (int i = 0; i < tankLines; ++i)
        lines[i].write(f[i]);
    ++writeClock;
    float sL = 0.0f, sR = 0.0f;
    for (int k = 0; k < 8; ++k)
    {
        sL += accL[k];
        sR += accR[k];
    }

    // DC blockers (pole at 12 Hz).
    const float yL = (dcR + 1.0f) * 0.5f * (sL - dcLeftX1) + dcR * dcLeftY1;
    dcLeftX1 = sL;
    dcLeftY1 = yL;
    const float yR = (dcR + 1.0f) * 0.5f * (sR - dcRightX1) + dcR * dcRightY1;
    dcRightX1 = sR;
    dcRightY1 = yR;
    return {yL, yR};
}

} // namespace orlune::dsp
