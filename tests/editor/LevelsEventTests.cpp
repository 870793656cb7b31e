/*
 * Tests the "levels" event the editor sends to the page. The first test checks makeLevelsEvent
 * directly: its field order, and that it reads and resets the processor's peaks. The other tests
 * use EditorFixture's fake page in the same way. They emit a first message, pump the message loop
 * for some milliseconds, then count the "levels" events in the scripts evaluated since a noted
 * index. Together they show that an event goes out only when a value changed or a new document is
 * listening, at most once per tick, and that nothing is sent while the browser is hidden.
 */
#include "EditorFixture.h"

#include "vesk/web/LevelsEvent.h"

#include <gtest/gtest.h>

namespace
{
// Keeps only the "levels" events, in the order the page received them.
std::vector<FakeTransport::Event> levelsIn (const std::vector<FakeTransport::Event>& events)
{
    std::vector<FakeTransport::Event> result;
    for (const auto& e : events)
        if (e.id == "levels")
            result.push_back (e);
    return result;
}
} // namespace

TEST (LevelsEvent, FieldsInOrderWithPeaksReadAndReset)
{
    auto processor = makePlugin();
    processor->inputPeak = 1.0f;
    processor->outputPeak = 0.25f;

    const auto first = vesk::web::makeLevelsEvent (*processor);
    juce::StringArray keys;
    for (const auto& p : first.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    // The properties keep the order in which they were set, so this pins the order in which the
    // page receives the fields.
    EXPECT_EQ (keys, (juce::StringArray { "in", "out", "canUndo", "canRedo", "preset" }));
    EXPECT_EQ ((double) first["in"], 1.0);
    EXPECT_EQ ((double) first["out"], 0.25);
    EXPECT_FALSE ((bool) first["canUndo"]);
    EXPECT_FALSE ((bool) first["canRedo"]);
    EXPECT_EQ ((int) first["preset"], processor->presetSerial.load());

    const auto second = vesk::web::makeLevelsEvent (*processor);
    // The first call took the peaks and reset them, so the same processor now reports 0 for both.
    EXPECT_EQ ((double) second["in"], 0.0) << "each peak is reported once";
    EXPECT_EQ ((double) second["out"], 0.0);

    processor->setCurrentProgram (3);
    // One program change moves the serial by exactly one.
    EXPECT_EQ ((int) vesk::web::makeLevelsEvent (*processor)["preset"], (int) first["preset"] + 1)
        << "a program change from the host moves the serial";
}

TEST (LevelsEvent, AnUntouchedEditorSendsItsStateOnceAndThenNothing)
{
    EditorFixture f;
    f.page.emit ("warm-up", 0);
    // At about 30 ticks a second, 340 ms is roughly ten ticks, and only the first of them has
    // anything new to send.
    EditorFixture::pump (340);

    const auto events = levelsIn (f.page.events());
    ASSERT_EQ (events.size(), 1u) << "ten ticks with nothing new send one event, the first";
    EXPECT_EQ ((double) events[0].payload["in"], 0.0);
    EXPECT_EQ ((double) events[0].payload["out"], 0.0);
    EXPECT_FALSE ((bool) events[0].payload["canUndo"]);
    EXPECT_EQ ((int) events[0].payload["preset"], f.processor->presetSerial.load());
}

TEST (LevelsEvent, EachChangeReachesThePageInTheNextEventAndOnlyOnce)
{
    EditorFixture f;
    f.page.emit ("warm-up", 0);
    EditorFixture::pump (60);

    // A single full-scale sample: "in" of 1 in one event, 0 in the next, then silence again.
    f.processor->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // One sample of 1.0 on channel 0 makes the input peak 1 for the next tick to take.
    buffer.setSample (0, 10, 1.0f);
    juce::MidiBuffer midi;
    f.processor->processBlock (buffer, midi);
    auto before = (size_t) f.shared.scripts.size();
    EditorFixture::pump (240);
    auto events = levelsIn (f.page.eventsSince (before));
    // One event carries the peak and the next carries its reset to 0; after that nothing changes,
    // so nothing more is sent.
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ ((double) events[0].payload["in"], 1.0);
    EXPECT_EQ ((double) events[1].payload["in"], 0.0);

    // A drag on the page is one undo step: "canUndo" turns true, once.
    f.page.relay ("__juce__sliderroom_size", "sliderDragStarted");
    f.page.relay ("__juce__sliderroom_size", "valueChanged", 0.9);
    f.page.relay ("__juce__sliderroom_size", "sliderDragEnded");
    before = (size_t) f.shared.scripts.size();
    EditorFixture::pump (240);
    events = levelsIn (f.page.eventsSince (before));
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE ((bool) events[0].payload["canUndo"]);

    // A program change from the host moves the serial, once.
    const auto serial = f.processor->presetSerial.load();
    f.processor->setCurrentProgram (3);
    before = (size_t) f.shared.scripts.size();
    EditorFixture::pump (240);
    events = levelsIn (f.page.eventsSince (before));
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ ((int) events[0].payload["preset"], serial + 1);
}

TEST (LevelsEvent, MovingPeaksGoOutAtEveryTick)
{
    EditorFixture f;
    f.page.emit ("warm-up", 0);
    EditorFixture::pump (60);

    // Audio that never stops: a new peak is waiting at every tick.
    const auto before = (size_t) f.shared.scripts.size();
    auto level = 0.01f;
    const auto end = juce::Time::getMillisecondCounter() + 340;
    while (juce::Time::getMillisecondCounter() < end)
    {
        // The peak rises on every pass, so each tick has a new value to send, and the events must
        // rise with it.
        f.processor->inputPeak = (level += 0.001f);
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    const auto events = levelsIn (f.page.eventsSince (before));
    // 340 ms at about 30 ticks a second is about ten ticks; the bounds of 6 and 12 leave room for
    // timer jitter.
    EXPECT_GE (events.size(), 6u) << "about 30 a second";
    EXPECT_LE (events.size(), 12u);
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_GT ((double) events[i].payload["in"], (double) events[i - 1].payload["in"]);
}

TEST (LevelsEvent, ANewDocumentGetsTheCurrentStateAgain)
{
    EditorFixture f;
    f.page.emit ("warm-up", 0);
    EditorFixture::pump (60);
    ASSERT_EQ (levelsIn (f.page.events()).size(), 1u);

    // The page reloads: nothing it had survives, so the unchanged state is sent to it once more,
    // as soon as it listens.
    f.shared.listener->documentCommitted ("juce://juce.backend/");
    EditorFixture::pump (100);
    EXPECT_EQ (levelsIn (f.page.events()).size(), 1u) << "nobody listens yet";
    // The "ready" message is the first one the new document sends, and the unchanged state goes
    // out in answer to it.
    f.page.emit ("ready", 0);
    EditorFixture::pump (100);
    const auto events = levelsIn (f.page.events());
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ ((int) events[1].payload["preset"], f.processor->presetSerial.load());
}

TEST (LevelsEvent, WhileHiddenThePeaksAreTakenAndLost)
{
    EditorFixture f;
    f.page.emit ("warm-up", 0);
    EditorFixture::pump (60);

    // While the browser is hidden, the tick still takes the peak (it reads 0 afterwards) but sends
    // nothing.
    f.editor->getBrowser().setVisible (false);
    f.processor->inputPeak = 0.5f;
    const auto hidden = (size_t) f.shared.scripts.size();
    EditorFixture::pump (100);
    EXPECT_TRUE (levelsIn (f.page.eventsSince (hidden)).empty());
    EXPECT_EQ (f.processor->inputPeak.load(), 0.0f);

    // Shown again with nothing new, what the page holds is still current.
    f.editor->getBrowser().setVisible (true);
    EditorFixture::pump (100);
    EXPECT_TRUE (levelsIn (f.page.eventsSince (hidden)).empty());
}
