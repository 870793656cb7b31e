/*
 * Tests the control snapshot's defaults, which fields sameEngineSettings compares, how sanitised
 * treats NaN, infinite and out-of-range values, and that TankControls equality covers every field
 * listed in limits::tankFields plus freeze.
 */
#include "orlune/dsp/ControlSnapshot.h"
#include "orlune/dsp/Limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orlune::dsp;

TEST(ControlSnapshot, DefaultsMatchTheDesign)
{
    const ControlSnapshot s;
    EXPECT_EQ(s.room.size, 0.5f);
    EXPECT_EQ(s.room.decay, 2.5f);
    EXPECT_EQ(s.hall.trebleXover, 3500.0f);
    EXPECT_EQ(s.hall.drift, 4.0f);
    EXPECT_FALSE(s.room.freeze);
    EXPECT_EQ(s.blend, 0.5f);
    EXPECT_EQ(s.width, 1.0f);
    EXPECT_EQ(s.mix, 0.3f);
    EXPECT_EQ(s.duckThresholdDb, -30.0f);
    EXPECT_EQ(s.duckReleaseMs, 300.0f);
    EXPECT_EQ(s.changeCount, 0);
}

// The output-stage fields (mix, output level, duck amount, threshold and release, change count)
// may all differ while the engine settings still match; each lambda below then changes one engine
// field on a fresh default snapshot and expects a mismatch.
TEST(ControlSnapshot, EngineSettingsIgnoreOutputStageFieldsOnly)
{
    ControlSnapshot a, b;
    b.mix = 0.9f;
    b.outputDb = -6.0f;
    b.duck = 1.0f;
    b.duckThresholdDb = -10.0f;
    b.duckReleaseMs = 50.0f;
    b.changeCount = 7;
    EXPECT_TRUE(sameEngineSettings(a, b));

    const auto differs = [&](auto change) {
        ControlSnapshot c;
        change(c);
        return !sameEngineSettings(a, c);
    };
    EXPECT_TRUE(differs([](ControlSnapshot& c) { c.room.size = 0.1f; }));
    EXPECT_TRUE(differs([](ControlSnapshot& c) { c.hall.freeze = true; }));
    EXPECT_TRUE(differs([](ControlSnapshot& c) { c.hall.drift = 5.0f; }));
    EXPECT_TRUE(differs([](ControlSnapshot& c) { c.blend = 0.0f; }));
    EXPECT_TRUE(differs([](ControlSnapshot& c) { c.series = true; }));
    EXPECT_TRUE(differs([](ControlSnapshot& c) { c.width = 0.5f; }));
}

// A NaN field makes a snapshot differ even from itself, so a NaN control never reads as unchanged.
TEST(ControlSnapshot, NaNNeverMatches)
{
    ControlSnapshot a;
    a.room.decay = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(sameEngineSettings(a, a));
}

// NaN fields take their default (size, trebleMult, trebleXover), while infinities and finite
// out-of-range values go to the nearest bound: decay +inf to 20, damp -inf to 0, preDelay 1e9 to
// 250, diffusion 3 to 1, bassMult 9 to 4, bassXover 1 to 80, motionRate 0 to 0.1.
TEST(TankControlsSanitised, NaNTakesTheDefaultAndEverythingElseIsHeldToItsRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TankControls c;
    c.size = nan;
    c.decay = inf;
    c.damp = -inf;
    c.preDelay = 1e9f;
    c.diffusion = 3.0f;
    c.motion = -1.0f;
    c.bassMult = 9.0f;
    c.trebleMult = nan;
    c.bassXover = 1.0f;
    c.trebleXover = nan;
    c.drift = 1e6f;
    c.motionRate = 0.0f;
    const TankControls s = sanitised(c);
    const TankControls d;
    EXPECT_EQ(s.size, d.size);
    EXPECT_EQ(s.decay, 20.0f);
    EXPECT_EQ(s.damp, 0.0f);
    EXPECT_EQ(s.preDelay, 250.0f);
    EXPECT_EQ(s.diffusion, 1.0f);
    EXPECT_EQ(s.motion, 0.0f);
    EXPECT_EQ(s.bassMult, 4.0f);
    EXPECT_EQ(s.trebleMult, d.trebleMult);
    EXPECT_EQ(s.bassXover, 80.0f);
    EXPECT_EQ(s.trebleXover, d.trebleXover);
    EXPECT_EQ(s.drift, 20.0f);
    EXPECT_EQ(s.motionRate, 0.1f);
}

// Values already in range come back unchanged, freeze included, so sanitised can be applied to
// controls that are already clean.
TEST(TankControlsSanitised, InRangeValuesAndShortDecaysPassThrough)
{
    TankControls c;
    c.decay = 0.01f; // the design's 0.05 s floor applies later
    c.size = 0.25f;
    c.bassMult = 0.1f;
    c.trebleMult = 2.0f;
    c.preDelay = 17.5f;
    c.freeze = true;
    const TankControls s = sanitised(c);
    EXPECT_TRUE(s == c);
}

TEST(TankControlsEquality, EveryFieldTakesPart)
{
    const TankControls base;
    // Adds 0.25 through each member pointer in limits::tankFields, so a listed field that
    // operator== skipped would fail here; freeze is not in that list and is checked on its own
    // below.
    for (const auto& f : limits::tankFields)
    {
        TankControls other = base;
        other.*f.field += 0.25f;
        EXPECT_FALSE(base == other);
        EXPECT_TRUE(base != other);
    }
    TankControls frozen = base;
    frozen.freeze = true;
    EXPECT_FALSE(base == frozen);
    EXPECT_TRUE(base == TankControls{});
}
