/*
 * These tests check the bypass crossfade of TestEffect. With an effect that outputs silence and an
 * input of 1.0, each output sample equals the dry weight, so the ramp can be read sample by
 * sample. The tests cover the ramp's shape and length, when a change is picked up (at a block
 * start, after a change-sequence group, or from the effect's own snapshot), jumps without a ramp
 * on prepare and reset, and a dry path delayed to match the effect's reported latency. Blocks are
 * driven through runBlock and parameters through setParameter.
 */
#include "TestEffect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// 0.03 s × 48000 = 1440.
constexpr int rampSamples = 1440; // 30 ms at 48 kHz

/** An effect that outputs silence, fed with 1.0: the output is then exactly the dry weight. */
struct SilentEffect
{
    SilentEffect()
    {
        fx.output = [] (juce::AudioBuffer<float>& chunk) { chunk.clear(); };
        fx.prepareToPlay (48000.0, 512);
    }

    // Runs blocks of at most 512 samples, the prepared size, so the frame never splits a block. It
    // checks that both channels agree and returns the left channel as the dry weights.
    std::vector<float> run (int numSamples)
    {
        std::vector<float> weights;
        for (int done = 0; done < numSamples; done += 512)
        {
            auto out = runBlock (fx, std::min (512, numSamples - done), [] (int, int) { return 1.0f; });
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                EXPECT_EQ (out.getSample (0, i), out.getSample (1, i));
                weights.push_back (out.getSample (0, i));
            }
        }
        return weights;
    }

    TestEffect fx;
};

// Example: step 720 gives x = 0.5 and a weight of exactly 0.5. From step 1440 on, x is clamped to
// 1 and the weight is 1.0.
float raisedCosine (int step) // dry weight after `step` steps of the ramp towards dry
{
    const auto x = std::min (1.0, step / (double) rampSamples);
    return (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * x));
}
} // namespace

TEST (Bypass, FadesToDryOver1440SamplesAlongARaisedCosineAndBackTheSameWay)
{
    SilentEffect s;
    EXPECT_EQ (s.run (512), std::vector<float> (512, 0.0f));

    setParameter (s.fx, "bypass", 1.0f);
    auto on = s.run (2048);
    // Output sample i is taken after i + 1 ramp steps, because the very first sample of the block
    // has already moved.
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (on[(size_t) i], raisedCosine (i + 1), 5.0e-5f) << i; // the linear ramp is accumulated in floats
    EXPECT_LT (on[rampSamples - 2], 1.0f);
    // Sample 1439 is step 1440, the end of the ramp, so it must be exactly 1.0; the sample before
    // it must not yet be.
    EXPECT_EQ (on[rampSamples - 1], 1.0f);

    setParameter (s.fx, "bypass", 0.0f);
    auto off = s.run (2048);
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (off[(size_t) i], 1.0f - raisedCosine (i + 1), 5.0e-5f) << i; // the linear ramp is accumulated in floats
    EXPECT_EQ (off[rampSamples - 1], 0.0f);
}

// The setter fires during the second of three 128-sample chunks of one 384-sample host block. The
// whole block must stay fully wet, and the ramp starts with the first sample of the next block.
TEST (Bypass, AChangeInsideABlockWaitsForTheNextBlockStart)
{
    TestEffect fx;
    fx.prepareToPlay (48000.0, 128);
    int chunk = 0;
    fx.output = [&] (juce::AudioBuffer<float>& c) {
        c.clear();
        if (chunk++ == 1)
            setParameter (fx, "bypass", 1.0f);
    };
    auto first = runBlock (fx, 384, [] (int, int) { return 1.0f; });
    EXPECT_EQ (first.getMagnitude (0, 384), 0.0f);
    auto second = runBlock (fx, 128, [] (int, int) { return 1.0f; });
    EXPECT_NEAR (second.getSample (0, 0), raisedCosine (1), 1.0e-7f);
}

TEST (Bypass, AChangeDuringAnOddChangeSequenceWaitsUntilTheGroupIsComplete)
{
    SilentEffect s;
    // An odd changeSequence marks a group of changes in progress; bypass must not start moving
    // until the group ends.
    ++s.fx.changeSequence; // a group of changes is under way
    setParameter (s.fx, "bypass", 1.0f);
    EXPECT_EQ (s.run (1024), std::vector<float> (1024, 0.0f));

    ++s.fx.changeSequence;
    // The sequence is even again, so the next block takes up the pending bypass and starts the
    // ramp.
    auto after = s.run (64);
    EXPECT_NEAR (after[0], raisedCosine (1), 1.0e-7f);
    EXPECT_NEAR (after[63], raisedCosine (64), 2.0e-6f);
}

// The effect marks its snapshot as taken with bypassed set, while the bypass parameter stays off.
// The frame follows the snapshot and ramps towards dry during this same block.
TEST (Bypass, AnEffectThatReadBypassInItsSnapshotDecidesForTheBlock)
{
    TestEffect fx;
    fx.prepareToPlay (48000.0, 512);
    fx.output = [&fx] (juce::AudioBuffer<float>& c) {
        c.clear();
        fx.snapshotTaken = true;
        fx.bypassed = true; // the parameter itself stays off
    };
    auto out = runBlock (fx, 64, [] (int, int) { return 1.0f; });
    EXPECT_NEAR (out.getSample (0, 63), raisedCosine (64), 2.0e-6f);
}

// With bypass on, reset makes the output fully dry at once. With bypass off, a new prepare makes
// it fully wet at once, even at a different rate and block size.
TEST (Bypass, PrepareAndResetJumpToTheCurrentStateWithoutARamp)
{
    SilentEffect s;
    setParameter (s.fx, "bypass", 1.0f);
    s.fx.reset();
    EXPECT_EQ (s.run (16), std::vector<float> (16, 1.0f));
    EXPECT_TRUE (s.fx.bypassed);

    setParameter (s.fx, "bypass", 0.0f);
    s.fx.prepareToPlay (96000.0, 64);
    EXPECT_EQ (s.run (16), std::vector<float> (16, 0.0f));
}

TEST (Bypass, RampLengthFollowsTheSampleRate)
{
    // At 44100 Hz the ramp is 1323 steps: sample 1322 is step 1323 and reads 1.0, sample 1321 is
    // still below.
    TestEffect fx;
    fx.output = [] (juce::AudioBuffer<float>& chunk) { chunk.clear(); };
    fx.prepareToPlay (44100.0, 2048);
    setParameter (fx, "bypass", 1.0f);
    auto out = runBlock (fx, 2048, [] (int, int) { return 1.0f; });
    EXPECT_LT (out.getSample (0, 1321), 1.0f); // floor (0.03 * 44100) = 1323 steps
    EXPECT_EQ (out.getSample (0, 1322), 1.0f);
}

TEST (Bypass, TheDryLinesKeepTheLatestInputWhileTheEffectPassesAtAnyLatencyAndBlock)
{
    // The effect outputs silence and reports a latency; the input counts samples (modulo a prime
    // under the input limit). After blocks
    // at rest (the effect's output passing), bypass fades to the input delayed by the latency.
    struct Row { int latency, prepared, block; };
    // The rows cover: no latency; one sample of latency; latency above the prepared block size;
    // host blocks longer than the prepared size, which are split; and latency longer than the
    // block.
    const Row rows[] = { { 0, 128, 100 }, { 1, 128, 128 }, { 130, 128, 100 }, { 130, 512, 1000 }, { 700, 256, 333 } };
    for (const auto& row : rows)
    {
        TestEffect fx;
        fx.latency = row.latency;
        fx.output = [] (juce::AudioBuffer<float>& chunk) { chunk.clear(); };
        fx.prepareToPlay (48000.0, row.prepared);
        int t = 0;
        auto run = [&] {
            const auto start = t;
            t += row.block;
            // Input sample at absolute position n is (n + 1) mod 9973 on both channels. Expected
            // output is the input from `latency` samples earlier; for example, with latency 130
            // the output at position 1000 equals the input at position 870.
            return std::make_pair (start, runBlock (fx, row.block, [start] (int, int i) { return (float) ((start + i + 1) % 9973); }));
        };
        for (int b = 0; b < 7; ++b)
            run();
        setParameter (fx, "bypass", 1.0f);
        // Enough blocks to finish the 1440-sample ramp, so the block that follows is fully dry.
        for (int done = 0; done < rampSamples + row.block; done += row.block)
            run();
        // The seven warm-up blocks and the ramp keep start + i + 1 - latency positive for every
        // row, so the expected value follows the same formula as the input.
        const auto [start, out] = run();
        for (int i = 0; i < row.block; ++i)
            ASSERT_EQ (out.getSample (0, i), (float) ((start + i + 1 - row.latency) % 9973)) << "latency " << row.latency << ", block " << row.block << ", sample " << i;
    }
}
