#include "PluginFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double fs = 48000.0;

std::vector<float> impulse (int length)
{
    std::vector<float> x ((size_t) length, 0.0f);
    x[0] = 0.5f;
    return x;
}

/** A square wave whose magnitude is always `level`, so the ducker's peak envelope sits on it. */
std::vector<float> square (float level, int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (i / 120) % 2 ? level : -level;
    return x;
}

struct Output
{
    std::vector<float> left, right;
};

Output render (std::initializer_list<std::pair<const char*, float>> settings, std::vector<float> input,
               const std::function<void (Plugin&, int)>& beforeBlock = {})
{
    Plugin plugin (fs);
    for (const auto& [id, value] : settings)
        plugin.set (id, value);
    plugin.fx->reset();
    Output out { input, input };
    plugin.run (out.left, out.right, [&] (int pos) {
        if (beforeBlock)
            beforeBlock (plugin, pos);
    });
    return out;
}
} // namespace

TEST (Mix, ZeroIsTheDrySignalTimesTheOutputGainExactly)
{
    auto in = square (0.25f, 24000);
    const auto out = render ({ { "mix", 0.0f }, { "output", 6.0f } }, in);
    const auto gain = std::pow (10.0f, 6.0f / 20.0f);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out.left[i], in[i] * gain * 1.0f) << i;
}

TEST (Mix, EqualPowerLawBetweenDryAndWet)
{
    const auto in = impulse (9600);
    const auto wetOnly = render ({ { "mix", 1.0f } }, in);

    // The reverb's first sound comes after its pre-delay: with mix 1 the impulse itself is gone.
    EXPECT_EQ (wetOnly.left[0], 0.0f);

    // Dry cos (m pi / 2), wet sin (m pi / 2): at 0.5 both are cos (pi / 4); elsewhere they part from
    // other equal-power-looking laws (a square-root wet law agrees at 0.5 only).
    for (const auto mix : { 0.1f, 0.3f, 0.5f, 0.8f })
    {
        const auto mixed = render ({ { "mix", mix } }, in);
        const auto dry = std::cos (mix * juce::MathConstants<float>::halfPi);
        const auto wet = std::sin (mix * juce::MathConstants<float>::halfPi);
        EXPECT_NEAR (mixed.left[0], 0.5f * dry, 1.0e-6f) << mix;

        double wetEnergy = 0.0;
        for (size_t i = 1; i < in.size(); ++i)
        {
            ASSERT_NEAR (mixed.left[i], wet * wetOnly.left[i], 1.0e-6f) << "mix " << mix << " at " << i;
            ASSERT_NEAR (mixed.right[i], wet * wetOnly.right[i], 1.0e-6f) << "mix " << mix << " at " << i;
            wetEnergy += wetOnly.left[i] * wetOnly.left[i];
        }
        EXPECT_GT (wetEnergy, 1.0e-4) << "the wet path must carry the reverb";
    }
}

TEST (Mix, OutputGainScalesDryAndWetAlike)
{
    const auto in = impulse (4800);
    const auto unity = render ({ { "mix", 0.5f } }, in);
    const auto boosted = render ({ { "mix", 0.5f }, { "output", 6.0f } }, in);
    const auto gain = std::pow (10.0f, 6.0f / 20.0f);
    EXPECT_NEAR (gain, 1.9953f, 1.0e-4f);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (boosted.left[i], gain * unity.left[i], 2.0e-6f) << i;
}

TEST (Duck, CutsTheWetPathByTheAmountOverTheThreshold)
{
    struct Case
    {
        float level, duck, expectedCutDb;
    } cases[] = {
        { 0.31622777f, 1.0f, 20.0f }, // envelope at -10 dB, 20 dB over -30
        { 1.0f, 1.0f, 24.0f },        // 30 dB over, capped at 24
        { 0.31622777f, 0.5f, 10.0f }, // half the amount, half the cut in dB
        { 0.01f, 1.0f, 0.0f },        // -40 dB: under the threshold
    };
    for (const auto& c : cases)
    {
        const auto in = square (c.level, 48000);
        const auto plain = render ({ { "mix", 1.0f } }, in);
        const auto ducked = render ({ { "mix", 1.0f }, { "duck", c.duck }, { "duck_threshold", -30.0f } }, in);
        // The engines are identical and deterministic, so the ratio is the ducker's gain.
        double plainEnergy = 0.0, duckedEnergy = 0.0;
        for (size_t i = 24000; i < in.size(); ++i)
        {
            plainEnergy += plain.left[i] * plain.left[i] + plain.right[i] * plain.right[i];
            duckedEnergy += ducked.left[i] * ducked.left[i] + ducked.right[i] * ducked.right[i];
        }
        EXPECT_NEAR (10.0 * std::log10 (plainEnergy / duckedEnergy), c.expectedCutDb, 0.05) << c.level << " " << c.duck;
    }
}

TEST (Duck, TheAmountRisesOverTwo40MsStagesAndFallsOverTwo150MsStages)
{
    const int switchAt = 24064; // a block start, 0.5 s in
    const auto in = square (0.31622777f, 96000);
    auto duckAt = [&] (float from, float to) {
        const auto plain = render ({ { "mix", 1.0f } }, in);
        const auto ducked = render ({ { "mix", 1.0f }, { "duck", from } }, in, [&] (Plugin& p, int pos) {
            if (pos == switchAt)
                p.set ("duck", to);
        });
        // Duck amount d from the gain k = 10^(-d * 20 / 20) at 20 dB over the threshold.
        return [plain, ducked] (int sample) {
            const auto k = ducked.left[(size_t) sample] / plain.left[(size_t) sample];
            return -std::log10 (k);
        };
    };
    // Two equal one-pole stages of time constant tau reach 1 - (1 + t/tau) e^(-t/tau).
    auto twoStage = [] (double t, double tau) { return 1.0 - (1.0 + t / tau) * std::exp (-t / tau); };

    const auto rising = duckAt (0.0f, 1.0f);
    for (const auto ms : { 20, 40, 80, 160 })
        EXPECT_NEAR (rising (switchAt + ms * 48), twoStage (ms * 0.001, 0.04), 0.01) << ms << " ms rising";

    const auto falling = duckAt (1.0f, 0.0f);
    for (const auto ms : { 75, 150, 300, 600 })
        EXPECT_NEAR (falling (switchAt + ms * 48), 1.0 - twoStage (ms * 0.001, 0.15), 0.01) << ms << " ms falling";
}

TEST (Duck, TheEnvelopeRisesToALouderInputWithinTwoMilliseconds)
{
    // Half a second at -40 dB (under the -30 dB threshold) fills the wet path; then the input steps
    // to -10 dB. The peak envelope follows with a 2 ms time constant, and the cut with it in dB,
    // from 0 towards 20 dB.
    const int step = 24064; // a block start
    const float quiet = 0.01f, loud = 0.31622777f;
    auto in = square (quiet, 48000);
    for (size_t i = step; i < in.size(); ++i)
        in[i] *= loud / quiet;
    const auto plain = render ({ { "mix", 1.0f } }, in);
    const auto ducked = render ({ { "mix", 1.0f }, { "duck", 1.0f }, { "duck_threshold", -30.0f } }, in);
    const double c = std::exp (-1.0 / (fs * 0.002));
    for (const double ms : { 0.5, 1.0, 2.0, 4.0, 8.0 })
    {
        // The sample with the most wet signal near the time, for a clean ratio.
        auto at = (size_t) step + (size_t) (ms * 48.0);
        for (auto i = at; i < at + 8; ++i)
            if (std::fabs (plain.left[i]) > std::fabs (plain.left[at]))
                at = i;
        const double envelope = loud + (quiet - loud) * std::pow (c, (double) (at - step + 1));
        const double expectedCut = juce::jlimit (0.0, 24.0, 20.0 * std::log10 (envelope) + 30.0);
        EXPECT_NEAR (-20.0 * std::log10 (ducked.left[at] / plain.left[at]), expectedCut, 0.1) << ms << " ms after the step";
    }
}

TEST (Duck, TheDrySignalIsNeverDucked)
{
    const auto in = square (1.0f, 9600);
    const auto out = render ({ { "mix", 0.0f }, { "duck", 1.0f }, { "duck_threshold", -60.0f } }, in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out.left[i], in[i]) << i;
}
