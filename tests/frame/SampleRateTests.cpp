// The rates the base serves, what it does when prepared at any other, and its guard against an
// effect whose output has blown up without becoming infinite.
#include "TestEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float aNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

/** Rates a host or a hostile input may announce that no effect on the base serves. */
const double refusedRates[] = { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1.0, 4000.0, 7999.0,
                                384001.0, 1.0e12, std::numeric_limits<double>::denorm_min() };

/** One test input: a ramp through both signs, with samples the base must sanitise. */
float inputSample (int c, int i)
{
    // Sample 5 is a NaN on channel 0 and 20000 on channel 1; sanitisedInput expects both to come
    // out as 0.
    if (i == 5)
        return c == 0 ? aNaN : 20000.0f;
    // For example, i = 0 gives (0 - 50) / 50 = -1 on channel 0 and 0.5 on channel 1; i = 1 gives
    // (37 - 50) / 50 = -0.26 on channel 0. Channel 0 reaches a magnitude of 1 and channel 1 a
    // magnitude of 0.5.
    return (c == 0 ? 1.0f : -0.5f) * (float) ((i * 37) % 101 - 50) / 50.0f;
}

// The 20000 becomes 0, not clipped to 1: sanitising zeroes it together with the NaN.
float sanitisedInput (int c, int i) { return i == 5 ? 0.0f : inputSample (c, i); }
} // namespace

TEST (SampleRate, TheBaseServesEightToThreeHundredEightyFourKilohertz)
{
    // Both ends are served, 8000 and 384000 inclusive, while values a fraction outside either end
    // are not.
    const std::pair<double, bool> cases[] = { { 8000.0, true },    { 11025.0, true },   { 44100.0, true },
                                              { 384000.0, true },  { 7999.999, false }, { 384000.001, false },
                                              { 0.0, false },      { -8000.0, false },  { inf, false },
                                              { std::numeric_limits<double>::quiet_NaN(), false } };
    for (const auto& [rate, served] : cases)
        EXPECT_EQ (vesk::FxProcessor::isSupportedSampleRate (rate), served) << rate;
}

TEST (SampleRate, ARefusedRateLeavesTheEffectUnpreparedAndPassesTheSanitisedInputStraightThrough)
{
    for (const auto rate : refusedRates)
    {
        SCOPED_TRACE (rate);
        TestEffect fx;
        fx.setLatencySamples (40); // as an effect that reported a latency at its last rate
        fx.output = [] (juce::AudioBuffer<float>& chunk) { chunk.applyGain (0.5f); };
        fx.prepareToPlay (rate, 256);

        EXPECT_TRUE (fx.isRateRefused());
        // preparedRate still at 0.0 means prepareEffect never ran.
        EXPECT_EQ (fx.preparedRate, 0.0) << "prepareEffect was called";
        EXPECT_EQ (fx.getLatencySamples(), 0) << "the input passes undelayed, so no latency is reported";
        EXPECT_EQ (fx.getTailLengthSeconds(), 0.0);

        // Longer than the prepared block size, so it would be chunked were the effect running.
        auto out = runBlock (fx, 600, inputSample);
        // At a running rate, 600 samples would be split into chunks of 256, 256 and 88; refused,
        // the effect sees none of them.
        EXPECT_TRUE (fx.calls.empty()) << "processEffect was called";
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 600; ++i)
                ASSERT_EQ (out.getSample (c, i), sanitisedInput (c, i)) << "channel " << c << ", sample " << i;
        // The peak of 1.0 is the -1 at sample 0 of channel 0; the NaN and 20000 at sample 5 are
        // zeroed before the peaks are taken. exchange reads each peak and clears it.
        EXPECT_EQ (fx.inputPeak.exchange (0.0f), 1.0f);
        EXPECT_EQ (fx.outputPeak.exchange (0.0f), 1.0f);

        // A reset at a refused rate does not reach resetEffect.
        fx.reset();
        EXPECT_EQ (fx.resets, 0) << "resetEffect on an effect that was never prepared";
    }
}

TEST (SampleRate, ARefusedRateCopiesAMonoInputToBothChannelsAndIgnoresBypass)
{
    for (const bool bypass : { false, true })
    {
        TestEffect fx;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (fx.setBusesLayout (layout));
        setParameter (fx, "bypass", bypass ? 1.0f : 0.0f);
        // 6000 Hz is below the 8000 Hz floor, so the rate is refused.
        fx.prepareToPlay (6000.0, 128);
        // Channel 1 holds junk, as a host's output buffer may; only channel 0 is input.
        auto out = runBlock (fx, 64, [] (int c, int i) { return c == 0 ? inputSample (0, i) : 0.9f; });
        for (int i = 0; i < 64; ++i)
        {
            ASSERT_EQ (out.getSample (0, i), sanitisedInput (0, i)) << "bypass " << bypass << ", sample " << i;
            // Channel 1 gets a copy of channel 0 instead of keeping the 0.9 junk, whether bypass
            // is on or not.
            ASSERT_EQ (out.getSample (1, i), sanitisedInput (0, i)) << "bypass " << bypass << ", sample " << i;
        }
    }
}

TEST (SampleRate, ASupportedRateAfterARefusedOnePreparesAndRunsTheEffectAgain)
{
    TestEffect fx;
    fx.output = [] (juce::AudioBuffer<float>& chunk) { chunk.applyGain (0.5f); };
    fx.prepareToPlay (48000.0, 256);
    // Running at 48 kHz, the effect halves the input: 0.8 becomes 0.4.
    EXPECT_EQ (runBlock (fx, 16, [] (int, int) { return 0.8f; }).getSample (0, 15), 0.4f);

    fx.prepareToPlay (0.0, 256);
    const auto callsBefore = fx.calls.size();
    // At the refused rate the same input passes unchanged and processEffect is not called.
    EXPECT_EQ (runBlock (fx, 16, [] (int, int) { return 0.8f; }).getSample (0, 15), 0.8f);
    EXPECT_EQ (fx.calls.size(), callsBefore);
    EXPECT_EQ (fx.preparedRate, 48000.0) << "the refused rate never reached the effect";

    fx.prepareToPlay (8000.0, 256);
    EXPECT_FALSE (fx.isRateRefused());
    EXPECT_EQ (fx.preparedRate, 8000.0);
    // The tail returns to 3.0 s after reading 0 while the rate was refused.
    EXPECT_EQ (fx.getTailLengthSeconds(), 3.0);
    auto out = runBlock (fx, 300, [] (int, int) { return 0.8f; });
    EXPECT_EQ (out.getSample (0, 0), 0.4f);
    EXPECT_EQ (out.getSample (1, 299), 0.4f);
    // 300 samples against 256 prepared are split into chunks of 256 and 44.
    ASSERT_EQ (fx.calls.size(), callsBefore + 2) << "chunked as prepared";
    EXPECT_EQ (fx.calls.back().numSamples, 44);
    fx.reset();
    // With the rate served again, reset reaches the effect.
    EXPECT_EQ (fx.resets, 1);

    // The bypass crossfade runs at the new rate: 30 ms at 8 kHz is 240 steps.
    setParameter (fx, "bypass", 1.0f);
    out = runBlock (fx, 256, [] (int, int) { return 0.8f; });
    // Sample 238 is still inside the fade, between the wet 0.4 and the dry 0.8; from sample 240
    // the output is the dry input.
    EXPECT_GT (out.getSample (0, 238), 0.4f);
    EXPECT_LT (out.getSample (0, 238), 0.8f);
    EXPECT_EQ (out.getSample (0, 240), 0.8f);
}

TEST (OutputGuard, AnEffectOutputBeyondPlus120DbfsIsABlowUpLikeANonFiniteOne)
{
    // The bound is 1e6, which is 20 * log10(1e6) = +120 dBFS; values of either sign beyond it
    // count as a blow-up, like infinity and NaN.
    const std::pair<float, bool> cases[] = {
        { 1.0e6f, false }, // the bound itself passes
        { -999999.0f, false },
        { 1.0000001e6f, true },
        { -3.0e7f, true },
        { std::numeric_limits<float>::max(), true },
        { std::numeric_limits<float>::infinity(), true },
        { aNaN, true },
    };
    for (const auto& [value, blowUp] : cases)
    {
        SCOPED_TRACE (value);
        TestEffect fx;
        fx.prepareToPlay (48000.0, 128);
        // Counts processEffect calls. 384 samples at 128 prepared are three chunks, and chunk 1
        // covers samples 128 to 255, so its sample 7 is sample 135 of the block.
        int chunkIndex = 0;
        fx.output = [&chunkIndex, value = value] (juce::AudioBuffer<float>& chunk) {
            if (chunkIndex++ == 1)
                chunk.setSample (0, 7, value);
        };
        auto out = runBlock (fx, 384, [] (int, int) { return 0.5f; });
        // Only a blow-up causes a reset, and exactly one.
        EXPECT_EQ (fx.resets, blowUp ? 1 : 0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 384; ++i)
            {
                const auto inSpoiltChunk = i >= 128 && i < 256;
                // On a blow-up the whole second chunk is silent on both channels. Otherwise only
                // channel 0, sample 135 carries the value, and every other sample keeps the 0.5
                // input.
                const auto expected = inSpoiltChunk && blowUp ? 0.0f : (c == 0 && i == 135 ? value : 0.5f);
                ASSERT_EQ (out.getSample (c, i), expected) << "channel " << c << ", sample " << i;
            }
    }
}
