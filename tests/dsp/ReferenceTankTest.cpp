// The chunked tank against its per-sample definition (ReferenceTank), side by side on the same
// input and control moves, in every build this processor runs.
#include "ReferenceTank.h"

#include "orlune/dsp/ReverbTank.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace orlune::dsp;
using orlune::dsp::test::ReferenceTank;

namespace
{
constexpr double runSeconds = 0.5;
constexpr double clearAt = 0.44; // both tanks are cleared at the first block from here

// Every transition the tank has, one after another: a size move and another arriving during its
// crossfade, two pre-delay moves (the second waits), freeze with a size move that waits for the
// release, then every other control moved, then NaN and huge values to be sanitised.
TankControls movingControls(double t)
{
    TankControls c;
    c.size = t < 0.06 ? 0.5f : (t < 0.09 ? 0.25f : 0.8f);
    c.preDelay = t < 0.13 ? 10.0f : (t < 0.18 ? 35.0f : 5.0f);
    c.freeze = t >= 0.2 && t < 0.3;
    if (t >= 0.22 && t < 0.3)
        c.size = 0.4f;
    if (t >= 0.33)
    {
        c.diffusion = 0.2f;
        c.motion = 1.0f;
        c.motionRate = 3.0f;
        c.drift = 12.0f;
        c.decay = 6.0f;
        c.damp = 0.8f;
        c.lowCut = 0.3f;
        c.bassMult = 2.0f;
        c.trebleMult = 0.3f;
        c.bassXover = 900.0f;
        c.trebleXover = 1500.0f; // closer than an octave: the crossovers are spread
    }
    if (t >= 0.38 && t < 0.42)
    {
        c.decay = std::numeric_limits<float>::quiet_NaN();
        c.diffusion = std::numeric_limits<float>::quiet_NaN();
        c.size = 1e30f;
        c.preDelay = 1e30f;
        c.motion = -1e30f;
    }
    return c;
}

// Frozen from the very first sample (the snap of a fresh tank), released, frozen again on a
// ringing tail while size and pre-delay move, released.
TankControls frozenFromTheStart(double t)
{
    TankControls c;
    c.freeze = t < 0.05 || (t >= 0.2 && t < 0.32);
    c.size = t < 0.25 ? 0.7f : 0.3f;
    c.preDelay = t < 0.25 ? 0.0f : 20.0f;
    c.motion = 0.6f;
    return c;
}

// The shortest lines, at full motion and the fastest drift: at low rates the reads reach back
// to within a chunk of the samples being written, so chunks must be cut short; frozen for a
// while, the linear reads at the held positions too.
TankControls shortestLines(double t)
{
    TankControls c;
    c.size = 0.0f;
    c.motion = 1.0f;
    c.motionRate = 8.0f;
    c.drift = 20.0f;
    c.freeze = t >= 0.2 && t < 0.3;
    return c;
}

struct Case
{
    const char* name;
    float fs;
    TankType type;
    std::vector<int> blocks; // block sizes, in turn
    TankControls (*controlsAt)(double seconds);
};

struct Render
{
    std::vector<float> chunked;   // ReverbTank, interleaved stereo
    std::vector<float> reference; // ReferenceTank
};

// Noise in two bursts (0 to 250 ms, 330 to 400 ms) into both tanks, with an input gain that
// moves; the controls are set at the start of every block, the tanks cleared once.
Render render(const Case& k, KernelBuild build, ReferenceTank::SincRead read)
{
    ScopedFlushDenormals ftz;
    auto tank = std::make_unique<ReverbTank>();
    tank->prepare(k.fs, k.type, build);
    auto ref = std::make_unique<ReferenceTank>();
    ref->prepare(k.fs, k.type, build, read);
    const int total = static_cast<int>(k.fs * runSeconds);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> inL(total), inR(total), gain(total), outL(total), outR(total);
    for (int n = 0; n < total; ++n)
    {
        const double t = n / static_cast<double>(k.fs);
        const bool on = t < 0.25 || (t >= 0.33 && t < 0.4);
        inL[n] = on ? u(rng) : 0.0f;
        inR[n] = on ? u(rng) : 0.0f;
        gain[n] = static_cast<float>(0.8 + 0.3 * std::sin(t * 9.0));
    }
    Render r;
    bool cleared = false;
    for (int at = 0, b = 0; at < total; ++b)
    {
        const int n = std::min(k.blocks[b % k.blocks.size()], total - at);
        const double t = at / static_cast<double>(k.fs);
        if (!cleared && t >= clearAt)
        {
            tank->clear();
            ref->clear();
            cleared = true;
        }
        tank->setControls(k.controlsAt(t));
        ref->setControls(k.controlsAt(t));
        tank->process(inL.data() + at, inR.data() + at, gain.data() + at, outL.data() + at, outR.data() + at, n);
        for (int j = at; j < at + n; ++j)
        {
            const StereoSample y = ref->process(inL[j], inR[j], gain[j]);
            r.chunked.insert(r.chunked.end(), {outL[j], outR[j]});
            r.reference.insert(r.reference.end(), {y.left, y.right});
        }
        at += n;
    }
    return r;
}

// The first value whose bits differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return static_cast<long>(i);
    return -1;
}

double rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// The difference's RMS and peak in dB against the reference's RMS.
struct Difference
{
    double rmsDb;
    double peakDb;
};

Difference difference(const std::vector<float>& got, const std::vector<float>& want)
{
    double power = 0.0, peak = 0.0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        const double d = static_cast<double>(got[i]) - want[i];
        power += d * d;
        peak = std::max(peak, std::fabs(d));
    }
    const double level = rms(want);
    return {20.0 * std::log10(std::sqrt(power / static_cast<double>(want.size())) / level + 1e-30),
            20.0 * std::log10(peak / level + 1e-30)};
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"44.1 kHz room, one sample a block", 44100.0f, TankType::room, {1}, movingControls},
        {"48 kHz hall, blocks of 7", 48000.0f, TankType::hall, {7}, movingControls},
        {"96 kHz hall, blocks of 64", 96000.0f, TankType::hall, {64}, movingControls},
        {"22.05 kHz room, blocks of 500", 22050.0f, TankType::room, {500}, movingControls},
        {"44.1 kHz hall, mixed blocks", 44100.0f, TankType::hall, {3, 64, 1, 129, 17, 500, 8}, movingControls},
        {"48 kHz room, frozen from the first sample", 48000.0f, TankType::room, {64, 5, 200}, frozenFromTheStart},
        {"8 kHz room, shortest lines, blocks of 64", 8000.0f, TankType::room, {64}, shortestLines},
        {"2 kHz room, shortest lines, mixed blocks", 2000.0f, TankType::room, {500, 64, 9}, shortestLines},
        {"8 kHz hall, changing controls, blocks of 500", 8000.0f, TankType::hall, {500}, movingControls},
    };
    return table;
}
} // namespace

// The baseline build promises each value as the per-sample order gives it: chunks, passes, spans
// and the eight-line filter and write paths change no bit, so its output is the reference's, bit
// for bit, when the reference reads its lines through the same kernel.
TEST(ReferenceTank, TheBaselineBuildGivesTheReferenceBitForBit)
{
    for (const Case& k : cases())
    {
        const Render r = render(k, KernelBuild::baseline, ReferenceTank::SincRead::kernel);
        ASSERT_GT(rms(r.reference), 1e-3) << k.name;
        const long at = firstDifference(r.chunked, r.reference);
        EXPECT_EQ(at, -1) << k.name << ": sample " << at / 2 << (at % 2 == 0 ? " left " : " right ") << "got "
                          << (at >= 0 ? r.chunked[at] : 0.0f) << ", reference " << (at >= 0 ? r.reference[at] : 0.0f);
    }
}

// The reference with the definition's sequential sinc sums: the kernel's sums, formed in another
// order, keep the whole tank within rounding of it. Measured -117 to -126 dB RMS and -101 to
// -115 dB peak against the output's RMS; held to -105 and -90 dB. One line lost on its way to the
// mix shows at -5 to -14 dB RMS.
TEST(ReferenceTank, TheBaselineBuildIsWithinRoundingOfTheDefinitionsSincSums)
{
    for (const Case& k : cases())
    {
        const Render r = render(k, KernelBuild::baseline, ReferenceTank::SincRead::definition);
        const Difference d = difference(r.chunked, r.reference);
        EXPECT_LT(d.rmsDb, -105.0) << k.name;
        EXPECT_LT(d.peakDb, -90.0) << k.name;
    }
}

// The AVX builds fuse multiply-adds in the tank's own arithmetic (the size factor 1.65 s + 0.35,
// the walks, the diffuser, the filters, the crossfades), which the reference, built unfused, does
// not. Most of it stays near the last bit, but at some sizes (0.8 among them) the fused size
// factor is one rounding off the unfused one, and every line length with it: a fractional delay
// of up to 3e-4 samples, which circulates. Measured -113 to -126 dB RMS where no such size comes
// up, -60 to -82 dB RMS and -44 to -67 dB peak after a move to 0.8 (the longer lines at 96 kHz the
// most), as far as these builds are from the baseline build itself; held to -50 and -30 dB, far
// below a lost line (-5 to -14 dB RMS).
TEST(ReferenceTank, TheAvxBuildsAreWithinTheirFusedRoundingOfTheReference)
{
    bool ran = false;
    for (KernelBuild b : {KernelBuild::avx2, KernelBuild::avx512})
    {
        if (!kernelBuildSupported(b))
            continue;
        ran = true;
        for (const Case& k : cases())
        {
            const Render r = render(k, b, ReferenceTank::SincRead::kernel);
            ASSERT_GT(rms(r.reference), 1e-3) << k.name;
            const Difference d = difference(r.chunked, r.reference);
            EXPECT_LT(d.rmsDb, -50.0) << k.name << ", " << kernelBuildName(b);
            EXPECT_LT(d.peakDb, -30.0) << k.name << ", " << kernelBuildName(b);
        }
    }
    if (!ran)
        GTEST_SKIP() << "this processor runs no AVX build";
}
