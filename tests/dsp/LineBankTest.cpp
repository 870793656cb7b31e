#include "orlune/dsp/DelayLine.h"
#include "orlune/dsp/Hadamard.h"
#include "orlune/dsp/LineBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace orlune::dsp;

namespace
{
// The builds this processor runs; the others are covered where they run.
std::vector<KernelBuild> supportedBuilds()
{
    std::vector<KernelBuild> builds;
    for (KernelBuild b : {KernelBuild::baseline, KernelBuild::avx2, KernelBuild::avx512})
        if (kernelBuildSupported(b))
            builds.push_back(b);
    return builds;
}

// A bank and 32 DelayLines sized alike and written with the same unit-scale noise: the lines
// are the definition the bank must reproduce. Short lines make windows straddle the ring's end
// at many write positions.
struct Twin
{
    LineBank bank;
    std::vector<DelayLine> lines = std::vector<DelayLine>(LineBank::size);
    std::mt19937 rng{5};

    explicit Twin(KernelBuild build)
    {
        int sizes[LineBank::size];
        for (int i = 0; i < LineBank::size; ++i)
        {
            sizes[i] = 40 + 97 * i; // 64 to 4096 samples
            lines[i].allocate(sizes[i]);
        }
        bank.allocate(sizes, build);
    }

    void write()
    {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        float x[LineBank::size];
        for (int i = 0; i < LineBank::size; ++i)
        {
            x[i] = u(rng);
            lines[i].write(x[i]);
        }
        bank.write(x);
    }
};

float relativeError(float got, float want)
{
    return std::fabs(got - want) / std::max(1.0f, std::fabs(want));
}
} // namespace

TEST(LineBank, LinesAreSizedAsDelayLinesAndStartAtIndexZero)
{
    int sizes[LineBank::size];
    for (int i = 0; i < LineBank::size; ++i)
        sizes[i] = i == 0 ? -5 : (i == 1 ? 62 : (i == 2 ? 63 : 1386 + i));
    LineBank bank;
    bank.allocate(sizes, KernelBuild::baseline);
    for (int i = 0; i < LineBank::size; ++i)
    {
        DelayLine line;
        line.allocate(sizes[i]);
        EXPECT_EQ(bank.length(i), line.length()) << i;
        EXPECT_EQ(bank.writeIndex(i), 0u) << i;
    }
}

// Every line, every write position over several wraps of the short lines, reads of up to 11
// samples ahead (two spans, the second partial) at positions across the whole range (clamps and
// NaN included where a read of the current sample may take them), and the linear reads of freeze.
// Each read ahead is checked against the definition once its sample has come.
TEST(LineBank, ReadsOfEveryLineMatchTheDefinitionInEveryBuild)
{
    constexpr int ahead = 11;
    for (KernelBuild build : supportedBuilds())
    {
        SCOPED_TRACE(kernelBuildName(build));
        Twin t(build);
        EXPECT_EQ(t.bank.build(), build);
        std::uniform_real_distribution<double> within(0.0, 1.0);
        std::uniform_real_distribution<double> anywhere(-10.0, 1.05);
        std::vector<std::vector<double>> pos(LineBank::size, std::vector<double>(ahead));
        std::vector<std::vector<float>> out(LineBank::size, std::vector<float>(ahead));
        float worst = 0.0f;
        for (int n = 0; n < 1500; n += ahead)
        {
            for (int i = 0; i < LineBank::size; ++i)
            {
                const double len = static_cast<double>(t.bank.length(i));
                // Sample j may read from position j + 24 (its window then ends on the sample
                // written just before the first read) up to the far clamp and beyond.
                for (int j = 0; j < ahead; ++j)
                    pos[i][j] = j + 24.0 + within(t.rng) * (len - j - 24.0) * (n % 2 == 0 ? 0.05 : 1.1);
                if (n % 3 == 0)
                    pos[i][0] = i == 3 ? std::numeric_limits<double>::quiet_NaN() : anywhere(t.rng) * len;
                if (i == 5)
                    pos[i][1] = 30.0; // whole position: an exact sample
                t.bank.readSinc(i, pos[i].data(), ahead, out[i].data());
            }
            for (int j = 0; j < ahead; ++j)
            {
                for (int i = 0; i < LineBank::size; ++i)
                {
                    const float want = t.lines[i].readSinc(pos[i][j]);
                    ASSERT_EQ(t.bank.readSincScalar(i, pos[i][j]), want) << n << " line " << i;
                    worst = std::max(worst, relativeError(out[i][j], want));
                    ASSERT_LE(relativeError(out[i][j], want), 1e-6f) << n << " line " << i << " ahead " << j << " at " << pos[i][j];
                    const auto frozen = static_cast<float>(std::round(pos[i][j]));
                    ASSERT_EQ(t.bank.readLinear(i, frozen), t.lines[i].readLinear(frozen)) << n << " line " << i;
                }
                if (j == 1)
                {
                    ASSERT_EQ(out[5][1], t.lines[5].readLinear(30.0f));
                }
                t.write();
            }
            for (float p : {-1.0f, 0.5f, 2.25f, 1e9f, std::numeric_limits<float>::quiet_NaN()})
                ASSERT_EQ(t.bank.readLinear(7, p), t.lines[7].readLinear(p)) << p;
        }
        EXPECT_GT(worst, 0.0f); // the fast sums are formed in another order: not a copy of the definition
    }
}

// Runs of samples written at once, of lengths that take whole groups of eight, a remainder or
// both, at every write position over several wraps: the lines hold what one sample at a time
// gives, guard copies included (the sinc windows that straddle the ring's end read them).
TEST(LineBank, RunsOfSamplesLandAsOneSampleAtATime)
{
    for (KernelBuild build : supportedBuilds())
    {
        SCOPED_TRACE(kernelBuildName(build));
        Twin t(build);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        const int runs[] = {1, 3, 8, 13, 16, 32, 31, 7};
        std::vector<float> rows(32 * LineBank::size);
        for (int n = 0, r = 0; n < 1200; ++r)
        {
            const int count = runs[r % 8];
            for (int s = 0; s < count; ++s)
                for (int i = 0; i < LineBank::size; ++i)
                {
                    rows[s * LineBank::size + i] = u(t.rng);
                    t.lines[i].write(rows[s * LineBank::size + i]);
                }
            t.bank.write(rows.data(), count);
            n += count;
            for (int i = 0; i < LineBank::size; ++i)
            {
                const auto len = static_cast<int>(t.bank.length(i));
                for (int p = 1; p <= std::min(len - 2, 80); ++p)
                    ASSERT_EQ(t.bank.readLinear(i, static_cast<float>(p)), t.lines[i].readLinear(static_cast<float>(p)))
                        << n << " line " << i << " at " << p;
                for (const double p : {24.5, len - 25.0, len * 0.5 + 0.25})
                {
                    float got;
                    t.bank.readSinc(i, &p, 1, &got);
                    ASSERT_LE(relativeError(got, t.lines[i].readSinc(p)), 1e-6f) << n << " line " << i << " at " << p;
                }
            }
        }
    }
}

TEST(LineBank, ClearSilencesButKeepsLengthsAndWriteIndex)
{
    Twin t(resolveKernelBuild(KernelBuild::automatic));
    for (int n = 0; n < 100; ++n)
        t.write();
    t.bank.clear();
    for (int i = 0; i < LineBank::size; ++i)
    {
        EXPECT_EQ(t.bank.writeIndex(i), 100u % t.bank.length(i)) << i;
        const double pos[3] = {24.0 + 0.5 * i, 30.25, 40.0};
        float out[3];
        t.bank.readSinc(i, pos, 3, out);
        EXPECT_EQ(out[0], 0.0f) << i;
        EXPECT_EQ(out[1], 0.0f) << i;
        EXPECT_EQ(out[2], 0.0f) << i;
        EXPECT_EQ(t.bank.readLinear(i, 1.5f), 0.0f) << i;
    }
}

TEST(HadamardMix, EqualsTheNormalisedMatrixProduct)
{
    // H[i][j] = (-1)^popcount(i AND j) / sqrt 32, the Sylvester matrix the transform factors.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int trial = 0; trial < 20; ++trial)
    {
        alignas(32) float in[32];
        for (float& x : in)
            x = trial == 0 ? 0.0f : u(rng);
        if (trial == 0)
            in[5] = 1.0f; // a unit vector: one column of the matrix
        detail::Float8 out[4];
        hadamardMix(in, out);
        for (int i = 0; i < 32; ++i)
        {
            double want = 0.0;
            for (int j = 0; j < 32; ++j)
                want += (__builtin_popcount(i & j) % 2 ? -1.0 : 1.0) * in[j];
            want /= std::sqrt(32.0);
            EXPECT_NEAR(out[i / 8][i % 8], want, 1e-6) << trial << " row " << i;
        }
    }
}
