#include "PluginFixture.h"

#include "orlune/dsp/OutputStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using orlune::dsp::ControlSnapshot;
using orlune::dsp::OutputStage;

namespace
{
struct Stage
{
    Stage() { stage.prepare (48000.0f); }

    /** Runs `seconds` of noise (or silence) through the stage in 512-sample blocks with `controls`. */
    void run (const ControlSnapshot& controls, double seconds, bool silent = false)
    {
        const auto total = (int) (seconds * 48000.0);
        for (int pos = 0; pos < total; pos += 512)
        {
            const auto n = std::min (512, total - pos);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = silent ? 0.0f : 0.3f * (random.nextFloat() * 2.0f - 1.0f);
                right[(size_t) i] = silent ? 0.0f : 0.3f * (random.nextFloat() * 2.0f - 1.0f);
            }
            stage.process (controls, left.data(), right.data(), n);
        }
    }

    OutputStage stage;
    std::vector<float> left = std::vector<float> (512), right = std::vector<float> (512);
    juce::Random random { 7 };
};

ControlSnapshot withChange (ControlSnapshot c, int changeCount)
{
    c.changeCount = changeCount;
    return c;
}
} // namespace

TEST (Handover, KnobTurnsAndOutputOnlyGroupsNeverStartOne)
{
    Stage s;
    ControlSnapshot a;
    s.run (a, 0.2);

    auto turned = a;
    turned.hall.decay = 9.0f; // a knob: same change count
    s.run (turned, 0.2);
    EXPECT_FALSE (s.stage.engines.handover);

    auto outputOnly = turned;
    outputOnly.mix = 0.9f;
    outputOnly.outputDb = -6.0f;
    outputOnly.duck = 0.4f;
    outputOnly.duckThresholdDb = -12.0f;
    outputOnly.duckReleaseMs = 50.0f;
    s.run (withChange (outputOnly, 1), 0.2);
    EXPECT_FALSE (s.stage.engines.handover);
    EXPECT_EQ (s.stage.engines.active, 0);
}

TEST (Handover, AGroupChangeOfEngineSettingsHandsOverToAFreshEngine)
{
    Stage s;
    ControlSnapshot a;
    s.run (a, 0.5);

    auto b = a;
    b.room.size = 0.1f;
    b.series = true;
    s.run (withChange (b, 1), 0.05);
    EXPECT_TRUE (s.stage.engines.handover);
    EXPECT_EQ (s.stage.engines.active, 1);
    EXPECT_TRUE (orlune::dsp::sameEngineSettings (s.stage.engines.slots[1].engine.stored, b));
    EXPECT_EQ (s.stage.engines.slots[1].fadePos, 1.0f) << "the new engine's input is fully open after 20 ms";
    EXPECT_EQ (s.stage.engines.slots[0].fadeTarget, 0.0f);

    // A second group change that matches neither engine does not start another handover.
    auto c = b;
    c.width = 0.2f;
    s.run (withChange (c, 2), 0.05);
    EXPECT_EQ (s.stage.engines.active, 1);
    EXPECT_TRUE (orlune::dsp::sameEngineSettings (s.stage.engines.slots[1].engine.stored, c));
}

TEST (Handover, ReturningToTheOutgoingSettingsSwapsBackWithoutClearing)
{
    Stage s;
    ControlSnapshot a;
    s.run (a, 0.5);
    auto b = a;
    b.hall.decay = 1.0f;
    s.run (withChange (b, 1), 0.02);
    ASSERT_TRUE (s.stage.engines.handover);
    const auto energyBefore = s.stage.engines.slots[0].wetEnergy;
    ASSERT_GT (energyBefore, 0.0);

    s.run (withChange (a, 2), 0.002);
    EXPECT_EQ (s.stage.engines.active, 0);
    EXPECT_TRUE (s.stage.engines.handover);
    EXPECT_EQ (s.stage.engines.slots[0].fadeTarget, 1.0f);
    EXPECT_EQ (s.stage.engines.slots[1].fadeTarget, 0.0f);
    EXPECT_GT (s.stage.engines.slots[0].wetEnergy, 0.5 * energyBefore) << "engine 0 kept its tail: it was not cleared";
}

TEST (Handover, TheOutgoingEngineIsReleasedOnceSilentAndFrozenOnesAreUnfrozen)
{
    Stage s;
    ControlSnapshot a;
    a.hall.freeze = a.room.freeze = true;
    s.run (a, 0.5);

    auto b = a;
    b.hall.freeze = b.room.freeze = false;
    b.hall.decay = 0.5f;
    b.room.decay = 0.3f;
    s.run (withChange (b, 1), 0.1, true);
    ASSERT_TRUE (s.stage.engines.handover);
    EXPECT_FALSE (s.stage.engines.slots[0].engine.hallTank.controls().freeze)
        << "the outgoing engine must stop freezing so its tail can end";

    s.run (b, 15.0, true);
    EXPECT_FALSE (s.stage.engines.handover);
}

TEST (Handover, ResetClearsBothEnginesAndTheNextBlockSnaps)
{
    Stage s;
    ControlSnapshot a;
    s.run (a, 0.3);
    auto b = a;
    b.blend = 0.1f;
    s.run (withChange (b, 1), 0.01);
    s.stage.reset();
    EXPECT_FALSE (s.stage.engines.handover);
    EXPECT_EQ (s.stage.engines.active, 0);
    EXPECT_FALSE (s.stage.started);
    s.run (b, 0.01, true);
    EXPECT_EQ (s.left[0], 0.0f);
    EXPECT_EQ (s.stage.engines.slots[0].wetEnergy, 0.0);
}

TEST (Handover, APluginGroupChangeHandsOverWhileKnobsDoNot)
{
    // An impulse into an 8 s hall; at 171 ms both decays drop to 0.3 s. As a group change a fresh
    // engine takes over and the old 8 s tail rings on behind the open gate (the input is silent); as
    // knob turns the one engine's tail follows the new decay and dies within a few tenths of a second.
    // Energy of the left channel from 0.5 s to 1 s: about 0.1 for the group, 1e-8 for the knobs; the
    // threshold sits three decades from each.
    auto lateEnergy = [] (bool asGroup) {
        Plugin plugin;
        std::vector<float> left (48000), right (48000);
        left[0] = right[0] = 1.0f;
        plugin.set ("mix", 1.0f);
        plugin.fx->reset();
        plugin.run (left, right, [&] (int pos) {
            if (pos == 4096)
                plugin.set ("hall_decay", 8.0f);
            if (pos == 8192 && asGroup)
                plugin.setGroup ({ { "hall_decay", 0.3f }, { "room_decay", 0.3f } });
            if (pos == 8192 && ! asGroup)
            {
                plugin.set ("hall_decay", 0.3f);
                plugin.set ("room_decay", 0.3f);
            }
        });
        double energy = 0.0;
        for (int i = 24000; i < 48000; ++i)
            energy += (double) left[(size_t) i] * left[(size_t) i];
        return energy;
    };
    const auto group = lateEnergy (true), knobs = lateEnergy (false);
    constexpr double threshold = 1.0e-5;
    EXPECT_GT (group, threshold) << "a group change hands over: the outgoing engine's long tail rings on";
    EXPECT_LT (knobs, threshold) << "a knob turn does not: the tail follows the new, short decay";
}

TEST (Tail, FollowsTheTanksAndRouting)
{
    Plugin plugin;
    // Defaults: the hall's bass decay 4.2268763 x 1.3 x 0.91 = 5.0 s sets the figure.
    EXPECT_NEAR (plugin.fx->getTailLengthSeconds(), 12.1, 0.01);

    plugin.set ("room_decay", 1.0f);
    plugin.set ("bassmult", 4.0f);
    plugin.set ("lowcut", 0.0f);
    const auto room = 1.0 * 4.0, hall = 4.2268763 * 4.0; // bass decays dominate
    EXPECT_NEAR (plugin.fx->getTailLengthSeconds(), hall * 2.3 + 0.6, 0.01);
    plugin.set ("routing", 1.0f);
    EXPECT_NEAR (plugin.fx->getTailLengthSeconds(), (room + hall) * 2.3 + 0.6, 0.01);

    plugin.set ("freeze", 1.0f);
    EXPECT_EQ (plugin.fx->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
}

TEST (Tail, FollowsWhicheverBandOfEitherTankRingsLongest)
{
    // Both tanks share the multiplies and low cut, and take the same damping here; each row sets one tank's decay long and
    // picks the band that rings longest in it. Bass: decay x bass multiply x (1 - 0.9 low cut);
    // treble: decay x treble multiply x (1 - 0.9 damping).
    struct Row
    {
        const char* name;
        const char* decayId;
        float decay, bassMult, lowCut, trebleMult, damp;
        double longest; // seconds
    } rows[] = {
        { "hall bass", "hall_decay", 5.0f, 4.0f, 0.0f, 0.5f, 0.5f, 20.0 },
        { "hall treble", "hall_decay", 5.0f, 1.0f, 0.5f, 2.0f, 0.0f, 10.0 },
        { "room bass", "room_decay", 8.0f, 2.0f, 0.0f, 0.5f, 0.5f, 16.0 },
        { "room treble", "room_decay", 8.0f, 0.5f, 0.0f, 2.0f, 0.0f, 16.0 },
    };
    for (const auto& r : rows)
    {
        Plugin plugin;
        plugin.set ("room_decay", 0.5f);
        plugin.set ("hall_decay", 0.5f);
        plugin.set (r.decayId, r.decay);
        plugin.set ("bassmult", r.bassMult);
        plugin.set ("lowcut", r.lowCut);
        plugin.set ("treblemult", r.trebleMult);
        plugin.set ("room_damp", r.damp);
        plugin.set ("hall_damp", r.damp);
        EXPECT_NEAR (plugin.fx->getTailLengthSeconds(), r.longest * 2.3 + 0.6, 0.01) << r.name;
    }
}

TEST (Snapshot, AGroupUnderWayKeepsThePreviousSnapshotAndBypass)
{
    Plugin plugin;
    plugin.set ("mix", 0.0f);
    plugin.fx->reset();
    std::vector<float> left (4096, 0.25f), right (4096, 0.25f);
    plugin.run (left, right);
    ASSERT_EQ (left[4095], 0.25f);

    std::fill (left.begin(), left.end(), 0.25f);
    ++plugin.fx->changeSequence; // a group is being applied
    plugin.set ("bypass", 1.0f);
    plugin.set ("output", -24.0f);
    plugin.run (left, right);
    EXPECT_EQ (left[4095], 0.25f) << "neither the gain nor bypass may move mid-group";
    EXPECT_FALSE (plugin.fx->bypassed);

    ++plugin.fx->changeSequence;
    std::fill (left.begin(), left.end(), 0.25f);
    plugin.run (left, right);
    EXPECT_TRUE (plugin.fx->bypassed);
    EXPECT_EQ (left[4095], 0.25f) << "bypassed: the dry signal";
}

TEST (Snapshot, AChangeLandingBetweenChunksOfOneHostBlockWaitsForTheNextBlock)
{
    // Prepared for 128 samples and fed 96,000-sample host blocks, the plug-in runs each block as 750
    // chunks. A host thread turns the output down while the first block is being processed: that block
    // must come out exactly as if nothing had changed (or, had the change beaten the block's first
    // chunk, exactly as if it had come before the block), never switching part way through; the next
    // block carries the change.
    constexpr int hostBlock = 96000;
    std::vector<float> input (2 * hostBlock);
    juce::Random random (3);
    for (auto& x : input)
        x = 0.2f * (random.nextFloat() * 2.0f - 1.0f);

    struct Output
    {
        std::vector<float> left, right;
        bool operator== (const Output& o) const { return left == o.left && right == o.right; }
    };
    // Two host blocks; `duringFirst` starts before the first and is joined before the second.
    auto render = [&input] (Plugin& plugin, const std::function<void()>& duringFirst) {
        Output out { input, input };
        std::thread host;
        if (duringFirst)
            host = std::thread (duringFirst);
        juce::MidiBuffer midi;
        for (int offset = 0; offset < 2 * hostBlock; offset += hostBlock)
        {
            float* channels[2] = { out.left.data() + offset, out.right.data() + offset };
            juce::AudioBuffer<float> block (channels, 2, hostBlock);
            plugin.fx->processBlock (block, midi);
            if (host.joinable())
                host.join();
        }
        return out;
    };

    Plugin waitedPlugin (48000.0, 128), earlyPlugin (48000.0, 128);
    const auto waited = render (waitedPlugin, [&] {
        while (waitedPlugin.fx->outputPeak.load() == 0.0f) // the first block is done
            std::this_thread::yield();
        waitedPlugin.set ("output", -24.0f);
    });
    earlyPlugin.set ("output", -24.0f);
    const auto early = render (earlyPlugin, {});
    ASSERT_FALSE (waited == early);

    bool sawMidBlock = false;
    for (int attempt = 0; attempt < 10 && ! sawMidBlock; ++attempt)
    {
        Plugin plugin (48000.0, 128);
        std::atomic<bool> landedInside { false };
        const auto out = render (plugin, [&] {
            // The input peak is raised as the block starts, the output peak only once it is done.
            while (plugin.fx->inputPeak.load() == 0.0f)
                std::this_thread::yield();
            plugin.set ("output", -24.0f);
            landedInside = plugin.fx->outputPeak.load() == 0.0f;
        });
        ASSERT_TRUE (out == waited || out == early) << "attempt " << attempt << ": the change took effect part way through a block";
        sawMidBlock = landedInside && out == waited;
    }
    EXPECT_TRUE (sawMidBlock) << "in ten attempts no change landed while a block was under way";
}
