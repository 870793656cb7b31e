#include "ReferenceTank.h"

#include "orlune/dsp/ReverbTank.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace orlune::dsp;
using orlune::dsp::test::ReferenceTank;

namespace
{
std::unique_ptr<ReverbTank> makeTank(float fs, TankType type, const TankControls& c = {})
{
    auto tank = std::make_unique<ReverbTank>();
    tank->prepare(fs, type);
    tank->setControls(c);
    return tank;
}

double rms(const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t n = from; n < from + count; ++n)
        sum += static_cast<double>(x[n]) * x[n];
    return std::sqrt(sum / count);
}

// A tank and its per-sample definition (ReferenceTank.h) side by side in the baseline build, where
// their outputs agree bit for bit: a test reads the definition's state and counts the samples
// where the tank's output is not the definition's.
struct Twin
{
    std::unique_ptr<ReverbTank> tank = std::make_unique<ReverbTank>();
    std::unique_ptr<ReferenceTank> reference = std::make_unique<ReferenceTank>();
    long mismatches = 0;

    Twin(float fs, TankType type, const TankControls& c)
    {
        tank->prepare(fs, type, KernelBuild::baseline);
        reference->prepare(fs, type, KernelBuild::baseline, ReferenceTank::SincRead::kernel);
        setControls(c);
    }

    void setControls(const TankControls& c)
    {
        tank->setControls(c);
        reference->setControls(c);
    }

    void process(float inL, float inR)
    {
        const StereoSample a = tank->process(inL, inR, 1.0f), b = reference->process(inL, inR, 1.0f);
        if (std::memcmp(&a, &b, sizeof a) != 0)
            ++mismatches;
    }
};
} // namespace

TEST(ReverbTank, BuffersScaleWithTheSampleRate)
{
    auto room = makeTank(44100.0f, TankType::room);
    EXPECT_EQ(room->inspect().lineLength[0], 2048u); // trunc(601 x 2.2) + 66 = 1388
    auto hall = makeTank(44100.0f, TankType::hall);
    EXPECT_EQ(hall->inspect().lineLength[31], 8192u);
    auto fast = makeTank(96000.0f, TankType::room);
    EXPECT_GE(fast->inspect().preDelayLength, 48000u + 6u);
    // The diffuser's lengths, in the definition (the tank's own are held to them through its output,
    // ReferenceTankTest.cpp).
    auto definition = std::make_unique<ReferenceTank>();
    definition->prepare(96000.0f, TankType::room, KernelBuild::baseline, ReferenceTank::SincRead::definition);
    EXPECT_EQ(definition->allpassLength[0][0], 28.0f);
    EXPECT_EQ(definition->allpassLength[0][1], 37.0f);
    auto top = makeTank(192000.0f, TankType::hall);
    EXPECT_GE(top->inspect().lineLength[31], static_cast<size_t>(2570.961 * 2.2 * 192000.0 / 44100.0) + 66);
}

TEST(ReverbTank, SilenceInGivesSilenceOutAndAnImpulseWaitsForThePreDelay)
{
    TankControls c;
    c.preDelay = 20.0f;
    auto tank = makeTank(48000.0f, TankType::room, c);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(tank->process(0.0f, 0.0f, 1.0f).left, 0.0f);
    tank->clear();
    const int delay = static_cast<int>(0.02f * 48000.0f); // 960 samples
    double early = 0.0, late = 0.0;
    for (int n = 0; n < 6000; ++n)
    {
        const StereoSample y = tank->process(n == 0 ? 1.0f : 0.0f, 0.0f, 1.0f);
        (n < delay ? early : late) += std::fabs(y.left) + std::fabs(y.right);
    }
    EXPECT_EQ(early, 0.0);
    EXPECT_GT(late, 0.01);
}

TEST(ReverbTank, ClearThenProcessRepeatsExactly)
{
    auto tank = makeTank(48000.0f, TankType::hall);
    std::vector<float> first, second;
    for (auto* out : {&first, &second})
    {
        tank->clear();
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int n = 0; n < 20000; ++n)
        {
            const float x = n < 5000 ? u(rng) : 0.0f;
            const StereoSample y = tank->process(x, -x, 1.0f);
            out->push_back(y.left);
            out->push_back(y.right);
        }
    }
    EXPECT_EQ(first, second);
}

TEST(ReverbTank, FreezeHoldsTheTailsLevel)
{
    ScopedFlushDenormals ftz;
    const float fs = 48000.0f;
    TankControls c;
    c.decay = 1.0f;
    auto tank = makeTank(fs, TankType::room, c);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n = 0; n < 24000; ++n)
        tank->process(u(rng), u(rng), 1.0f);
    c.freeze = true;
    tank->setControls(c);
    // Input keeps playing: the ramp cuts it.
    const size_t total = static_cast<size_t>(fs * 20.5f);
    std::vector<float> out(total);
    for (size_t n = 0; n < total; ++n)
        out[n] = tank->process(u(rng), u(rng), 1.0f).left;
    EXPECT_EQ(tank->inspect().freezeAmount, 1.0f);
    const size_t window = static_cast<size_t>(fs * 0.25f);
    const double start = rms(out, static_cast<size_t>(fs * 0.1f), window);
    ASSERT_GT(start, 1e-3);
    for (float t : {1.0f, 5.0f, 10.0f, 20.0f})
    {
        const double level = rms(out, static_cast<size_t>(fs * t), window);
        EXPECT_NEAR(20.0 * std::log10(level / start), 0.0, 0.5) << "at " << t << " s";
    }

    // Releasing freeze lets the tail decay again.
    c.freeze = false;
    tank->setControls(c);
    std::vector<float> after(static_cast<size_t>(fs * 2.0f));
    for (float& y : after)
        y = tank->process(0.0f, 0.0f, 1.0f).left;
    EXPECT_LT(rms(after, after.size() - window, window), start * 0.01);
}

TEST(ReverbTank, SizeChangesWaitWhileFrozenThenCrossfadeOnce)
{
    const float fs = 48000.0f;
    TankControls c;
    c.size = 0.5f;
    c.freeze = true;
    auto tank = makeTank(fs, TankType::hall, c);
    tank->process(0.1f, 0.1f, 1.0f);
    c.size = 0.9f;
    tank->setControls(c);
    for (int n = 0; n < 4800; ++n)
        tank->process(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(tank->inspect().sizeNew, 0.5f);
    EXPECT_EQ(tank->inspect().sizeFade, 1.0f);
    c.size = 0.2f; // the latest size is the one that counts
    c.freeze = false;
    tank->setControls(c);
    const int ramp = static_cast<int>(fs * 0.04f);
    for (int n = 0; n < ramp - 2; ++n)
    {
        tank->process(0.0f, 0.0f, 1.0f);
        ASSERT_EQ(tank->inspect().sizeFade, 1.0f) << n;
    }
    for (int n = 0; n < 4 && tank->inspect().sizeFade >= 1.0f; ++n)
        tank->process(0.0f, 0.0f, 1.0f);
    EXPECT_LT(tank->inspect().sizeFade, 1.0f);
    EXPECT_EQ(tank->inspect().sizeOld, 0.5f);
    EXPECT_EQ(tank->inspect().sizeNew, 0.2f);
    int fadeSamples = 0;
    while (tank->inspect().sizeFade < 1.0f && fadeSamples < 10000)
    {
        tank->process(0.0f, 0.0f, 1.0f);
        ++fadeSamples;
    }
    EXPECT_NEAR(fadeSamples, fs * 0.05f, 3);
}

TEST(ReverbTank, SizeMovesOfMoreThanATenThousandthCrossfade)
{
    struct Row
    {
        float move;
        bool fades;
    };
    for (const Row r : {Row{0.00005f, false}, Row{0.0002f, true}, Row{0.005f, true}, Row{-0.005f, true}})
    {
        TankControls c;
        c.size = 0.5f;
        auto tank = makeTank(48000.0f, TankType::room, c);
        tank->process(0.0f, 0.0f, 1.0f);
        c.size = 0.5f + r.move;
        tank->setControls(c);
        tank->process(0.0f, 0.0f, 1.0f);
        EXPECT_EQ(tank->inspect().sizeFade < 1.0f, r.fades) << "size moved by " << r.move;
        EXPECT_EQ(tank->inspect().sizeNew, r.fades ? c.size : 0.5f) << "size moved by " << r.move;
    }
}

TEST(ReverbTank, EveryDecayControlReachesEveryLineFilter)
{
    // A change of any of the seven controls the line filters are designed from is redesigned into
    // every line within a round of the design counter: the filters then aim where those of a tank
    // started with the new controls aim.
    struct Row
    {
        const char* name;
        void (*change)(TankControls&);
    };
    const Row rows[] = {
        {"decay", [](TankControls& c) { c.decay = 4.0f; }},
        {"damping", [](TankControls& c) { c.damp = 0.9f; }},
        {"low cut", [](TankControls& c) { c.lowCut = 0.6f; }},
        {"bass multiply", [](TankControls& c) { c.bassMult = 2.5f; }},
        {"treble multiply", [](TankControls& c) { c.trebleMult = 0.2f; }},
        {"bass crossover", [](TankControls& c) { c.bassXover = 200.0f; }},
        {"treble crossover", [](TankControls& c) { c.trebleXover = 6000.0f; }},
    };
    // Read in the definition; the tank's output, on noise, stays the definition's (a line left on
    // its old design parts them once the noise has come round).
    const float fs = 48000.0f;
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (const Row& r : rows)
    {
        TankControls c;
        Twin twin(fs, TankType::hall, c);
        for (int n = 0; n < 64; ++n)
            twin.process(u(rng), u(rng));
        r.change(c);
        twin.setControls(c);
        for (int n = 0; n < 64; ++n)
            twin.process(u(rng), u(rng));
        Twin fresh(fs, TankType::hall, c);
        fresh.process(0.0f, 0.0f);
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 7; ++j)
                ASSERT_EQ(twin.reference->filterBank.filters[i].target[j], fresh.reference->filterBank.filters[i].target[j])
                    << r.name << ": line " << i << ", value " << j;
        // Long enough for the noise to come round the lines and through their filters.
        double level = 0.0;
        for (int n = 0; n < 6000; ++n)
        {
            twin.process(u(rng), u(rng));
            level += std::fabs(twin.reference->dcLeft.y1);
        }
        ASSERT_GT(level, 1.0) << r.name;
        EXPECT_EQ(twin.mismatches, 0) << r.name;
    }
}

TEST(ReverbTank, PreDelayCrossfadeRules)
{
    const float fs = 48000.0f;
    TankControls c;
    c.preDelay = 10.0f;
    auto tank = makeTank(fs, TankType::room, c);
    tank->process(0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(tank->inspect().preDelayNew, 480.0f);

    c.preDelay = 10.0f + 0.5f / 48.0f; // half a sample: ignored
    tank->setControls(c);
    tank->process(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(tank->inspect().preDelayFade, 1.0f);
    EXPECT_FLOAT_EQ(tank->inspect().preDelayNew, 480.0f);

    c.preDelay = 20.0f;
    tank->setControls(c);
    tank->process(0.0f, 0.0f, 1.0f);
    EXPECT_LT(tank->inspect().preDelayFade, 1.0f);
    EXPECT_FLOAT_EQ(tank->inspect().preDelayOld, 480.0f);
    EXPECT_FLOAT_EQ(tank->inspect().preDelayNew, 960.0f);

    c.preDelay = 40.0f; // waits for the running fade
    tank->setControls(c);
    int n = 1;
    while (tank->inspect().preDelayFade < 1.0f)
    {
        tank->process(0.0f, 0.0f, 1.0f);
        ++n;
        ASSERT_FLOAT_EQ(tank->inspect().preDelayNew, 960.0f);
    }
    EXPECT_NEAR(n, fs * 0.2f, 2);
    tank->process(0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(tank->inspect().preDelayOld, 960.0f);
    EXPECT_FLOAT_EQ(tank->inspect().preDelayNew, 1920.0f);
    EXPECT_EQ(tank->tailSamples(), static_cast<int>(std::ceil(tank->inspect().preDelayNew + fs * 0.15f)));
}

TEST(ReverbTank, WithoutMotionOffsetsRelaxAtTheDriftLimit)
{
    const float fs = 48000.0f;
    // The offsets read in the definition; the tank's output, on noise, stays the definition's
    // throughout (its reads follow the same walks).
    TankControls c;
    c.motion = 1.0f;
    c.drift = 4.0f;
    Twin twin(fs, TankType::room, c);
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n = 0; n < 48000; ++n)
        twin.process(u(rng), u(rng));
    const LineWalkers& walkers = twin.reference->walkers;
    double before[32];
    for (int i = 0; i < 32; ++i)
        before[i] = walkers.offset[i];
    c.motion = 0.0f;
    twin.setControls(c);
    const double maxStep = 1.0 - std::pow(2.0, -4.0 / 1200.0);
    for (int n = 0; n < 48000 * 4; ++n)
    {
        twin.process(u(rng), u(rng));
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_LE(std::fabs(walkers.offset[i] - before[i]), maxStep * (1.0 + 1e-9));
            before[i] = walkers.offset[i];
        }
    }
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(walkers.offset[i], 0.0, 1e-9);
    EXPECT_EQ(twin.mismatches, 0);
}

TEST(ReverbTank, DecayBelowFiftyMillisecondsActsAsFiftyMilliseconds)
{
    TankControls floor;
    floor.decay = 0.05f;
    auto reference = makeTank(48000.0f, TankType::room, floor);
    for (float decay : {0.04f, 0.0f, -2.0f})
    {
        TankControls c;
        c.decay = decay;
        auto tank = makeTank(48000.0f, TankType::room, c);
        const DecaySet got = tank->decaySet(), want = reference->decaySet();
        EXPECT_NEAR(got.midDecay, want.midDecay, want.midDecay * 1e-5) << decay;
        EXPECT_EQ(got.bassDecay, want.bassDecay) << decay;
        EXPECT_EQ(got.trebleDecay, want.trebleDecay) << decay;
    }
}

TEST(ReverbTank, DiffuserCoefficientsFollowDiffusion)
{
    // K = 0.2 + 0.5 d; rotation 0.3 d radians. With no rotation each channel is a plain allpass
    // chain, so the left input never reaches the right diffused signal: check through energy, in
    // the definition's diffuser; the tank's output stays the definition's.
    for (float d : {0.0f, 1.0f})
    {
        TankControls c;
        c.diffusion = d;
        c.decay = 0.05f;
        Twin twin(48000.0f, TankType::room, c);
        twin.process(1.0f, 0.0f);
        double right = 0.0;
        for (int n = 0; n < 2000; ++n)
        {
            twin.process(0.0f, 0.0f);
            for (const DelayLine& line : twin.reference->allpassB)
                right += std::fabs(line.readLinear(1.0f));
        }
        if (d == 0.0f)
            EXPECT_EQ(right, 0.0);
        else
            EXPECT_GT(right, 0.0);
        EXPECT_EQ(twin.mismatches, 0) << d;
    }
}

TEST(DiffuserRings, ReadLikeSeparateDelayLinesAcrossWraps)
{
    // The rings share one length (the longest delay's) and one clock; each must still read
    // exactly as a delay line of its own length would, through many wraps of both.
    for (int longest : {13, 61, 62, 457, 1990})
    {
        DiffuserRings rings;
        rings.allocate(longest);
        const int delays[2] = {1, longest};
        DelayLine lines[2];
        for (int r = 0; r < 2; ++r)
            lines[r].allocate(delays[r] + 1);
        std::mt19937 rng(static_cast<unsigned>(longest));
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        const size_t steps = 3 * rings.storage.size() / DiffuserRings::count + 5;
        for (size_t n = 0; n < steps; ++n)
        {
            for (int r = 0; r < 2; ++r)
            {
                const float x = u(rng);
                for (uint32_t p : {1u, static_cast<uint32_t>(delays[r])})
                    ASSERT_EQ(rings.readWhole(7 + r, p), lines[r].readWhole(p)) << longest << " " << n << " " << p;
                rings.write(7 + r, x);
                lines[r].write(x);
            }
            rings.advance();
        }
        rings.clear();
        EXPECT_EQ(rings.readWhole(8, 1), 0.0f);
    }
}

TEST(ReverbTank, BadControlsAndSampleRatesStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float fs : {22050.0f, 44100.0f, 192000.0f})
    {
        TankControls c;
        c.size = nan;
        c.decay = inf;
        c.damp = -inf;
        c.preDelay = nan;
        c.diffusion = 5.0f;
        c.motion = inf;
        c.bassMult = nan;
        c.trebleMult = -1.0f;
        c.bassXover = -100.0f;
        c.trebleXover = nan;
        c.drift = inf;
        c.motionRate = 0.0f;
        auto tank = makeTank(fs, TankType::hall, c);
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int n = 0; n < static_cast<int>(fs * 0.5f); ++n)
        {
            const StereoSample y = tank->process(u(rng), u(rng), 1.0f);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << fs << " " << n;
        }
        EXPECT_TRUE(std::isfinite(tank->decaySet().midDecay));
    }
}

// A tank takes its samples in chunks, reading every line for the whole chunk before writing any
// of it; a chunk must never read what it writes. Blocks of any length (chunks of up to 64) give
// the very samples that one-sample calls give, in every build, at the rates with the shortest and
// the longest lines, through size crossfades to the extremes, freeze and unfreeze, pre-delay
// crossfades, fast deep modulation and a clear. At 2 kHz the smallest size reads every line close
// to the write index (at 24 samples and below the sinc reads clamp to 24), which leaves room for
// short chunks only.
TEST(ReverbTank, BlocksGiveExactlyWhatSampleBySampleCallsGive)
{
    ScopedFlushDenormals ftz;
    struct Step
    {
        float seconds;
        void (*set)(TankControls&);
    };
    const Step script[] = {
        {0.00f, [](TankControls& c) { c.size = 0.0f; c.motion = 1.0f; c.motionRate = 8.0f; c.drift = 100.0f; }},
        {0.05f, [](TankControls& c) { c.size = 1.0f; }},
        {0.12f, [](TankControls& c) { c.freeze = true; c.size = 0.0f; }},
        {0.20f, [](TankControls& c) { c.freeze = false; c.preDelay = 40.0f; }},
        {0.30f, [](TankControls& c) { c.size = 0.3f; c.preDelay = 0.0f; c.decay = 0.05f; }},
    };
    const int blocks[] = {1, 5, 32, 33, 64, 300};
    for (KernelBuild build : {KernelBuild::baseline, KernelBuild::avx2, KernelBuild::avx512})
    {
        if (!kernelBuildSupported(build))
            continue;
        for (float fs : {2000.0f, 22050.0f, 192000.0f})
        {
            for (TankType type : {TankType::room, TankType::hall})
            {
                SCOPED_TRACE(std::string(kernelBuildName(build)) + " " + std::to_string(fs) + (type == TankType::room ? " room" : " hall"));
                ReverbTank single, chunked;
                single.prepare(fs, type, build);
                chunked.prepare(fs, type, build);
                TankControls c;
                std::mt19937 rng(4);
                std::uniform_real_distribution<float> u(-1.0f, 1.0f);
                const int total = static_cast<int>(fs * 0.4f);
                std::vector<float> inL(total), inR(total), gain(total, 0.8f);
                for (int n = 0; n < total; ++n)
                {
                    const bool burst = (n / static_cast<int>(fs * 0.03f)) % 4 == 0;
                    inL[n] = burst ? u(rng) : 0.0f;
                    inR[n] = burst ? u(rng) : 0.0f;
                }
                std::vector<float> outL(total), outR(total);
                size_t step = 0;
                int at = 0;
                for (int b = 0; at < total; ++b)
                {
                    while (step < std::size(script) && at >= static_cast<int>(script[step].seconds * fs))
                        script[step++].set(c);
                    if (b == 40)
                    {
                        single.clear();
                        chunked.clear();
                    }
                    single.setControls(c);
                    chunked.setControls(c);
                    const int n = std::min(blocks[b % std::size(blocks)], total - at);
                    chunked.process(&inL[at], &inR[at], &gain[at], &outL[at], &outR[at], n);
                    for (int j = at; j < at + n; ++j)
                    {
                        const StereoSample y = single.process(inL[j], inR[j], gain[j]);
                        ASSERT_EQ(outL[j], y.left) << "sample " << j;
                        ASSERT_EQ(outR[j], y.right) << "sample " << j;
                    }
                    at += n;
                }
                EXPECT_GT(rms(outL, 0, total), 1e-4);
            }
        }
    }
}

TEST(ReverbTank, APreDelayChangeKeepsTheLevelOfAnInPhaseSignalAndDipsAnAntiphaseOne)
{
    // A 100 Hz sine through a short, still room. Moving the pre-delay from 10 ms by a whole period
    // (to 20 ms) gives old and new reads that are the same signal: the correlation-corrected
    // crossfade keeps the level (a plain equal-power one would rise by 3 dB halfway). Moving it by
    // half a period (to 15 ms) gives opposite reads: the correlation counts as 0, so the plain
    // equal-power weights apply and the sum cancels halfway through, then comes back.
    const float fs = 48000.0f;
    const int period = 480, settle = 24000, fadeLength = 9600;
    struct Row
    {
        const char* name;
        float newPreDelay;
        double highestDb, lowestDb; // bounds of the windowed level relative to the settled one
    };
    const Row rows[] = {
        {"in phase", 20.0f, 0.1, -0.1},
        // The tank rings the dip back with a small overshoot.
        {"antiphase", 15.0f, 1.5, -12.0},
    };
    for (const Row& r : rows)
    {
        TankControls c;
        c.size = 0.0f;
        c.decay = 0.2f;
        c.motion = 0.0f;
        c.preDelay = 10.0f;
        auto tank = makeTank(fs, TankType::room, c);
        std::vector<float> left;
        const int total = settle + fadeLength + 19200;
        for (int n = 0; n < total; ++n)
        {
            if (n == settle)
            {
                c.preDelay = r.newPreDelay;
                tank->setControls(c);
            }
            const float x = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * n / period));
            left.push_back(tank->process(x, x, 1.0f).left);
        }
        const double settled = rms(left, settle - 4 * period, 4 * period);
        ASSERT_GT(settled, 1e-3) << r.name;
        double highest = -1e9, lowest = 1e9;
        for (int from = settle; from + period <= total; from += period / 4)
        {
            const double db = 20.0 * std::log10(rms(left, from, period) / settled + 1e-30);
            highest = std::max(highest, db);
            lowest = std::min(lowest, db);
        }
        EXPECT_LT(highest, r.highestDb) << r.name;
        if (r.lowestDb > -1.0)
        {
            EXPECT_GT(lowest, r.lowestDb) << r.name;
        }
        else
        {
            EXPECT_LT(lowest, r.lowestDb) << r.name << ": the opposite reads cancel halfway";
        }
        // Either way the level is back once the fade is over.
        EXPECT_NEAR(20.0 * std::log10(rms(left, total - 4 * period, 4 * period) / settled), 0.0, 0.1) << r.name;
        std::printf("[ pre-delay ] %-10s level from %+.2f dB to %+.2f dB\n", r.name, lowest, highest);
    }
}

TEST(ReverbTank, TheTailsLeftAndRightAreUncorrelated)
{
    // Independent noise bursts in, the tail from 0.1 s to 1.5 s out: the two output sign patterns
    // are orthogonal, so the correlation stays near 0; the hall's pre-mix signs leave it slightly
    // positive. One sign flipped in either output pattern moves it by about 2/32.
    ScopedFlushDenormals ftz;
    const float fs = 48000.0f;
    struct Row
    {
        TankType type;
        float size;
        double centre, tolerance;
    };
    const Row rows[] = {
        {TankType::room, 0.3f, 0.0, 0.025},
        {TankType::room, 0.8f, 0.0, 0.025},
        {TankType::hall, 0.3f, 0.025, 0.02},
        {TankType::hall, 0.8f, 0.025, 0.02},
    };
    for (const Row& row : rows)
        {
            const TankType type = row.type;
            const float size = row.size;
            TankControls c;
            c.size = size;
            c.decay = 2.5f;
            auto tank = makeTank(fs, type, c);
            std::mt19937 rng(5);
            std::uniform_real_distribution<float> u(-0.5f, 0.5f);
            double lr = 0.0, ll = 0.0, rr = 0.0;
            for (int n = 0; n < static_cast<int>(fs * 1.5f); ++n)
            {
                const bool on = n < 2400;
                const float inL = on ? u(rng) : 0.0f, inR = on ? u(rng) : 0.0f;
                const StereoSample y = tank->process(inL, inR, 1.0f);
                if (n >= 4800)
                {
                    lr += static_cast<double>(y.left) * y.right;
                    ll += static_cast<double>(y.left) * y.left;
                    rr += static_cast<double>(y.right) * y.right;
                }
            }
            const double rho = lr / std::sqrt(ll * rr);
            std::printf("[ L/R       ] %s size %.1f: correlation %+.4f\n", type == TankType::hall ? "hall" : "room", size, rho);
            EXPECT_NEAR(rho, row.centre, row.tolerance) << (type == TankType::hall ? "hall" : "room") << " size " << size;
        }
}
