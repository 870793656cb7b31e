/*
 * These tests check the frame JUCE wraps around TestEffect. They cover how host blocks are split
 * into prepared-size chunks, the minimum prepared size, pass-through before prepare, sanitising of
 * bad input samples, mono input copied to stereo, peak meters that are read and cleared with
 * exchange, handling of non-finite effect output, accepted layouts, programs built from factory
 * presets, and transport read from the play head. Each test builds a fresh TestEffect, optionally
 * sets its output lambda, prepares it and drives it through runBlock. It then inspects what the
 * effect recorded: calls, resets, peaks and host fields.
 */
#include "TestEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Builds a layout with exactly one input bus and one output bus.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

// The input value is the sample index, so a 1000-sample block prepared at 300 gives chunks of 300,
// 300, 300 and 100. Each chunk's first left sample equals its offset: 0, 300, 600, 900.
TEST (Frame, BlocksLongerThanPreparedAreSplitWithBlockStartOnlyOnTheFirstChunk)
{
    TestEffect fx;
    fx.prepareToPlay (48000.0, 300);
    EXPECT_EQ (fx.preparedBlockSize, 300);
    // Prepare itself counts as a block start for the effect.
    EXPECT_TRUE (fx.blockStartDuringPrepare);

    runBlock (fx, 1000, [] (int, int i) { return (float) i; });
    ASSERT_EQ (fx.calls.size(), 4u);
    const int sizes[] = { 300, 300, 300, 100 };
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (fx.calls[k].numSamples, sizes[k]);
        EXPECT_EQ (fx.calls[k].blockStart, k == 0);
        EXPECT_EQ (fx.calls[k].firstLeft, (float) (300 * k)) << "chunk " << k << " must start at its offset";
    }
}

TEST (Frame, NameAndDefaultTailComeFromTheEffect)
{
    TestEffect fx;
    EXPECT_EQ (fx.getName(), "Test");
    EXPECT_EQ (fx.getTailLengthSeconds(), 3.0);
}

// A request for 16 is raised to 128, so a 200-sample block becomes chunks of 128 and 72.
TEST (Frame, PreparedBlockSizeIsNeverBelow128)
{
    TestEffect fx;
    fx.prepareToPlay (44100.0, 16);
    EXPECT_EQ (fx.preparedBlockSize, 128);
    runBlock (fx, 200, [] (int, int) { return 0.0f; });
    ASSERT_EQ (fx.calls.size(), 2u);
    EXPECT_EQ (fx.calls[0].numSamples, 128);
    EXPECT_EQ (fx.calls[1].numSamples, 72);
}

// Before prepare the effect is never called and the input passes unchanged, even though its output
// would clear it. A zero-length block after prepare calls nothing and leaves both meters at 0.
TEST (Frame, BeforePrepareAndForEmptyBlocksAudioPassesUntouchedAndMetersStay)
{
    TestEffect fx;
    fx.output = [] (juce::AudioBuffer<float>& chunk) { chunk.clear(); };
    auto out = runBlock (fx, 64, [] (int, int) { return 0.25f; });
    EXPECT_TRUE (fx.calls.empty());
    EXPECT_EQ (out.getSample (1, 63), 0.25f);
    EXPECT_EQ (fx.inputPeak.load(), 0.0f);

    fx.prepareToPlay (48000.0, 512);
    runBlock (fx, 0, [] (int, int) { return 1.0f; });
    EXPECT_TRUE (fx.calls.empty());
    EXPECT_EQ (fx.inputPeak.load(), 0.0f);
    EXPECT_EQ (fx.outputPeak.load(), 0.0f);
}

// The bad samples are magnitudes beyond 10000, NaN and both infinities. Bypass is set and then
// prepare runs again, so the instance starts fully dry with no ramp and the output shows the dry
// path directly. The input peak of 0.5 shows the zeroed sample also never reaches the meter.
TEST (Frame, BadInputSamplesBecomeZeroForTheEffectAndTheDryPath)
{
    const float bad[] = { 20000.0f, -10000.5f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    for (const auto sample : bad)
    {
        TestEffect fx;
        fx.prepareToPlay (48000.0, 512);
        setParameter (fx, "bypass", 1.0f); // fully dry after prepare: the dry path carries the input
        fx.prepareToPlay (48000.0, 512);
        auto out = runBlock (fx, 16, [sample] (int, int i) { return i == 0 ? sample : 0.5f; });
        EXPECT_EQ (fx.calls.at (0).firstLeft, 0.0f) << sample;
        EXPECT_EQ (fx.calls.at (0).firstRight, 0.0f) << sample;
        EXPECT_EQ (out.getSample (0, 0), 0.0f) << sample;
        EXPECT_EQ (out.getSample (1, 1), 0.5f);
        EXPECT_EQ (fx.inputPeak.load(), 0.5f);
    }
    // The limit itself is a legal sample.
    TestEffect fx;
    fx.prepareToPlay (48000.0, 512);
    // -10000 itself is kept, so the limit is inclusive.
    runBlock (fx, 4, [] (int, int) { return -10000.0f; });
    EXPECT_EQ (fx.calls.at (0).firstLeft, -10000.0f);
}

// Channel 0 is copied over channel 1 before the effect and the input meter see it. The 0.9 junk
// therefore shows up neither in the right channel nor in the peak.
TEST (Frame, MonoInputIsCopiedToBothChannelsBeforeTheMeters)
{
    TestEffect fx;
    ASSERT_TRUE (fx.setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    fx.prepareToPlay (48000.0, 256);
    // Channel 1 holds junk, as a host's output buffer may; only channel 0 is input.
    auto out = runBlock (fx, 32, [] (int c, int) { return c == 0 ? 0.25f : 0.9f; });
    EXPECT_EQ (fx.calls.at (0).firstRight, 0.25f);
    EXPECT_EQ (out.getSample (1, 31), 0.25f);
    EXPECT_FLOAT_EQ (fx.inputPeak.exchange (0.0f), 0.25f);
}

// The effect doubles its input. The first block's largest magnitude is |-0.4| at channel 1, sample
// 10, and it outlasts the second block's 0.2. The output peak is 2 × 0.4 = 0.8. Reading with
// exchange(0) clears the meter, so the third block reports only its own 0.05 and 0.1.
TEST (Frame, MetersHoldTheLargestMagnitudeUntilReadThenStartAgain)
{
    TestEffect fx;
    fx.output = [] (juce::AudioBuffer<float>& chunk) { chunk.applyGain (2.0f); };
    fx.prepareToPlay (48000.0, 512);
    runBlock (fx, 64, [] (int c, int i) { return c == 1 && i == 10 ? -0.4f : 0.1f; });
    runBlock (fx, 64, [] (int, int) { return 0.2f; });
    EXPECT_FLOAT_EQ (fx.inputPeak.exchange (0.0f), 0.4f);
    EXPECT_FLOAT_EQ (fx.outputPeak.exchange (0.0f), 0.8f);
    runBlock (fx, 64, [] (int, int) { return 0.05f; });
    EXPECT_FLOAT_EQ (fx.inputPeak.exchange (0.0f), 0.05f);
    EXPECT_FLOAT_EQ (fx.outputPeak.exchange (0.0f), 0.1f);
}

// The lambda runs once per chunk, so index 1 is samples 128 to 255. One NaN there silences that
// whole chunk on both channels and resets the effect once. The chunks the lambda leaves untouched
// keep the 0.5 input.
TEST (Frame, NonFiniteEffectOutputSilencesTheChunkAndResetsTheEffect)
{
    TestEffect fx;
    fx.prepareToPlay (48000.0, 128);
    int chunkIndex = 0;
    fx.output = [&chunkIndex] (juce::AudioBuffer<float>& chunk) {
        if (chunkIndex++ == 1)
            chunk.setSample (1, 5, std::numeric_limits<float>::quiet_NaN());
    };
    auto out = runBlock (fx, 384, [] (int, int) { return 0.5f; });
    EXPECT_EQ (fx.resets, 1);
    for (int i = 0; i < 384; ++i)
        ASSERT_EQ (out.getSample (0, i), (i >= 128 && i < 256) ? 0.0f : 0.5f) << i;
}

// For a sleeping effect, only silent input skips the finiteness check: silence goes in, silence
// comes out and the meters stay at 0. Once the input is not silent, the output is checked as
// usual, and the infinity at sample 1 silences the chunk and triggers a reset.
TEST (Frame, ASleepingEffectGivenSilenceLeavesSilenceAndOnlySilenceSkipsTheOutputCheck)
{
    TestEffect fx;
    fx.asleep = true;
    fx.prepareToPlay (48000.0, 128);
    auto out = runBlock (fx, 300, [] (int, int) { return 0.0f; });
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (out.getSample (0, i) + out.getSample (1, i), 0.0f) << i;
    EXPECT_EQ (fx.inputPeak.exchange (0.0f), 0.0f);
    EXPECT_EQ (fx.outputPeak.exchange (0.0f), 0.0f);

    // Sound in: a sleeping effect's output is checked like any other (here it wakes and blows up).
    fx.output = [] (juce::AudioBuffer<float>& chunk) { chunk.setSample (0, 1, std::numeric_limits<float>::infinity()); };
    out = runBlock (fx, 128, [] (int, int i) { return i == 0 ? 0.5f : 0.0f; });
    EXPECT_EQ (fx.resets, 1);
    EXPECT_EQ (out.getSample (0, 1), 0.0f);
}

// Bypass is set before prepare, so the instance starts fully dry. The infinity from the effect
// must not reach the output, and both channels carry the 0.3 input.
TEST (Frame, BypassedInstanceStillPassesDryWhenTheEffectBlowsUp)
{
    TestEffect fx;
    setParameter (fx, "bypass", 1.0f);
    fx.prepareToPlay (48000.0, 128);
    fx.output = [] (juce::AudioBuffer<float>& chunk) { chunk.setSample (0, 0, std::numeric_limits<float>::infinity()); };
    auto out = runBlock (fx, 128, [] (int, int) { return 0.3f; });
    EXPECT_EQ (out.getSample (0, 0), 0.3f);
    EXPECT_EQ (out.getSample (1, 127), 0.3f);
}

// Only stereo-to-stereo and mono-to-stereo are accepted. A disabled input, a surround input and
// any mono output are refused.
TEST (Frame, LayoutsAcceptStereoOrMonoInWithStereoOutOnly)
{
    TestEffect fx;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    struct Case
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    } cases[] = {
        { stereo, stereo, true },
        { mono, stereo, true },
        { mono, mono, false },
        { stereo, mono, false },
        { juce::AudioChannelSet::disabled(), stereo, false },
        { juce::AudioChannelSet::create5point1(), stereo, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fx.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

// With no presets there is one program, and any index, including negative or out-of-range ones, is
// named Default. Selecting another program leaves the current program at 0.
TEST (Frame, WithoutFactoryPresetsThereIsOneProgramCalledDefault)
{
    TestEffect fx;
    fx.factoryPresets.clear();
    EXPECT_EQ (fx.getNumPrograms(), 1);
    EXPECT_EQ (fx.getProgramName (0), "Default");
    EXPECT_EQ (fx.getProgramName (7), "Default");
    EXPECT_EQ (fx.getProgramName (-1), "Default");
    fx.setCurrentProgram (3);
    fx.setCurrentProgram (-2);
    EXPECT_EQ (fx.getCurrentProgram(), 0);
}

// The keep list always starts with bypass, followed by the document's entries in order, with
// numbers turned into text; bypass is not repeated. An unknown value key such as "x" is kept, a
// missing name reads as empty, and values given as an array yield none. Unparsable text leaves no
// presets and a keep list of just bypass.
TEST (Frame, FactoryDocumentFillsPresetsAndKeepList)
{
    TestEffect fx;
    fx.factoryPresets.clear();
    fx.parseFactoryPresets (R"({"keep": ["amount", "bypass", 3],
                                "presets": [{"name": "A", "category": "", "values": {"amount": 0.25, "x": true}},
                                            {"name": "B", "category": "Rooms"},
                                            {"category": "Odd", "values": [1, 2]}]})");
    EXPECT_EQ (fx.keepIds, juce::StringArray ({ "bypass", "amount", "3" }));
    ASSERT_EQ (fx.factoryPresets.size(), 3u);
    EXPECT_EQ (fx.factoryPresets[0].values.size(), 2);
    EXPECT_EQ ((double) fx.factoryPresets[0].values["amount"], 0.25);
    EXPECT_EQ (fx.factoryPresets[1].category, "Rooms");
    EXPECT_EQ (fx.factoryPresets[2].name, "");
    EXPECT_EQ (fx.factoryPresets[2].values.size(), 0);
    EXPECT_EQ (fx.getNumPrograms(), 3);
    EXPECT_EQ (fx.getProgramName (1), "B");

    TestEffect broken;
    broken.factoryPresets.clear();
    broken.parseFactoryPresets ("{not json");
    EXPECT_TRUE (broken.factoryPresets.empty());
    EXPECT_EQ (broken.keepIds, juce::StringArray ({ "bypass" }));
}

TEST (Frame, TransportIsTakenFromThePlayHeadWhenItReportsIt)
{
    // Returns whatever `info` holds; it starts empty, as from a host that reports nothing.
    struct Head : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        juce::Optional<PositionInfo> info;
    } head;

    TestEffect fx;
    fx.prepareToPlay (48000.0, 128);
    fx.setPlayHead (&head);
    // With no position from the head, the defaults stay: 120 bpm and not playing.
    runBlock (fx, 16, [] (int, int) { return 0.0f; });
    EXPECT_EQ (fx.hostBpm, 120.0);
    EXPECT_FALSE (fx.hostIsPlaying);

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (93.0);
    info.setPpqPosition (16.5);
    info.setIsPlaying (true);
    head.info = info;
    runBlock (fx, 16, [] (int, int) { return 0.0f; });
    EXPECT_EQ (fx.hostBpm, 93.0);
    EXPECT_EQ (fx.hostPpqPosition, 16.5);
    EXPECT_TRUE (fx.hostIsPlaying);

    // An empty PositionInfo keeps the last tempo and position, but playing follows the report and
    // becomes false.
    head.info = juce::AudioPlayHead::PositionInfo(); // no tempo or position: the old values stay
    runBlock (fx, 16, [] (int, int) { return 0.0f; });
    EXPECT_EQ (fx.hostBpm, 93.0);
    EXPECT_EQ (fx.hostPpqPosition, 16.5);
    EXPECT_FALSE (fx.hostIsPlaying);
}
