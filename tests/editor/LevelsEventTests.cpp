#include "EditorFixture.h"

#include "vesk/web/LevelsEvent.h"

#include <gtest/gtest.h>

namespace
{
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
    EXPECT_EQ (keys, (juce::StringArray { "in", "out", "canUndo", "canRedo", "preset" }));
    EXPECT_EQ ((double) first["in"], 1.0);
    EXPECT_EQ ((double) first["out"], 0.25);
    EXPECT_FALSE ((bool) first["canUndo"]);
    EXPECT_FALSE ((bool) first["canRedo"]);
    EXPECT_EQ ((int) first["preset"], processor->presetSerial.load());

    const auto second = vesk::web::makeLevelsEvent (*processor);
    EXPECT_EQ ((double) second["in"], 0.0) << "each peak is reported once";
    EXPECT_EQ ((double) second["out"], 0.0);

    processor->setCurrentProgram (3);
    EXPECT_EQ ((int) vesk::web::makeLevelsEvent (*processor)["preset"], (int) first["preset"] + 1)
        << "a program change from the host moves the serial";
}

TEST (LevelsEvent, TheTimerSendsAboutThirtyEventsASecondWhileVisible)
{
    EditorFixture f;
    f.page.emit ("warm-up", 0);
    f.processor->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    juce::MidiBuffer midi;
    f.processor->processBlock (buffer, midi);

    const auto before = (size_t) f.shared.scripts.size();
    EditorFixture::pump (340);
    const auto events = levelsIn (f.page.eventsSince (before));
    EXPECT_GE (events.size(), 6u);
    EXPECT_LE (events.size(), 12u);
    ASSERT_FALSE (events.empty());
    EXPECT_EQ ((double) events[0].payload["in"], 1.0);
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_EQ ((double) events[i].payload["in"], 0.0);

    // A drag on the page shows as "canUndo" in the next event.
    f.page.relay ("__juce__sliderroom_size", "sliderDragStarted");
    f.page.relay ("__juce__sliderroom_size", "valueChanged", 0.9);
    f.page.relay ("__juce__sliderroom_size", "sliderDragEnded");
    const auto afterDrag = (size_t) f.shared.scripts.size();
    EditorFixture::pump (60);
    const auto next = levelsIn (f.page.eventsSince (afterDrag));
    ASSERT_FALSE (next.empty());
    EXPECT_TRUE ((bool) next[0].payload["canUndo"]);

    // Hidden, the peaks are still taken (and lost).
    f.editor->getBrowser().setVisible (false);
    f.processor->inputPeak = 0.5f;
    const auto hidden = (size_t) f.shared.scripts.size();
    EditorFixture::pump (100);
    EXPECT_TRUE (levelsIn (f.page.eventsSince (hidden)).empty());
    EXPECT_EQ (f.processor->inputPeak.load(), 0.0f);
}
