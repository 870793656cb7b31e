// The decay analysis on synthetic impulse responses whose decay is known exactly.
#include "tools/render/analysis/DecayAnalysis.h"
#include "tools/render/analysis/Schroeder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

/** Amplitude envelope that falls 60 dB in `t60` seconds. */
double envelope (double t, double t60)
{
    return std::exp (-t * std::log (1000.0) / t60);
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Independent white noise on both channels, decaying at one rate. */
Stereo decayingNoise (double t60, double seconds, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    Stereo s;
    for (size_t n = 0; n < (size_t) (seconds * fs); ++n)
    {
        const auto g = (float) envelope ((double) n / fs, t60);
        s.left.push_back (noise (random) * g);
        s.right.push_back (noise (random) * g);
    }
    return s;
}

/** For each band centre, a tone at that centre decaying at that band's rate: energy that stays
    inside its own octave band and falls smoothly. */
Stereo decayingTones (const std::map<double, double>& t60ByCentre, double seconds)
{
    const auto length = (size_t) (seconds * fs);
    Stereo s { std::vector<float> (length), std::vector<float> (length) };
    for (const auto& [centre, t60] : t60ByCentre)
        for (size_t n = 0; n < length; ++n)
        {
            const auto t = (double) n / fs, g = 0.1 * envelope (t, t60);
            s.left[n] += (float) (g * std::sin (2 * pi * centre * t));
            s.right[n] += (float) (g * std::cos (2 * pi * centre * t));
        }
    return s;
}

const decay::BandDecay* band (const decay::DecayAnalysis& a, double centre)
{
    for (const auto& b : a.bands)
        if (b.centreHz == centre)
            return &b;
    return nullptr;
}
} // namespace

TEST (DecayAnalysis, AnExponentialDecayMeasuresItsDecayTimeInEveryOctave)
{
    for (const auto t60 : { 0.3, 2.0, 8.0 })
    {
        std::map<double, double> t60s;
        for (const auto centre : { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
            t60s[centre] = t60;
        const auto ir = decayingTones (t60s, t60 * 1.3);
        const auto a = decay::analyseImpulseResponse (ir.left, ir.right, fs);
        ASSERT_FALSE (a.silent);
        ASSERT_EQ (a.bands.size(), 7u);
        for (const auto& b : a.bands)
        {
            ASSERT_TRUE (b.t30.has_value()) << t60 << " s at " << b.centreHz << " Hz";
            ASSERT_TRUE (b.earlyDecayTime.has_value()) << t60 << " s at " << b.centreHz << " Hz";
            EXPECT_NEAR (*b.t30, t60, t60 * 0.02) << b.centreHz << " Hz";
            EXPECT_NEAR (*b.earlyDecayTime, t60, t60 * 0.02) << b.centreHz << " Hz";
        }
    }
}

TEST (DecayAnalysis, DecayingNoiseMeasuresCloseToItsDecayTime)
{
    // One noise burst has a ragged decay of its own, more so in the narrow low octaves; its T30
    // scatters around the true value by a few percent.
    const auto ir = decayingNoise (3.0, 4.0);
    const auto a = decay::analyseImpulseResponse (ir.left, ir.right, fs);
    for (const auto& b : a.bands)
    {
        ASSERT_TRUE (b.t30.has_value()) << b.centreHz << " Hz";
        EXPECT_NEAR (*b.t30, 3.0, 3.0 * (b.centreHz < 500.0 ? 0.08 : 0.04)) << b.centreHz << " Hz";
    }
}

TEST (DecayAnalysis, EachOctaveMeasuresItsOwnDecayTime)
{
    // Every other octave, so each measured band holds one known decay.
    const std::map<double, double> t60s { { 125.0, 3.0 }, { 500.0, 2.0 }, { 2000.0, 1.2 }, { 8000.0, 0.6 } };
    const auto ir = decayingTones (t60s, 3.6);
    const auto a = decay::analyseImpulseResponse (ir.left, ir.right, fs);
    for (const auto& [centre, t60] : t60s)
    {
        const auto* b = band (a, centre);
        ASSERT_NE (b, nullptr) << centre;
        ASSERT_TRUE (b->t30.has_value()) << centre;
        EXPECT_NEAR (*b->t30, t60, t60 * 0.02) << centre << " Hz";
    }
}

TEST (DecayAnalysis, ADecayThatDoesNotFall35DecibelsWithinTheRenderGivesNoNumber)
{
    struct Case
    {
        const char* name;
        double t60, seconds;
    } cases[] = {
        { "held (no decay)", 1.0e9, 2.0 },
        { "tail longer than the render", 12.0, 3.0 }, // 15 dB down at the end
        { "just short of 45 dB down", 2.0, 1.4 },     // 42 dB: the end would bend the fitted stretch
    };
    for (const auto& c : cases)
    {
        const auto ir = decayingNoise (c.t60, c.seconds);
        const auto a = decay::analyseImpulseResponse (ir.left, ir.right, fs);
        ASSERT_FALSE (a.silent) << c.name;
        for (const auto& b : a.bands)
        {
            EXPECT_FALSE (b.t30.has_value()) << c.name << " at " << b.centreHz << " Hz: " << *b.t30;
            EXPECT_GT (b.endLevelDb, decay::DecayAnalysis::t30EndLevelDb) << c.name;
        }
    }
}

TEST (DecayAnalysis, SilenceIsSilentAndLowRatesDropTheBandsThatDoNotFit)
{
    const std::vector<float> zeros (48000, 0.0f);
    const auto silent = decay::analyseImpulseResponse (zeros, zeros, fs);
    EXPECT_TRUE (silent.silent);
    EXPECT_TRUE (silent.bands.empty());

    const auto ir = decayingNoise (0.5, 0.8);
    const auto low = decay::analyseImpulseResponse (ir.left, ir.right, 22050.0); // 8 kHz's edge is above 0.45 fs
    ASSERT_EQ (low.bands.size(), 6u);
    EXPECT_EQ (low.bands.back().centreHz, 4000.0);
}

TEST (DecayAnalysis, TailCorrelationIsThatOfTheTwoChannels)
{
    const auto ir = decayingNoise (1.0, 1.5);
    auto negated = ir.left;
    for (auto& v : negated)
        v = -v;
    struct Case
    {
        const char* name;
        const std::vector<float>& left;
        const std::vector<float>& right;
        double expected;
    } cases[] = {
        { "identical", ir.left, ir.left, 1.0 },
        { "independent", ir.left, ir.right, 0.0 },
        { "opposite", ir.left, negated, -1.0 },
    };
    for (const auto& c : cases)
    {
        const auto a = decay::analyseImpulseResponse (c.left, c.right, fs);
        ASSERT_TRUE (a.tailCorrelation.has_value()) << c.name;
        EXPECT_NEAR (*a.tailCorrelation, c.expected, 0.03) << c.name;
    }
}

TEST (Schroeder, TheCurveIsTheEnergyStillToComeInDecibels)
{
    // Energy halving each sample: 1, 1/2, 1/4, 1/8 sums to 15/8 from the start.
    const auto edc = decay::energyDecayCurve ({ 1.0, 0.5, 0.25, 0.125, 0.0 });
    ASSERT_EQ (edc.size(), 5u);
    EXPECT_DOUBLE_EQ (edc[0], 0.0);
    EXPECT_NEAR (edc[1], 10.0 * std::log10 (7.0 / 15.0), 1e-12);
    EXPECT_NEAR (edc[3], 10.0 * std::log10 (1.0 / 15.0), 1e-12);
    EXPECT_TRUE (std::isinf (edc[4]) && edc[4] < 0.0);
    EXPECT_TRUE (decay::energyDecayCurve ({ 0.0, 0.0 }).empty());
}
