#include "AllocationCounter.h"
#include "PluginUnderTest.h"

#include <gtest/gtest.h>

#include <mutex>

TEST (Realtime, TheWatchSeesAllocationsAndLocks)
{
    std::mutex mutex;
    alloc_watch::Watch watch;
    // volatile keeps the compiler from eliding the allocation pairs.
    int* volatile p = new int (3);
    delete p;
    void* volatile c = std::malloc (16);
    std::free (c);
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    juce::CriticalSection section;
    {
        const juce::ScopedLock lock (section);
    }
    EXPECT_GE (watch.counts().allocations, 2);
    EXPECT_GE (watch.counts().locks, 2);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocksAtAnyRateOrBlockSize)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const int prepared[] = { 64, 512, 2048 };
    const int blocks[] = { 1, 7, 64, 128, 333, 512, 1024, 4096, 8192 };

    for (const auto rate : rates)
    {
        for (const auto preparedSize : prepared)
        {
            auto plugin = makePlugin();
            plugin->prepareToPlay (rate, preparedSize);
            juce::AudioBuffer<float> buffer (2, 8192);
            juce::MidiBuffer midi;
            juce::Random random (42);

            for (int round = 0; round < 2; ++round)
            {
                for (const auto n : blocks)
                {
                    // Bypass and freeze change between blocks, as host automation would.
                    plugin->state.getParameter ("bypass")->setValueNotifyingHost ((n / 7) % 2 ? 1.0f : 0.0f);
                    plugin->state.getParameter ("freeze")->setValueNotifyingHost (round == 1 ? 1.0f : 0.0f);
                    buffer.setSize (2, n, false, false, true);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < n; ++i)
                            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

                    alloc_watch::Watch watch;
                    plugin->processBlock (buffer, midi);
                    const auto counts = watch.counts();
                    ASSERT_EQ (counts.allocations, 0) << rate << " Hz, prepared " << preparedSize << ", block " << n;
                    ASSERT_EQ (counts.locks, 0) << rate << " Hz, prepared " << preparedSize << ", block " << n;
                }
            }
        }
    }
}
