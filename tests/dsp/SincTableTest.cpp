/*
 * Checks the shared windowed-sinc interpolation table. Its end rows are unit impulses one tap
 * apart, every row sums to one, the middle row is symmetric, and rowPair lays out each row
 * reversed, followed by its difference to the next row.
 */
#include "orlune/dsp/SincTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orlune::dsp;

TEST(SincTable, EndRowsAreImpulses)
{
    const auto& table = SincTable::instance();
    for (int t = 0; t < SincTable::taps; ++t)
    {
        // Row 0 puts all its weight on tap 23 and row 512 on tap 24, so stepping through every
        // phase moves the peak exactly one tap.
        EXPECT_EQ(table.tap(0, t), t == 23 ? 1.0f : 0.0f) << t;
        EXPECT_EQ(table.tap(512, t), t == 24 ? 1.0f : 0.0f) << t;
    }
}

TEST(SincTable, EveryRowSumsToOne)
{
    const auto& table = SincTable::instance();
    // The bound is inclusive: row phases exists so that row k + 1 is valid at the last phase.
    for (int k = 0; k <= SincTable::phases; ++k)
    {
        double sum = 0.0;
        for (int t = 0; t < SincTable::taps; ++t)
            sum += table.tap(k, t);
        EXPECT_NEAR(sum, 1.0, 1e-6) << "row " << k;
    }
}

TEST(SincTable, HalfPhaseRowIsSymmetricWindowedSinc)
{
    const auto& table = SincTable::instance();
    // At phase 256 the taps sit at x = j - 0.5: symmetric about the centre between taps 23 and 24.
    for (int t = 0; t < 24; ++t)
        EXPECT_NEAR(table.tap(256, t), table.tap(256, 47 - t), 1e-7) << t;
    EXPECT_GT(table.tap(256, 23), 0.6f);
    EXPECT_LT(table.tap(256, 22), 0.0f);
}

TEST(SincTable, DifferenceRowsFollowTheirRows)
{
    const auto& table = SincTable::instance();
    for (int k : {0, 1, 255, 511})
    {
        const float* pair = table.rowPair(k);
        for (int t = 0; t < SincTable::taps; ++t)
        {
            // rowPair stores tap t at 47 - t, with the differences in the second 48 floats.
            const int u = 47 - t;
            EXPECT_EQ(pair[u], table.tap(k, t));
            EXPECT_EQ(pair[48 + u], table.tap(k + 1, t) - table.tap(k, t));
        }
    }
}

TEST(SincTable, IsOneSharedInstance) { EXPECT_EQ(&SincTable::instance(), &SincTable::instance()); }
