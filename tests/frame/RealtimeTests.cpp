/*
 * Checks that audio processing neither allocates memory nor takes a lock, by reading an
 * alloc_watch::Watch's allocation and lock counts around each processBlock call. The first test
 * shows the watch notices heap allocations through new and malloc, and locks through std::mutex
 * and juce::CriticalSection, so a zero count later means something. The other tests drive a fresh
 * plug-in from makePlugin through sample rates, block sizes, bypass and freeze automation,
 * preset-style group changes that start an engine handover, sleep and wake. A small output-stage
 * effect adds a non-finite chunk that forces a reset. Each Watch is made just before processBlock
 * and read right after it, so setup such as resizing buffers or setting parameters falls outside
 * what is counted.
 */
#include "AllocationCounter.h"
#include "PluginUnderTest.h"

#include "orlune/dsp/OutputStage.h"
#include "vesk/Param.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <utility>
#include <vector>

TEST (Realtime, TheWatchSeesAllocationsAndLocks)
{
    std::mutex mutex;
    // Made before the allocations and locks below, so its counts cover all of them.
    alloc_watch::Watch watch;
    // volatile keeps the compiler from eliding the allocation pairs.
    int* volatile p = new int (3);
    delete p;
    void* volatile c = std::malloc (16);
    std::free (c);
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    // The critical section is a second kind of lock, so the lock count can reach two through two
    // different mechanisms.
    juce::CriticalSection section;
    {
        const juce::ScopedLock lock (section);
    }
    // GE rather than EQ: the test only needs each kind to be seen, and extra counts do not matter.
    EXPECT_GE (watch.counts().allocations, 2);
    EXPECT_GE (watch.counts().locks, 2);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocksAtAnyRateOrBlockSize)
{
    // The last four are refused: the input passes straight through, and that path is real-time too.
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0,
                             0.0, 6000.0, std::numeric_limits<double>::quiet_NaN(), 1.0e9 };
    // Prepared sizes below, at and above many of the block sizes, so a block is handled both whole
    // and in pieces; for example, 8192 samples prepared at 64 is processed as 128 chunks.
    const int prepared[] = { 64, 512, 2048 };
    const int blocks[] = { 1, 7, 64, 128, 333, 512, 1024, 4096, 8192 };

    for (const auto rate : rates)
    {
        for (const auto preparedSize : prepared)
        {
            auto plugin = makePlugin();
            plugin->prepareToPlay (rate, preparedSize);
            // Allocated at the largest block size up front; the setSize below passes
            // avoidReallocating = true, so shrinking and growing stay within this storage.
            juce::AudioBuffer<float> buffer (2, 8192);
            juce::MidiBuffer midi;
            juce::Random random (42);

            // The second round runs every block size again with freeze on, on a plug-in that has
            // already processed audio.
            for (int round = 0; round < 2; ++round)
            {
                // Bypass follows (n / 7) % 2: 1 gives 0 (off), 7 gives 1 (on), 128 gives 18 (off),
                // 333 gives 47 (on), so bypass flips several times across the list.
                for (const auto n : blocks)
                {
                    // Bypass and freeze change between blocks, as host automation would.
                    plugin->state.getParameter ("bypass")->setValueNotifyingHost ((n / 7) % 2 ? 1.0f : 0.0f);
                    plugin->state.getParameter ("freeze")->setValueNotifyingHost (round == 1 ? 1.0f : 0.0f);
                    buffer.setSize (2, n, false, false, true);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < n; ++i)
                            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

                    // Started only now, so the parameter changes, the resize and the random fill
                    // above are not counted.
                    alloc_watch::Watch watch;
                    plugin->processBlock (buffer, midi);
                    const auto counts = watch.counts();
                    // ASSERT ends the test at the first block that allocates; the message names
                    // the rate, prepared size and block size that did it.
                    ASSERT_EQ (counts.allocations, 0) << rate << " Hz, prepared " << preparedSize << ", block " << n;
                    ASSERT_EQ (counts.locks, 0) << rate << " Hz, prepared " << preparedSize << ", block " << n;
                }
            }
        }
    }
}

TEST (Realtime, HandoversThroughThePluginNeitherAllocateNorLock)
{
    // In host blocks of four chunks: group changes that hand over to the other engine, back to the
    // outgoing one, and on to new settings while a handover runs.
    auto plugin = makePlugin();
    // A 1024-sample block against 256 prepared samples is what makes each host block four chunks.
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    juce::Random random (5);

    // Converts a value in the parameter's own units into the normalised 0..1 value a host sends.
    auto set = [&] (const char* id, float real) {
        auto* p = plugin->state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (real));
    };
    // Raising changeSequence before and after the two parameter changes leaves it even once the
    // group is done, as a restore leaves it. presetSerial rises once per group.
    auto group = [&] (float hallDecay) { // as a preset load applies it
        ++plugin->changeSequence;
        set ("hall_decay", hallDecay);
        // room_size follows hall_decay / 10, for example 8 gives 0.8, so both parameters of the
        // group change together.
        set ("room_size", hallDecay / 10.0f);
        ++plugin->presetSerial;
        ++plugin->changeSequence;
    };
    auto blocks = [&] (int count, const char* what) {
        for (int b = 0; b < count; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
            alloc_watch::Watch watch;
            plugin->processBlock (buffer, midi);
            const auto counts = watch.counts();
            ASSERT_EQ (counts.allocations, 0) << what << ", block " << b;
            ASSERT_EQ (counts.locks, 0) << what << ", block " << b;
        }
    };

    // Mix at the top of its range, so the engines' output, not the dry input, fills the buffer.
    set ("mix", 1.0f);
    blocks (20, "settled");
    group (8.0f);
    // Three blocks are twelve chunks; the handover is still running when the next group arrives.
    blocks (3, "handing over");
    group (2.5f);
    blocks (3, "swapping back to the outgoing engine");
    group (6.0f);
    blocks (3, "a change while the handover runs");
    // 200 blocks of 1024 samples at 48 kHz is about 4.3 s, so the outgoing engine's tail has time
    // to decay while every block is still watched.
    blocks (200, "the outgoing tail ringing out");
}

TEST (Realtime, FallingAsleepSleepingAndWakingNeitherAllocateNorLock)
{
    // Silence until the engine sleeps, a preset-like group change and a knob while it sleeps, then
    // a burst that wakes it part-way through a chunk: every block under the watch.
    auto plugin = makePlugin();
    plugin->prepareToPlay (48000.0, 256);
    // 1000 samples against 256 prepared gives chunks of 256, 256, 256 and 232; the burst starting
    // at sample 300 falls inside the second chunk.
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    auto set = [&] (const char* id, float real) {
        auto* p = plugin->state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (real));
    };
    // Samples before 300 are silence, and from 300 on they alternate between +level and -level.
    auto block = [&] (float level, const char* what) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, i >= 300 ? level * (i % 2 ? 1.0f : -1.0f) : 0.0f);
        alloc_watch::Watch watch;
        plugin->processBlock (buffer, midi);
        ASSERT_EQ (watch.counts().allocations, 0) << what;
        ASSERT_EQ (watch.counts().locks, 0) << what;
    };
    // 60 silent blocks are 60,000 samples, 1.25 s at 48 kHz, after which the effect must report
    // itself asleep.
    for (int b = 0; b < 60; ++b)
        block (0.0f, "falling asleep");
    ASSERT_TRUE (plugin->isEffectAsleep());
    // The same bracketing as a preset group: changeSequence odd during the change and even after
    // it, with presetSerial raised once.
    ++plugin->changeSequence;
    set ("hall_decay", 9.0f);
    ++plugin->presetSerial;
    ++plugin->changeSequence;
    block (0.0f, "a group change while asleep");
    set ("room_size", 0.9f);
    block (0.0f, "a knob while asleep");
    // Neither the group change nor the knob may wake the effect while its input stays silent.
    ASSERT_TRUE (plugin->isEffectAsleep());
    // A full-scale alternating signal from sample 300 must wake it within this block.
    block (1.0f, "waking");
    EXPECT_FALSE (plugin->isEffectAsleep());
}

namespace
{
/** The product's output stage on the frame, with a switch that spoils a chunk's output as a
    blown-up filter would (no host value can: input and controls are sanitised). */
class StageEffect final : public vesk::FxProcessor
{
public:
    StageEffect() : vesk::FxProcessor (layout(), "Stage", 3.0) {}

    // Only the rate reaches the stage; the block size argument is not used.
    void prepareEffect (double rate, int) override { stage.prepare ((float) rate); }

    void processEffect (juce::AudioBuffer<float>& chunk) override
    {
        stage.process (controls, chunk.getWritePointer (0), chunk.getWritePointer (1), chunk.getNumSamples());
        // std::exchange reads and clears the flag together, so one request spoils exactly one
        // chunk. The infinity is written after the stage has run, so the base sees it in the
        // effect's output.
        if (std::exchange (spoilNextChunk, false))
            chunk.setSample (1, 3, std::numeric_limits<float>::infinity());
    }

    void resetEffect() override
    {
        stage.reset();
        // Counted so the test can check that the base reset the effect exactly once after the
        // spoilt chunk.
        ++resets;
    }

    orlune::dsp::OutputStage stage;
    // Public, and written directly by the test in place of parameters, so a change reaches the
    // stage with nothing in between.
    orlune::dsp::ControlSnapshot controls;
    bool spoilNextChunk = false;
    int resets = 0;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        // A single percentage parameter with default 0.5.
        l.add (vesk::param::pct ("amount", "Amount", 0.5f));
        return l;
    }
};
} // namespace

TEST (Realtime, AHandoverAndTheResetAfterANonFiniteChunkNeitherAllocateNorLock)
{
    StageEffect fx;
    // As above, 1024-sample blocks against 256 prepared samples give four chunks per block.
    fx.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    juce::Random random (9);
    // Summed over every block and checked only at the end, so the state assertions between phases
    // still run even if a block allocates.
    alloc_watch::Counts total;

    auto blocks = [&] (int count) {
        for (int b = 0; b < count; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
            alloc_watch::Watch watch;
            fx.processBlock (buffer, midi);
            total.allocations += watch.counts().allocations;
            total.locks += watch.counts().locks;
        }
    };
    // A new changeCount together with the decay is what the stage responds to; right after it, the
    // test finds a handover running.
    auto change = [&] (float hallDecay, int changeCount) {
        fx.controls.hall.decay = hallDecay;
        fx.controls.changeCount = changeCount;
    };

    blocks (10);
    change (1.0f, 1);
    blocks (2);
    ASSERT_TRUE (fx.stage.engines.handover);
    ASSERT_EQ (fx.stage.engines.active, 1);
    // A second change arrives while the first handover is still running.
    change (2.5f, 2);
    blocks (2);
    ASSERT_TRUE (fx.stage.engines.handover);
    ASSERT_EQ (fx.stage.engines.active, 0) << "swapped back to the engine still holding the first settings";

    // The next block's first chunk, samples 0 to 255, gets the infinity.
    fx.spoilNextChunk = true;
    blocks (1);
    EXPECT_EQ (fx.resets, 1);
    // The whole 256-sample chunk that held the infinity is zeroed, not only the bad sample.
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f) << "the spoilt chunk is silenced";
    EXPECT_GT (buffer.getMagnitude (256, 768), 0.0f) << "the chunks after it run on a freshly loaded engine";
    // The reset ends the handover as well.
    EXPECT_FALSE (fx.stage.engines.handover);
    blocks (4);

    EXPECT_EQ (total.allocations, 0);
    EXPECT_EQ (total.locks, 0);
}
