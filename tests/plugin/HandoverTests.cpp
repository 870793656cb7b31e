#include "PluginFixture.h"

#include "orlune/dsp/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    EXPECT_FALSE (s.stage.handover);

    auto outputOnly = turned;
    outputOnly.mix = 0.9f;
    outputOnly.outputDb = -6.0f;
    outputOnly.duck = 0.4f;
    outputOnly.duckThresholdDb = -12.0f;
    outputOnly.duckReleaseMs = 50.0f;
    s.run (withChange (outputOnly, 1), 0.2);
    EXPECT_FALSE (s.stage.handover);
    EXPECT_EQ (s.stage.active, 0);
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
    EXPECT_TRUE (s.stage.handover);
    EXPECT_EQ (s.stage.active, 1);
    EXPECT_TRUE (orlune::dsp::sameEngineSettings (s.stage.engines[1].stored, b));
    EXPECT_EQ (s.stage.engines[1].fadePos, 1.0f) << "the new engine's input is fully open after 20 ms";
    EXPECT_EQ (s.stage.engines[0].fadeTarget, 0.0f);

    // A second group change that matches neither engine does not start another handover.
    auto c = b;
    c.width = 0.2f;
    s.run (withChange (c, 2), 0.05);
    EXPECT_EQ (s.stage.active, 1);
    EXPECT_TRUE (orlune::dsp::sameEngineSettings (s.stage.engines[1].stored, c));
}

TEST (Handover, ReturningToTheOutgoingSettingsSwapsBackWithoutClearing)
{
    Stage s;
    ControlSnapshot a;
    s.run (a, 0.5);
    auto b = a;
    b.hall.decay = 1.0f;
    s.run (withChange (b, 1), 0.02);
    ASSERT_TRUE (s.stage.handover);
    const auto energyBefore = s.stage.engines[0].wetEnergy;
    ASSERT_GT (energyBefore, 0.0);

    s.run (withChange (a, 2), 0.002);
    EXPECT_EQ (s.stage.active, 0);
    EXPECT_TRUE (s.stage.handover);
    EXPECT_EQ (s.stage.engines[0].fadeTarget, 1.0f);
    EXPECT_EQ (s.stage.engines[1].fadeTarget, 0.0f);
    EXPECT_GT (s.stage.engines[0].wetEnergy, 0.5 * energyBefore) << "engine 0 kept its tail: it was not cleared";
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
    ASSERT_TRUE (s.stage.handover);
    EXPECT_FALSE (s.stage.engines[0].hallTank.controls.freeze)
        << "the outgoing engine must stop freezing so its tail can end";

    s.run (b, 15.0, true);
    EXPECT_FALSE (s.stage.handover);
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
    EXPECT_FALSE (s.stage.handover);
    EXPECT_EQ (s.stage.active, 0);
    EXPECT_FALSE (s.stage.started);
    s.run (b, 0.01, true);
    EXPECT_EQ (s.left[0], 0.0f);
    EXPECT_EQ (s.stage.engines[0].wetEnergy, 0.0);
}

TEST (Handover, APluginGroupChangeHandsOverWhileKnobsDoNot)
{
    // Through the plug-in: the tail of the old sound keeps ringing after a preset-like change.
    Plugin plugin;
    std::vector<float> left (48000), right (48000);
    left[0] = right[0] = 1.0f;
    plugin.set ("mix", 1.0f);
    plugin.fx->reset();
    plugin.run (left, right, [&] (int pos) {
        if (pos == 4096)
            plugin.set ("hall_decay", 8.0f); // a knob
        if (pos == 8192)
            plugin.setGroup ({ { "hall_decay", 0.3f }, { "room_decay", 0.3f } });
    });
    double late = 0.0;
    for (int i = 24000; i < 48000; ++i)
        late += left[(size_t) i] * left[(size_t) i];
    EXPECT_GT (late, 1.0e-6) << "the outgoing engine's long tail rings on behind the handover";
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
