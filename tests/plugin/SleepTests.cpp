// The plug-in at rest: a sleeping instance takes a restored state, a program change and a new
// sample rate exactly as a fresh instance given the same would.
#include "PluginFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int second = 48000;

/** `quiet` samples of silence, then an impulse and a quarter second of its reverb. */
std::vector<float> impulseAfter (int quiet)
{
    std::vector<float> x ((size_t) (quiet + second / 4), 0.0f);
    x[(size_t) quiet] = 0.8f;
    return x;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max (d, std::fabs (a[i] - b[i]));
    return d;
}
} // namespace

TEST (Sleep, WhileAsleepAStateRestoreAProgramChangeAndANewRateSoundAsInAFreshInstance)
{
    // Each change lands on a sleeping instance; 0.6 s later (when the dry path's smoothers have
    // arrived) an impulse. A fresh instance given the same change and the same 0.6 s of silence
    // before the impulse must answer it identically, to below -120 dBFS.
    juce::MemoryBlock cathedral;
    {
        Plugin donor;
        donor.fx->setCurrentProgram (donor.fx->findFactoryPreset ("Cathedral"));
        donor.fx->getStateInformation (cathedral);
    }
    struct Row
    {
        const char* name;
        double rate;
        std::function<void (vesk::FxProcessor&)> change;
    };
    const Row rows[] = {
        { "state restore", 48000.0, [&] (vesk::FxProcessor& p) { p.setStateInformation (cathedral.getData(), (int) cathedral.getSize()); } },
        { "program change", 48000.0, [] (vesk::FxProcessor& p) { p.setCurrentProgram (p.findFactoryPreset ("Tight Room")); } },
        { "new sample rate", 44100.0, [] (vesk::FxProcessor& p) { p.prepareToPlay (44100.0, 512); } },
    };
    for (const auto& row : rows)
    {
        Plugin sleeping;
        std::vector<float> l (second, 0.0f), r (second, 0.0f);
        sleeping.run (l, r);
        ASSERT_TRUE (sleeping.fx->isEffectAsleep()) << row.name;
        row.change (*sleeping.fx);

        Plugin fresh (row.rate);
        row.change (*fresh.fx);

        const int quiet = (int) (row.rate * 0.6);
        auto left = impulseAfter (quiet), right = impulseAfter (quiet);
        auto freshLeft = left, freshRight = right;
        sleeping.run (left, right);
        fresh.run (freshLeft, freshRight);
        EXPECT_LT (largestDifference (left, freshLeft), 1.0e-6f) << row.name;
        EXPECT_LT (largestDifference (right, freshRight), 1.0e-6f) << row.name;
        EXPECT_GT (*std::max_element (left.begin() + quiet + 1, left.end()), 1.0e-3f) << row.name << ": the impulse's reverb";
    }
}
