/*
 * Tests the pieces of the decay design: crossover spacing, per-band decays with their clamps and
 * floors, the shelf design's end gains and corner limits, the log-frequency weighting of band
 * decays, the cached input gain, and solveMidDecay's search for an internal decay that meets the
 * request within the cap on the longest ringing frequency.
 */
#include "orlune/dsp/Calibration.h"
#include "orlune/dsp/DecayDesign.h"
#include "orlune/dsp/InputGain.h"
#include "orlune/dsp/Shelf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orlune::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Sets only the five decay-related fields and leaves everything else at the TankControls defaults.
TankControls decayControls(float decay, float bassMult, float lowCut, float trebleMult, float damp)
{
    TankControls c;
    c.decay = decay;
    c.bassMult = bassMult;
    c.lowCut = lowCut;
    c.trebleMult = trebleMult;
    c.damp = damp;
    return c;
}
} // namespace

// Crossovers closer than an octave are spread to one octave around their geometric mean: sqrt(800
// x 1200) = 979.8 Hz, giving 979.8 / sqrt 2 = 692.8 and 979.8 x sqrt 2 = 1385.6. The pair 400 and
// 3500 Hz is already wider than an octave and is kept.
TEST(Crossovers, CloseCrossoversMoveToAnOctaveAroundTheirMean)
{
    TankControls c;
    c.bassXover = 800.0f;
    c.trebleXover = 1200.0f;
    const Crossovers moved = crossovers(c);
    EXPECT_NEAR(moved.bassXover, 692.8, 0.05);
    EXPECT_NEAR(moved.trebleXover, 1385.6, 0.05);
    EXPECT_NEAR(moved.bassXover * moved.trebleXover, 800.0 * 1200.0, 1.0);

    c.bassXover = 400.0f;
    c.trebleXover = 3500.0f;
    const Crossovers kept = crossovers(c);
    EXPECT_EQ(kept.bassXover, 400.0f);
    EXPECT_EQ(kept.trebleXover, 3500.0f);
}

// The cases trace the rule: the bands start at decay x multiply (2 x 1.3 = 2.6, 2 x 0.5 = 1.0).
// Damping 1 takes the 1.0 s treble to 0.1 and damping 0.5 to 0.55, halfway. Low cut 1 takes the
// 2.0 s bass to 0.2. Multiplies are clamped (9 to 4 gives 8, 0.01 to 0.05 gives 0.1), and every
// band is floored at 0.05 s.
TEST(BandDecays, MultipliesShortenedByLowCutAndDamping)
{
    struct Case { TankControls c; float bass; float treble; };
    const Case cases[] = {
        {decayControls(2.0f, 1.3f, 0.0f, 0.5f, 1.0f), 2.6f, 0.1f},
        {decayControls(2.0f, 1.3f, 0.0f, 0.5f, 0.5f), 2.6f, 0.55f},
        {decayControls(2.0f, 1.0f, 1.0f, 1.0f, 0.0f), 0.2f, 2.0f},
        {decayControls(2.0f, 9.0f, 0.0f, 0.01f, 0.0f), 8.0f, 0.1f},          // multiplies clamped
        {decayControls(0.01f, 1.0f, 0.0f, 1.0f, 0.0f), 0.05f, 0.05f},        // decay floor
        {decayControls(0.3f, 0.1f, 1.0f, 1.0f, 0.0f), 0.05f, 0.3f},          // bass floor
        {decayControls(std::nanf(""), 1.0f, 0.0f, 1.0f, 0.0f), 0.05f, 0.05f}, // NaN acts as the floor
    };
    for (const Case& k : cases)
    {
        const BandDecays b = bandDecays(k.c);
        EXPECT_NEAR(b.bassDecay, k.bass, 1e-6f) << k.c.decay;
        EXPECT_NEAR(b.trebleDecay, k.treble, 1e-6f) << k.c.decay;
    }
}

// The response is lowLog at DC and highLog at pi, but highLog is shifted from the requested 0.2 by
// the corner: -0.3 + 0.5 / (m^2 + 1) with m = 2f / fs. For example, 3500 Hz at 44,100 Hz gives m =
// 0.159 and highLog = 0.188.
TEST(DesignShelf, EndsOfTheResponseAreTheLogGains)
{
    for (double fs : {44100.0, 96000.0})
        for (double f : {120.0, 400.0, 3500.0})
        {
            const ShelfDesign s = designShelf(fs, f, -0.3, 0.2);
            EXPECT_NEAR(shelfLogMagnitude(s, 0.0), -0.3, 1e-12);
            EXPECT_NEAR(shelfLogMagnitude(s, pi), s.highLog, 1e-9);
            const double m = 2.0 * f / fs;
            EXPECT_NEAR(s.highLog, -0.3 + 0.5 / (m * m + 1.0), 1e-12);
            EXPECT_GT(s.G, 0.0);
            EXPECT_LT(s.G, 0.5);
        }
}

// With equal gains the shelf is flat at 0.1 for every frequency, and G follows the closed form
// computed here from sin(pi f / fs) and m = 2f / fs.
TEST(DesignShelf, FlatShelfTakesTheClosedForm)
{
    const double fs = 48000.0, f = 1000.0;
    const ShelfDesign s = designShelf(fs, f, 0.1, 0.1);
    EXPECT_EQ(s.lowLog, s.highLog);
    const double sn = std::sin(pi * f / fs), m = 2.0 * f / fs, r = 2.0 / (m * m + 1.0);
    const double u = (1.0 / (sn * sn) - r) / (r - 1.0);
    EXPECT_DOUBLE_EQ(s.G, 1.0 / (std::sqrt(u + 1.0) + 1.0));
    for (double w : {0.01, 0.3, 2.0})
        EXPECT_NEAR(shelfLogMagnitude(s, w), 0.1, 1e-12);
    // The general form approaches the closed form as the gains meet.
    EXPECT_NEAR(designShelf(fs, f, 0.1, 0.1 + 1e-7).G, s.G, 1e-6);
}

// Corners are held to 10 Hz .. 0.45 fs (21,600 Hz at 48 kHz), so 1 MHz and 1 Hz design the same G
// as those bounds.
TEST(DesignShelf, CornerFrequencyIsClamped)
{
    EXPECT_EQ(designShelf(48000.0, 1e6, 0.0, -1.0).G, designShelf(48000.0, 21600.0, 0.0, -1.0).G);
    EXPECT_EQ(designShelf(48000.0, 1.0, 0.0, -1.0).G, designShelf(48000.0, 10.0, 0.0, -1.0).G);
}

// Weights are each band's share of ln(20 kHz / 20 Hz) = ln 1000. With crossovers at 400 and 3500
// Hz, bass gets 0.434, treble 0.252 and the middle 0.314, so 4, 1 and 2 s average to about 2.61 s.
// Crossovers at 20 Hz and 20 kHz leave only the middle band.
TEST(WeightedDecay, AveragesTheBandsOverLogFrequency)
{
    DecaySet set{2.0f, 4.0f, 1.0f, 400.0f, 3500.0f};
    const double L = std::log(1000.0);
    const double wb = std::log(20.0) / L, wt = std::log(20000.0 / 3500.0) / L;
    EXPECT_NEAR(weightedDecay(set), wt * 1.0 + wb * 4.0 + (1.0 - wb - wt) * 2.0, 1e-6);
    set.bassXover = 20.0f;
    set.trebleXover = 20000.0f;
    EXPECT_NEAR(weightedDecay(set), 2.0f, 1e-6);
}

// The gain is sqrt(reference / tankEnergy) for the type, size and decay, so the reference settings
// give exactly 1.
TEST(InputGain, IsOneAtTheReferenceSettingsAndCached)
{
    InputGainCache room;
    room.reference = referenceEnergy(TankType::room);
    EXPECT_EQ(inputGain(room, TankType::room, 0.3f, 1.2f), 1.0f);
    InputGainCache hall;
    hall.reference = referenceEnergy(TankType::hall);
    EXPECT_EQ(inputGain(hall, TankType::hall, 0.75f, 4.5f), 1.0f);

    // A second ask with the same size and decay does not recompute: a changed reference shows only
    // once the settings change.
    room.reference *= 4.0;
    EXPECT_EQ(inputGain(room, TankType::room, 0.3f, 1.2f), 1.0f);
    // After a changed decay the cache recomputes, now with four times the reference, so the gain
    // is sqrt(4 x reference / energy at 1.25 s).
    EXPECT_FLOAT_EQ(inputGain(room, TankType::room, 0.3f, 1.25f),
                    std::sqrt(room.reference / tankEnergy(TankType::room, 0.3f, 1.25f)));
}

// A longer decay stores more energy and so gets less input gain; the extremes of size and decay
// still give finite gains and positive energy.
TEST(InputGain, LongerOrLargerTanksGetLessInput)
{
    InputGainCache c;
    c.reference = referenceEnergy(TankType::room);
    const float base = inputGain(c, TankType::room, 0.3f, 1.2f);
    EXPECT_LT(inputGain(c, TankType::room, 0.3f, 8.0f), base);
    EXPECT_GT(inputGain(c, TankType::room, 0.3f, 0.3f), base);
    EXPECT_TRUE(std::isfinite(inputGain(c, TankType::room, 1.0f, 20.0f)));
    EXPECT_TRUE(std::isfinite(inputGain(c, TankType::room, 0.0f, 0.0f)));
    EXPECT_GT(tankEnergy(TankType::hall, 1.0f, 20.0f), 0.0);
}

// For each rate and case, the longest estimate over 100 Hz .. 6400 Hz in half-octave steps must
// stay under 1.25 x the longest requested band decay. If the mean of the 500 Hz and 1 kHz
// estimates falls short while still reachable, the cap must be the reason. If the cap is not
// reached, the mean meets the request, or the search stays at 16 x the decay when even that falls
// short.
TEST(SolveMidDecay, CalibratedEstimateMeetsTheRequestUnderTheCap)
{
    struct Case { TankType type; float size, decay, bassMult, trebleMult, damp, lowCut; };
    const Case cases[] = {
        {TankType::room, 0.0f, 0.3f, 1.3f, 0.5f, 0.5f, 0.0f},
        {TankType::room, 0.5f, 1.2f, 1.0f, 1.0f, 0.0f, 0.0f},
        {TankType::hall, 1.0f, 4.5f, 4.0f, 2.0f, 0.0f, 0.0f},
        {TankType::hall, 0.5f, 12.0f, 0.25f, 0.1f, 1.0f, 1.0f},
        {TankType::room, 1.0f, 20.0f, 1.3f, 0.5f, 0.5f, 0.1f},
        // The bass shelf pulls the middle band down; reaching the request there would make some
        // frequency ring past the cap, which holds the internal decay down instead.
        {TankType::room, 0.6f, 2.0f, 0.5f, 1.0f, 0.0f, 0.5f},
    };
    for (double fs : {44100.0, 48000.0, 96000.0})
        for (const Case& k : cases)
        {
            TankControls c;
            c.size = k.size;
            c.decay = k.decay;
            c.bassMult = k.bassMult;
            c.trebleMult = k.trebleMult;
            c.damp = k.damp;
            c.lowCut = k.lowCut;
            const double T = solveMidDecay(c, k.type, fs);
            const double avg = (estimateRt60(c, k.type, fs, T, 500.0) + estimateRt60(c, k.type, fs, T, 1000.0)) / 2.0;
            const BandDecays b = bandDecays(c);
            const double cap = 1.25 * std::fmax(k.decay, std::fmax(b.bassDecay, b.trebleDecay));
            double longest = 0.0;
            for (int j = 0; j <= 12; ++j)
                longest = std::fmax(longest, estimateRt60(c, k.type, fs, T, 100.0 * std::pow(std::sqrt(2.0), j)));
            // Strong shelves can hold the middle band below the request even at 16 x the decay:
            // the search then keeps 16 x the decay, as long as the cap allows.
            const double top = 16.0 * k.decay;
            // The request is reachable when the mean of the two estimates at the search's upper
            // bound exceeds it.
            const bool reachable = (estimateRt60(c, k.type, fs, top, 500.0) + estimateRt60(c, k.type, fs, top, 1000.0)) / 2.0 > k.decay;
            EXPECT_LE(longest, cap * (1.0 + 1e-6)) << k.decay << " at " << fs;
            if (avg < k.decay * (1.0 - 1e-5) && reachable)
            {
                // The cap holds the decay down: the search stops on the cap, not below it.
                EXPECT_NEAR(longest, cap, cap * 1e-5) << k.decay << " at " << fs;
            }
            if (longest < cap * 0.999)
            {
                if (reachable)
                    EXPECT_NEAR(avg, k.decay, k.decay * 1e-5) << k.decay << " at " << fs;
                else
                    EXPECT_NEAR(T, top, top * 1e-9);
            }
            // The search never goes below one eighth of the requested decay, allowing a 0.1 %
            // margin.
            EXPECT_GE(T, k.decay * 0.125 * 0.999);
        }
}

// Decays of 0.01, -3 and NaN all solve as the 0.05 s floor, and tankEnergy treats a zero decay as
// the floor too.
TEST(SolveMidDecay, DecayBelowTheFloorActsAsTheFloor)
{
    TankControls a, b;
    a.decay = 0.01f;
    b.decay = 0.05f;
    // 0.05f is a hair above 0.05, hence the relative tolerance.
    const auto same = [](double x, double y) { EXPECT_NEAR(x, y, std::fabs(y) * 1e-6); };
    same(solveMidDecay(a, TankType::room, 48000.0), solveMidDecay(b, TankType::room, 48000.0));
    a.decay = -3.0f;
    same(solveMidDecay(a, TankType::hall, 48000.0), solveMidDecay(b, TankType::hall, 48000.0));
    a.decay = std::nanf("");
    same(solveMidDecay(a, TankType::hall, 48000.0), solveMidDecay(b, TankType::hall, 48000.0));
    same(tankEnergy(TankType::room, 0.5f, 0.0f), tankEnergy(TankType::room, 0.5f, 0.05f));
}
