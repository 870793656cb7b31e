/*
 * Checks that at four rates the base refuses, the straight pass-through path of processBlock
 * neither allocates nor locks, for blocks of 1 to 4096 samples. Each rate gets a fresh plug-in,
 * and bypass is on only for the 64-sample block, so switching it on and off is covered too.
 */
#include "AllocationCounter.h"
#include "PluginUnderTest.h"

#include <gtest/gtest.h>

#include <limits>

TEST (Realtime, AtARefusedRateTheStraightPathNeitherAllocatesNorLocks)
{
    for (const auto rate : { 0.0, 6000.0, std::numeric_limits<double>::quiet_NaN(), 1.0e9 })
    {
        auto plugin = makePlugin();
        plugin->prepareToPlay (rate, 512);
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        juce::Random random (7);
        for (const auto n : { 1, 64, 512, 4096 })
        {
            // On for the 64-sample block only, so bypass is turned both on and off while the rate
            // is refused.
            plugin->state.getParameter ("bypass")->setValueNotifyingHost (n == 64 ? 1.0f : 0.0f);
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

            alloc_watch::Watch watch;
            plugin->processBlock (buffer, midi);
            const auto counts = watch.counts();
            ASSERT_EQ (counts.allocations, 0) << rate << " Hz, block " << n;
            ASSERT_EQ (counts.locks, 0) << rate << " Hz, block " << n;
        }
    }
}
