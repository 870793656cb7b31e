/*
 * Exercises the one-pole smoother and its helpers: a single stage stepping toward its target and
 * snapping onto it once within a tolerance that scales with magnitudes above one, a two-stage pair
 * fed by a shared coefficient, the coefficient derived from a sample rate and time constant, and
 * the smoothstep curve at its ends and middle.
 */
#include "orlune/dsp/Smoother.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orlune::dsp;

TEST(Smoother, SnapsExactlyOntoZeroInsteadOfTrailingIntoDenormals)
{
    Smoother s{1.0, 0.0, 0.5};
    int steps = 0;
    // The 1000-step cap turns a smoother that never snaps into a failed count rather than an
    // endless loop.
    while (s.current != 0.0 && steps < 1000)
    {
        s.step();
        ++steps;
    }
    // 0.5^40 < 1e-12 < 0.5^39: the 40th step lands on 0 exactly.
    EXPECT_EQ(steps, 40);
    EXPECT_EQ(s.current, 0.0);
}

TEST(Smoother, SnapToleranceIsRelativeAboveOne)
{
    // The constructor arguments read as current value, target and coefficient; a coefficient of 0
    // means any change seen after the step can only come from the snap.
    Smoother big{1000.0 + 5e-10, 1000.0, 0.0}; // within 1000 x 1e-12: snaps without moving
    big.step();
    EXPECT_EQ(big.current, 1000.0);
    Smoother small{0.5 + 5e-10, 0.5, 0.0}; // beyond 1e-12: stays
    small.step();
    EXPECT_NE(small.current, 0.5);
}

TEST(SmootherPair, RisesMonotonicallyToExactlyOne)
{
    SmootherPair p;
    // At 48 kHz, 15 ms is 720 samples, so each stage moves about 1/720 of its remaining gap per
    // sample.
    p.setCoefficient(smootherCoefficient(48000.0, 0.015));
    p.setTarget(1.0);
    float last = 0.0f;
    int n = 0;
    for (; n < 48000 * 5; ++n)
    {
        const float v = p.step();
        ASSERT_GE(v, last) << "sample " << n;
        ASSERT_LE(v, 1.0f);
        last = v;
        // Stop only once the float output and the second stage's double both sit exactly on the
        // target, so the assertions below check the snap and not just rounding to float.
        if (v == 1.0f && p.second.current == 1.0)
            break;
    }
    EXPECT_EQ(last, 1.0f);
    EXPECT_EQ(p.first.current, 1.0);
    // Reaching exactly 1 must take fewer than five seconds of samples, not merely the whole loop.
    EXPECT_LT(n, 48000 * 5);
}

TEST(SmootherPair, SnapPutsBothStagesOnTheValue)
{
    SmootherPair p;
    p.setCoefficient(0.01);
    // Snap both sets the output and retargets both stages, so the next step returns the value
    // unchanged even with a slow coefficient.
    p.snap(0.25);
    EXPECT_EQ(p.step(), 0.25f);
    EXPECT_EQ(p.first.target, 0.25);
    EXPECT_EQ(p.second.target, 0.25);
}

TEST(SmootherCoefficient, FollowsTheTimeConstantAndFloorsAtOneSample)
{
    EXPECT_NEAR(smootherCoefficient(48000.0, 0.015), 1.0 - std::exp(-1.0 / 720.0), 1e-15);
    // A zero time constant is floored at one sample: 1 - exp(-1/1).
    EXPECT_NEAR(smootherCoefficient(48000.0, 0.0), 1.0 - std::exp(-1.0), 1e-15);
}

TEST(Smoothstep, EndsAndMiddle)
{
    EXPECT_EQ(smoothstep(0.0f), 0.0f);
    EXPECT_EQ(smoothstep(1.0f), 1.0f);
    EXPECT_EQ(smoothstep(0.5f), 0.5f);
}
