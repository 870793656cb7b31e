/*
 * Tests the delay line's power-of-two ring buffer: how allocate sizes it, and the linear,
 * whole-sample and sinc reads counted back from the latest write. It also covers the clamps each
 * read applies, the wrap of the write index, clear, and whether copies own their buffer. Expected
 * values are derived from sizes; for example, allocate(40) gives 64 slots, so readLinear keeps
 * positions between 1 and 62.
 */
#include "orlune/dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace orlune::dsp;

TEST(DelayLine, AllocateRoundsUpToAPowerOfTwoHoldingNPlusTwo)
{
    struct Case { int n; size_t length; };
    // The length is the smallest power of two holding at least n + 2, and never below 64: 62 + 2 =
    // 64 stays at 64, 63 + 2 = 65 gives 128, and 1386 + 2 = 1388 gives 2048. A negative n also
    // gets the 64 minimum.
    for (const Case c : {Case{0, 64}, Case{62, 64}, Case{63, 128}, Case{126, 128}, Case{1386, 2048},
                         Case{-5, 64}})
    {
        DelayLine line;
        line.allocate(c.n);
        EXPECT_EQ(line.length(), c.length) << c.n;
        EXPECT_EQ(line.getWriteIndex(), 0u);
    }
}

TEST(DelayLine, DefaultLineHoldsSixteenZeros)
{
    DelayLine line;
    // Before allocate, the line already holds 16 slots of zeros, so both kinds of read return 0.
    EXPECT_EQ(line.length(), 16u);
    EXPECT_EQ(line.readLinear(3.0f), 0.0f);
    EXPECT_EQ(line.readSinc(30.0), 0.0f);
}

TEST(DelayLine, LinearReadsCountBackFromTheLastWrite)
{
    DelayLine line;
    line.allocate(10);
    for (float x : {1.0f, 2.0f, 3.0f})
        line.write(x);
    // Position 1 is the most recent write (3) and position 2 the one before it; 1.5 blends the two
    // halfway, giving 2.5.
    EXPECT_EQ(line.readLinear(1.0f), 3.0f);
    EXPECT_EQ(line.readLinear(2.0f), 2.0f);
    EXPECT_EQ(line.readLinear(1.5f), 2.5f);
    EXPECT_EQ(line.readLinear(0.2f), 3.0f); // clamped to position 1
    // A NaN position clamps the same way as one below 1, so it lands on the latest sample.
    EXPECT_EQ(line.readLinear(std::numeric_limits<float>::quiet_NaN()), 3.0f);
    EXPECT_EQ(line.readLinear(1000.0f), line.readLinear(62.0f)); // clamped to length - 2
}

TEST(DelayLine, WriteIndexWrapsWithTheMask)
{
    DelayLine line;
    line.allocate(0);
    for (int n = 0; n < 64 + 5; ++n)
        line.write(static_cast<float>(n));
    // 69 writes into 64 slots leave the index at 69 & 63 = 5. Position 6 reaches back past slot 0
    // to the value 63, which was stored in the last slot.
    EXPECT_EQ(line.getWriteIndex(), 5u);
    EXPECT_EQ(line.readLinear(1.0f), 68.0f);
    EXPECT_EQ(line.readLinear(6.0f), 63.0f); // across the wrap
}

TEST(DelayLine, WholePositionReadsMatchLinearReads)
{
    // readWhole skips readLinear's clamp for positions already inside it, across the wrap too.
    DelayLine line;
    line.allocate(40);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // 64 x 3 + 17 writes carry the index round the 64-slot buffer three times, so every position
    // from 1 to 62 is compared on both sides of the wrap.
    for (int n = 0; n < 64 * 3 + 17; ++n)
    {
        line.write(u(rng));
        for (uint64_t i = 1; i <= 62; ++i)
            ASSERT_EQ(line.readWhole(i), line.readLinear(static_cast<float>(i))) << n << " " << i;
    }
}

namespace
{
DelayLine randomLine(int n, unsigned seed, int writes)
{
    DelayLine line;
    line.allocate(n);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < writes; ++i)
        line.write(u(rng));
    return line;
}
} // namespace

TEST(DelayLine, SincAtAnIntegerPositionReturnsThatSampleExactly)
{
    const DelayLine line = randomLine(200, 1, 300);
    // Positions start at 24, the lowest the sinc read accepts, as SincClampsToTheTapWindow shows.
    for (int p = 24; p < 200; p += 7)
        EXPECT_EQ(line.readSinc(p), line.readLinear(static_cast<float>(p))) << p;
}

TEST(DelayLine, SincOfAConstantLineIsThatConstant)
{
    DelayLine line;
    line.allocate(300);
    for (int i = 0; i < 600; ++i)
        line.write(0.75f);
    // A step of 3.3719 lands on many different fractional offsets, and a constant must come back
    // within 2e-6 at each one.
    for (double p = 24.0; p < 280.0; p += 3.3719)
        EXPECT_NEAR(line.readSinc(p), 0.75f, 2e-6) << p;
}

TEST(DelayLine, SincClampsToTheTapWindow)
{
    // allocate(200) needs 202 slots, giving 256. The sinc window therefore spans positions 24 to
    // 256 - 25 = 231, and NaN, huge negative and below-24 positions all read as 24.
    const DelayLine line = randomLine(200, 2, 500); // length 256
    EXPECT_EQ(line.readSinc(3.0), line.readSinc(24.0));
    EXPECT_EQ(line.readSinc(-1e9), line.readSinc(24.0));
    EXPECT_EQ(line.readSinc(std::numeric_limits<double>::quiet_NaN()), line.readSinc(24.0));
    EXPECT_EQ(line.readSinc(1e9), line.readSinc(256.0 - 25.0));
}

TEST(DelayLine, SincInterpolatesABandLimitedSine)
{
    DelayLine line;
    line.allocate(500);
    const double w = 2.0 * 3.14159265358979 * 0.05; // 0.05 cycles per sample
    const int writes = 700;
    for (int n = 0; n < writes; ++n)
        line.write(static_cast<float>(std::sin(w * n)));
    // Position p holds the sample written p writes ago: n = writes - p.
    for (double p = 30.0; p < 400.0; p += 17.37)
        EXPECT_NEAR(line.readSinc(p), std::sin(w * (writes - p)), 2e-4) << p;
}

TEST(DelayLine, ClearSilencesButKeepsLengthAndWriteIndex)
{
    DelayLine line = randomLine(100, 3, 77);
    const auto index = line.getWriteIndex();
    line.clear();
    // allocate(100) needs 102 slots, so the length is 128 both before and after clear.
    EXPECT_EQ(line.length(), 128u);
    EXPECT_EQ(line.getWriteIndex(), index);
    for (float p = 1.0f; p < 126.0f; p += 1.25f)
        EXPECT_EQ(line.readLinear(p), 0.0f);
    EXPECT_EQ(line.readSinc(50.5), 0.0f);
}

TEST(DelayLine, CopiesOwnTheirBuffer)
{
    DelayLine a = randomLine(100, 4, 50);
    // b is a copy of a, so clearing a must leave b's samples intact; the assignment back must
    // likewise give a its own buffer.
    DelayLine b = a;
    a.clear();
    EXPECT_NE(b.readLinear(1.0f), 0.0f);
    a = b;
    b.clear();
    EXPECT_NE(a.readLinear(1.0f), 0.0f);
}
