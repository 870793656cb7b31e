#include "orlune/dsp/KernelBuild.h"
#include "orlune/dsp/OutputStage.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace orlune::dsp;

namespace
{
constexpr KernelBuild allBuilds[] = {KernelBuild::baseline, KernelBuild::avx2, KernelBuild::avx512};

// Sets an environment variable (or, given null, unsets it) for one scope, then puts back what the
// test run was started with: a run may force a build through ORLUNE_DSP_BUILD itself.
struct ScopedEnv
{
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        if (const char* before = std::getenv(name))
        {
            had = true;
            previous = before;
        }
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had)
            setenv(name, previous.c_str(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    bool had = false;
    std::string previous;
};

ControlSnapshot defaults()
{
    ControlSnapshot s;
    s.room.size = 0.3f;
    s.room.decay = 1.1f;
    s.room.preDelay = 5.0f;
    s.hall.size = 0.75f;
    s.hall.decay = 4.2f;
    s.hall.preDelay = 30.0f;
    for (TankControls* t : {&s.room, &s.hall})
    {
        t->diffusion = 0.7f;
        t->motion = 0.3f;
        t->lowCut = 0.1f;
        t->drift = 4.0f;
    }
    s.mix = 1.0f;
    return s;
}

// Stereo output of an output stage in the given build: noise for a quarter of the run, then
// silence; `change` may alter the controls at the start of any block.
template <typename Change>
std::vector<float> render(KernelBuild build, float fs, int samples, int block, ControlSnapshot c, Change change)
{
    ScopedFlushDenormals ftz;
    auto stage = std::make_unique<OutputStage>();
    stage->prepare(fs, build);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> out;
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    for (int start = 0; start < samples; start += block)
    {
        const int n = std::min(block, samples - start);
        for (int i = 0; i < n; ++i)
        {
            const bool on = start + i < samples / 4;
            l[i] = on ? u(rng) : 0.0f;
            r[i] = on ? u(rng) : 0.0f;
        }
        change(start, c);
        stage->process(c, l.data(), r.data(), n);
        for (int i = 0; i < n; ++i)
        {
            out.push_back(l[i]);
            out.push_back(r[i]);
        }
    }
    return out;
}

std::vector<float> render(KernelBuild build, float fs, int samples, int block, const ControlSnapshot& c)
{
    return render(build, fs, samples, block, c, [](int, ControlSnapshot&) {});
}

double rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}
} // namespace

TEST(KernelBuild, ResolvesToWhatTheProcessorRuns)
{
    // Without ORLUNE_DSP_BUILD, automatic is the best build the processor runs.
    ScopedEnv unforced("ORLUNE_DSP_BUILD", nullptr);
    EXPECT_EQ(resolveKernelBuild(KernelBuild::baseline), KernelBuild::baseline);
    for (KernelBuild b : allBuilds)
    {
        const KernelBuild got = resolveKernelBuild(b);
        EXPECT_TRUE(kernelBuildSupported(got)) << kernelBuildName(b);
        EXPECT_LE(static_cast<int>(got), static_cast<int>(b)) << kernelBuildName(b);
        if (kernelBuildSupported(b))
        {
            EXPECT_EQ(got, b) << kernelBuildName(b);
        }
    }
    const KernelBuild best = kernelBuildSupported(KernelBuild::avx512) ? KernelBuild::avx512
                           : kernelBuildSupported(KernelBuild::avx2) ? KernelBuild::avx2
                                                                     : KernelBuild::baseline;
    EXPECT_EQ(resolveKernelBuild(KernelBuild::automatic), best);
}

// Processors without AVX-512, or with neither AVX-512 nor AVX2, whatever is asked for.
TEST(KernelBuild, AProcessorLackingABuildFallsBackToTheBestItRuns)
{
    const auto noAvx512 = [](KernelBuild b) { return b != KernelBuild::avx512; };
    const auto baselineOnly = [](KernelBuild b) { return b == KernelBuild::baseline; };
    struct Case
    {
        bool (*supported)(KernelBuild);
        KernelBuild requested;
        const char* env;
        KernelBuild want;
    };
    const Case cases[] = {
        {noAvx512, KernelBuild::automatic, nullptr, KernelBuild::avx2},
        {noAvx512, KernelBuild::avx512, nullptr, KernelBuild::avx2},
        {noAvx512, KernelBuild::automatic, "avx512", KernelBuild::avx2},
        {noAvx512, KernelBuild::automatic, "baseline", KernelBuild::baseline},
        {baselineOnly, KernelBuild::automatic, nullptr, KernelBuild::baseline},
        {baselineOnly, KernelBuild::avx512, nullptr, KernelBuild::baseline},
        {baselineOnly, KernelBuild::avx2, nullptr, KernelBuild::baseline},
        {baselineOnly, KernelBuild::automatic, "avx2", KernelBuild::baseline},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::resolveKernelBuild(c.requested, c.env, c.supported), c.want)
            << kernelBuildName(c.requested) << " " << (c.env ? c.env : "(unset)");
}

TEST(KernelBuild, EnvironmentForcesABuildAtPrepare)
{
    struct Case
    {
        const char* value;
        KernelBuild want;
    };
    for (const Case c : {Case{"baseline", KernelBuild::baseline}, Case{"avx2", KernelBuild::avx2}, Case{"avx512", KernelBuild::avx512},
                         Case{"sse9", KernelBuild::automatic}, Case{"", KernelBuild::automatic}})
    {
        ScopedEnv env("ORLUNE_DSP_BUILD", c.value);
        const KernelBuild want = resolveKernelBuild(c.want == KernelBuild::automatic ? KernelBuild::avx512 : c.want);
        EXPECT_EQ(resolveKernelBuild(KernelBuild::automatic), want) << c.value;
        ReverbTank tank;
        tank.prepare(48000.0f, TankType::room);
        EXPECT_EQ(tank.build(), want) << c.value;
        // An explicit request wins over the environment.
        tank.prepare(48000.0f, TankType::room, KernelBuild::baseline);
        EXPECT_EQ(tank.build(), KernelBuild::baseline) << c.value;
    }
}

// The builds differ only in rounding: the AVX builds fuse multiply-adds (the float walkers, the
// filters, the sinc sums). In the feedback network those differences circulate without growing;
// the walkers' rounding moves read positions by up to depth x 1e-7 samples, which full motion at
// 96 kHz (13 samples of depth) turns into the largest differences. Measured: -101 to -113 dB RMS
// and -85 to -99 dB peak against the baseline render's RMS; held here to -95 dB RMS and -80 dB
// peak, far below audibility, while a real fault (a wrong tap, a lost line) shows near the signal's own level.
TEST(KernelBuild, EveryBuildRendersTheEngineWithinRoundingOfTheBaseline)
{
    struct Case
    {
        const char* name;
        float fs;
        void (*change)(int, ControlSnapshot&);
    };
    const Case cases[] = {
        {"defaults", 48000.0f, [](int, ControlSnapshot&) {}},
        {"size crossfade and pre-delay change", 44100.0f,
         [](int at, ControlSnapshot& c) {
             if (at >= 8000)
             {
                 c.hall.size = 0.2f;
                 c.room.preDelay = 40.0f;
             }
         }},
        {"freeze then release", 48000.0f,
         [](int at, ControlSnapshot& c) { c.room.freeze = c.hall.freeze = at >= 6000 && at < 16000; }},
        {"series, full motion, handover", 96000.0f,
         [](int at, ControlSnapshot& c) {
             c.series = true;
             c.room.motion = c.hall.motion = 1.0f;
             if (at >= 12000)
             {
                 c.changeCount = 1;
                 c.hall.decay = 8.0f;
             }
         }},
    };
    for (const Case& k : cases)
    {
        const std::vector<float> ref = render(KernelBuild::baseline, k.fs, 24000, 256, defaults(), k.change);
        const double level = rms(ref);
        ASSERT_GT(level, 1e-3) << k.name;
        for (KernelBuild b : {KernelBuild::avx2, KernelBuild::avx512})
        {
            if (!kernelBuildSupported(b))
                continue;
            const std::vector<float> got = render(b, k.fs, 24000, 256, defaults(), k.change);
            double peak = 0.0, power = 0.0;
            for (size_t i = 0; i < ref.size(); ++i)
            {
                const double d = static_cast<double>(got[i]) - ref[i];
                peak = std::max(peak, std::fabs(d));
                power += d * d;
            }
            const double rmsDb = 20.0 * std::log10(std::sqrt(power / static_cast<double>(ref.size())) / level + 1e-30);
            const double peakDb = 20.0 * std::log10(peak / level + 1e-30);
            EXPECT_LT(rmsDb, -95.0) << k.name << ", " << kernelBuildName(b);
            EXPECT_LT(peakDb, -80.0) << k.name << ", " << kernelBuildName(b);
        }
    }
}

// Each build at the lowest, common and highest rates, with blocks from 1 to 8192 samples: the
// output is finite, not silent, and the same whatever the block size.
TEST(KernelBuild, EveryBuildRunsAtEveryRateAndBlockSize)
{
    for (KernelBuild b : allBuilds)
    {
        if (!kernelBuildSupported(b))
            continue;
        for (float fs : {22050.0f, 44100.0f, 192000.0f})
        {
            const int samples = static_cast<int>(fs * 0.2f);
            const std::vector<float> whole = render(b, fs, samples, 8192, defaults());
            ASSERT_GT(rms(whole), 1e-3) << kernelBuildName(b) << " " << fs;
            for (float v : whole)
                ASSERT_TRUE(std::isfinite(v)) << kernelBuildName(b) << " " << fs;
            for (int block : {1, 37, 512})
                ASSERT_EQ(render(b, fs, samples, block, defaults()), whole) << kernelBuildName(b) << " " << fs << " block " << block;
        }
    }
}
