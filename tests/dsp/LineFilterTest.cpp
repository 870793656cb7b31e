/*
 * Checks the per-line decay filter and its 32-lane bank against the trip gain 0.001^(T / decay),
 * the level left after one trip of T seconds through a line that falls 60 dB in decay seconds.
 * `preparedFilter` gives a single filter what a bank's prepare would, so singles and banks can be
 * compared. The single-filter tests cover how designs land: at once after a reset, smoothed in
 * later, and continuing from the current coefficients when a new design arrives mid-ramp. The bank
 * tests hold the bank to 32 single filters, and a settled run of several samples to one call per
 * sample.
 */
#include "orlune/dsp/LineFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace orlune::dsp;

namespace
{
LineFilter preparedFilter(double fs)
{
    LineFilter f;
    f.sampleRate = fs;
    // At 48 kHz this is 1 - exp(-16 / 480), about 0.0328.
    f.coefDown = 1.0 - std::exp(-16.0 / (fs * 0.01));
    f.reset();
    return f;
}

// For example, trip(0.03, 2.0) = 0.001^0.015, about 0.902.
double trip(double T, double decay) { return std::pow(0.001, T / decay); }
} // namespace

TEST(LineFilter, FirstDesignAfterResetIsTakenAtOnce)
{
    LineFilter f = preparedFilter(48000.0);
    const DecaySet set{2.0f, 3.0f, 0.5f, 400.0f, 3500.0f};
    f.design(0.03, set);
    EXPECT_TRUE(f.initialised);
    EXPECT_FALSE(f.needsUpdate);
    // current[6] is compared with the whole-band trip gain of the decay input.
    EXPECT_DOUBLE_EQ(f.current[6], trip(0.03, 2.0));
    EXPECT_EQ(f.current[0], f.target[0]);
    // The test expects target[1] to be kept as a logarithm and current[1] as its exponential.
    EXPECT_DOUBLE_EQ(f.current[1], std::exp(f.target[1]));
}

TEST(LineFilter, OneTripAtDcFallsByTheBassDecay)
{
    const double T = 0.04;
    LineFilter f = preparedFilter(48000.0);
    f.design(T, DecaySet{2.0f, 3.0f, 0.5f, 400.0f, 3500.0f});
    float y = 0.0f;
    // One second of DC lets the filter settle, so y is its DC gain: trip(0.04, 3.0), about 0.912.
    for (int n = 0; n < 48000; ++n)
        y = f.process(1.0f);
    EXPECT_NEAR(y, trip(T, 3.0), 1e-4);
}

TEST(LineFilter, LaterDesignsAreSmoothedInAndArriveExactly)
{
    LineFilter f = preparedFilter(48000.0);
    const DecaySet a{2.0f, 2.0f, 2.0f, 400.0f, 3500.0f};
    const DecaySet b{6.0f, 9.0f, 1.0f, 300.0f, 5000.0f};
    f.design(0.05, a);
    f.design(0.05, b);
    EXPECT_TRUE(f.needsUpdate);
    const double start = f.current[6];
    double last = start;
    double biggestStep = 0.0;
    int n = 0;
    // The loop stops once no update is pending and no ramp is left, with two seconds as a cap.
    for (; n < 48000 * 2 && (f.needsUpdate || f.rampLeft > 0); ++n)
    {
        f.process(0.0f);
        biggestStep = std::fmax(biggestStep, std::fabs(f.current[6] - last));
        EXPECT_GE(f.current[6], last - 1e-15); // a longer decay only raises the line gain
        last = f.current[6];
    }
    EXPECT_FALSE(f.needsUpdate);
    EXPECT_EQ(f.rampLeft, 0);
    EXPECT_DOUBLE_EQ(f.current[6], trip(0.05, 6.0));
    EXPECT_EQ(f.current[0], f.target[0]);
    // The ramp must spread the change over at least twenty steps.
    EXPECT_LT(biggestStep, (f.current[6] - start) / 20.0);
}

TEST(LineFilter, ADesignDuringARampContinuesFromWhereCurrentStands)
{
    LineFilter f = preparedFilter(48000.0);
    f.design(0.05, DecaySet{2.0f, 2.0f, 2.0f, 400.0f, 3500.0f});
    f.design(0.05, DecaySet{0.5f, 0.5f, 0.5f, 400.0f, 3500.0f});
    for (int n = 0; n < 40; ++n) // into the third ramp
        f.process(0.0f);
    ASSERT_GT(f.rampLeft, 0);
    const double before = f.current[6];
    f.design(0.05, DecaySet{8.0f, 8.0f, 8.0f, 400.0f, 3500.0f});
    double last = before;
    for (int n = 0; n < 64; ++n)
    {
        f.process(0.0f);
        EXPECT_LT(std::fabs(f.current[6] - last), 0.01) << n; // no jump towards the new target
        last = f.current[6];
    }
}

TEST(LineFilter, ResetKeepsTheDesignAndTakesTheNextAtOnce)
{
    LineFilter f = preparedFilter(48000.0);
    f.phase = 5;
    f.design(0.05, DecaySet{2.0f, 2.0f, 2.0f, 400.0f, 3500.0f});
    f.process(1.0f);
    f.reset();
    // After reset, counter takes the phase set before it.
    EXPECT_EQ(f.counter, 5);
    EXPECT_EQ(f.s1[0], 0.0f);
    // Reset keeps the current design and does not fall back to a default.
    EXPECT_DOUBLE_EQ(f.current[6], trip(0.05, 2.0));
    f.design(0.05, DecaySet{4.0f, 4.0f, 4.0f, 400.0f, 3500.0f});
    EXPECT_DOUBLE_EQ(f.current[6], trip(0.05, 4.0));
}

TEST(LineFilterBank, MatchesThirtyTwoFiltersRunOneByOne)
{
    LineFilterBank bank;
    bank.prepare(48000.0);
    LineFilter single[32];
    for (int i = 0; i < 32; ++i)
    {
        single[i] = preparedFilter(48000.0);
        single[i].phase = (-i) & 15;
        single[i].reset();
    }
    const auto designAll = [&](const DecaySet& set) {
        for (int i = 0; i < 32; ++i)
        {
            const double T = 0.01 + 0.002 * i;
            bank.design(i, T, set);
            single[i].design(T, set);
        }
    };
    designAll(DecaySet{2.0f, 3.0f, 0.6f, 400.0f, 3500.0f});
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float in[32], out[32];
    for (int n = 0; n < 6000; ++n)
    {
        if (n == 1000)
            designAll(DecaySet{0.7f, 5.0f, 0.2f, 250.0f, 6000.0f});
        if (n == 1003) // staggered: one line redesigned alone
        {
            bank.design(9, 0.05, DecaySet{9.0f, 9.0f, 9.0f, 400.0f, 3500.0f});
            single[9].design(0.05, DecaySet{9.0f, 9.0f, 9.0f, 400.0f, 3500.0f});
        }
        for (float& x : in)
            x = u(rng);
        bank.process(in, out);
        for (int i = 0; i < 32; ++i)
            ASSERT_NEAR(out[i], single[i].process(in[i]), 2e-5f) << "line " << i << " sample " << n;
    }
}

// Once every design has been smoothed in, a run of samples in one call gives exactly what one call
// per sample gives, and leaves the bank where those calls would (the next design and its ramp
// follow the same phases).
TEST(LineFilterBank, SettledRunsMatchSampleBySampleCalls)
{
    LineFilterBank a, b;
    a.prepare(44100.0);
    b.prepare(44100.0);
    const auto designAll = [&](LineFilterBank& bank, const DecaySet& set) {
        for (int i = 0; i < 32; ++i)
            bank.design(i, 0.02 + 0.003 * i, set);
    };
    designAll(a, DecaySet{1.5f, 4.0f, 0.5f, 300.0f, 5000.0f});
    designAll(b, DecaySet{1.5f, 4.0f, 0.5f, 300.0f, 5000.0f});
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> in(32 * 37), out(32 * 37);
    int settledRuns = 0;
    for (int block = 0; block < 400; ++block)
    {
        if (block == 200)
        {
            designAll(a, DecaySet{0.3f, 0.9f, 0.1f, 500.0f, 2500.0f});
            designAll(b, DecaySet{0.3f, 0.9f, 0.1f, 500.0f, 2500.0f});
        }
        // Runs of 1 to 37 samples, so that settling comes in the middle of runs of many lengths.
        const int n = 1 + block % 37;
        for (float& x : in)
            x = u(rng);
        // Only a settled bank takes the run path; `b` always goes sample by sample, and the
        // results must be bit-exact.
        if (a.settled())
        {
            ++settledRuns;
            a.processSettled(in.data(), out.data(), n);
        }
        else
            for (int s = 0; s < n; ++s)
                a.process(&in[32 * s], &out[32 * s]);
        for (int s = 0; s < n; ++s)
        {
            float want[32];
            b.process(&in[32 * s], want);
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ(out[32 * s + i], want[i]) << "block " << block << " sample " << s << " line " << i;
        }
        // The run path must leave the bank settled or unsettled just as the per-sample calls do.
        ASSERT_EQ(a.settled(), b.settled()) << block;
    }
    // Enough blocks must take the run path for the comparison to mean something.
    EXPECT_GT(settledRuns, 100);
}
