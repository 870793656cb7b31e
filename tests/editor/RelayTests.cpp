#include "EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
juce::var initialisationData (const juce::String& userScript)
{
    const auto start = userScript.indexOf ("initialisationData: ") + 20;
    const auto end = userScript.indexOf (start, ",\n    postMessage");
    return juce::JSON::parse (userScript.substring (start, end));
}

juce::StringArray idsOf (const juce::var& list)
{
    juce::StringArray ids;
    for (const auto& v : *list.getArray())
        ids.add (v.toString());
    return ids;
}

std::vector<FakeTransport::Event> eventsFor (const std::vector<FakeTransport::Event>& events, const juce::String& id)
{
    std::vector<FakeTransport::Event> result;
    for (const auto& e : events)
        if (e.id == id)
            result.push_back (e);
    return result;
}
} // namespace

TEST (WebRelays, EveryParameterGetsOneRelayByClassInParameterOrder)
{
    EditorFixture f;
    const auto data = initialisationData (f.shared.userScript);
    const auto sliders = idsOf (data["__juce__sliders"]);
    EXPECT_EQ (sliders.size(), 24);
    EXPECT_EQ (sliders[0], "room_size");
    EXPECT_FALSE (sliders.contains ("freeze") || sliders.contains ("routing") || sliders.contains ("bypass"));
    EXPECT_EQ (idsOf (data["__juce__toggles"]), (juce::StringArray { "freeze", "bypass" }));
    EXPECT_EQ (idsOf (data["__juce__comboBoxes"]), (juce::StringArray { "routing" }));
    EXPECT_EQ (idsOf (data["__juce__platform"]), (juce::StringArray { "linux" }));
    EXPECT_EQ (idsOf (data["__juce__functions"]),
               (juce::StringArray { "defaults", "undo", "redo", "getUiState", "setUiState", "setStageSize", "setWindowWidth",
                                    "presets", "loadPreset", "savePreset", "deletePreset", "revealPresets", "applyValues", "veskLog" }));
    EXPECT_TRUE (idsOf (data["__juce__registeredGlobalEventIds"]).contains ("__juce__sliderroom_size"));

    // Sliders, toggles and choices together are the processor's parameters, in its order.
    juce::StringArray all;
    for (auto* p : f.processor->getParameters())
        all.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    EXPECT_EQ (all.size(), 27);
    EXPECT_EQ (all[all.size() - 1], "bypass");
}

TEST (WebRelays, AnInitialUpdateSendsPropertiesThenTheValue)
{
    EditorFixture f;
    f.page.emit ("warm-up", 0); // the page's first message releases what the editor sent at creation
    const auto before = (size_t) f.shared.scripts.size();

    f.page.relay ("__juce__slidermix", "requestInitialUpdate");
    f.page.relay ("__juce__togglefreeze", "requestInitialUpdate");
    f.page.relay ("__juce__comboBoxrouting", "requestInitialUpdate");
    const auto events = f.page.eventsSince (before);
    ASSERT_EQ (events.size(), 6u);

    EXPECT_EQ (events[0].id, "__juce__slidermix");
    EXPECT_EQ (events[0].payload["eventType"].toString(), "propertiesChanged");
    auto& mix = f.parameter ("mix");
    const auto range = mix.getNormalisableRange();
    EXPECT_FLOAT_EQ ((float) events[0].payload["start"], range.start);
    EXPECT_FLOAT_EQ ((float) events[0].payload["end"], range.end);
    EXPECT_FLOAT_EQ ((float) events[0].payload["skew"], range.skew);
    EXPECT_EQ (events[0].payload["name"].toString(), mix.getName (100));
    EXPECT_EQ (events[0].payload["label"].toString(), mix.getLabel());
    EXPECT_EQ ((int) events[0].payload["parameterIndex"], mix.getParameterIndex());
    EXPECT_TRUE (events[0].payload.hasProperty ("numSteps") && events[0].payload.hasProperty ("interval"));
    EXPECT_EQ (events[1].payload["eventType"].toString(), "valueChanged");
    EXPECT_NEAR ((double) events[1].payload["value"], 0.3, 1e-6) << "sliders carry the real (scaled) value";

    EXPECT_EQ (events[2].id, "__juce__togglefreeze");
    EXPECT_EQ (events[2].payload["name"].toString(), "Freeze");
    EXPECT_FALSE (events[2].payload.hasProperty ("start"));
    EXPECT_TRUE (events[3].payload["value"].isBool());
    EXPECT_FALSE ((bool) events[3].payload["value"]);

    EXPECT_EQ (events[4].id, "__juce__comboBoxrouting");
    EXPECT_EQ (events[4].payload["choices"].size(), 2);
    EXPECT_EQ (events[4].payload["choices"][1].toString(), "Series");
    EXPECT_DOUBLE_EQ ((double) events[5].payload["value"], 0.0);
}

TEST (WebRelays, APageDragIsOneUndoStep)
{
    EditorFixture f;
    auto& size = f.parameter ("room_size");
    const auto start = size.getValue();
    const auto range = size.getNormalisableRange();

    f.page.relay ("__juce__sliderroom_size", "sliderDragStarted");
    for (auto v : { 0.3, 0.4, 0.55 })
        f.page.relay ("__juce__sliderroom_size", "valueChanged", range.convertFrom0to1 ((float) v));
    f.page.relay ("__juce__sliderroom_size", "sliderDragEnded");
    EXPECT_NEAR (size.getValue(), 0.55f, 1e-4);
    EXPECT_TRUE (f.processor->canUndo()) << "the step exists as soon as the drag ends";

    f.page.relay ("__juce__sliderroom_size", "sliderDragStarted");
    f.page.relay ("__juce__sliderroom_size", "valueChanged", range.convertFrom0to1 (0.8f));
    f.page.relay ("__juce__sliderroom_size", "sliderDragEnded");

    f.processor->undoRedo (false);
    EXPECT_NEAR (size.getValue(), 0.55f, 1e-4) << "one undo returns to where the second drag began";
    f.processor->undoRedo (false);
    EXPECT_NEAR (size.getValue(), start, 1e-4);
    EXPECT_FALSE (f.processor->canUndo());
    f.processor->undoRedo (true);
    EXPECT_NEAR (size.getValue(), 0.55f, 1e-4);
}

TEST (WebRelays, TogglesAndChoicesAreOneStepEachAndChoicesScaleByIndex)
{
    EditorFixture f;
    auto& freeze = f.parameter ("freeze");
    auto& routing = f.parameter ("routing");

    f.page.relay ("__juce__togglefreeze", "valueChanged", true);
    EXPECT_EQ (freeze.getValue(), 1.0f);
    f.page.relay ("__juce__comboBoxrouting", "valueChanged", 1.0);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (routing).getCurrentChoiceName(), "Series");
    f.page.relay ("__juce__comboBoxrouting", "valueChanged", 1.0); // no change: no step

    f.processor->undoRedo (false);
    EXPECT_EQ (routing.getValue(), 0.0f);
    EXPECT_EQ (freeze.getValue(), 1.0f);
    f.processor->undoRedo (false);
    EXPECT_EQ (freeze.getValue(), 0.0f);
    EXPECT_FALSE (f.processor->canUndo());

    // Values the page should never send change nothing.
    f.page.relay ("__juce__comboBoxrouting", "valueChanged", "Series");
    f.page.relay ("__juce__togglefreeze", "valueChanged", juce::var());
    f.page.relay ("__juce__sliderroom_size", "valueChanged", juce::var (juce::Array<juce::var> { 1 }));
    f.page.relay ("__juce__sliderroom_size", "sliderDragEnded");
    f.page.relay ("__juce__sliderroom_size", "explode", 1);
    EXPECT_EQ (routing.getValue(), 0.0f);
    EXPECT_EQ (freeze.getValue(), 0.0f);
    EXPECT_FALSE (f.processor->canUndo());
}

TEST (WebRelays, ChangesFromElsewhereReachThePage)
{
    EditorFixture f;
    f.page.emit ("warm-up", 0);
    auto before = (size_t) f.shared.scripts.size();

    auto& mix = f.parameter ("mix");
    mix.setValueNotifyingHost (0.75f); // as the host's automation would, here on the message thread
    EditorFixture::pump();
    auto events = eventsFor (f.page.eventsSince (before), "__juce__slidermix");
    ASSERT_FALSE (events.empty());
    EXPECT_NEAR ((double) events.back().payload["value"], 0.75, 1e-6);

    before = (size_t) f.shared.scripts.size();
    f.processor->loadPreset ("factory", "Vocal Glow");
    EditorFixture::pump();
    events = f.page.eventsSince (before);
    const auto routing = eventsFor (events, "__juce__comboBoxrouting");
    ASSERT_FALSE (routing.empty());
    EXPECT_DOUBLE_EQ ((double) routing.back().payload["value"], 1.0) << "Series is choice 1 of 2";
    const auto predelay = eventsFor (events, "__juce__sliderhall_predelay");
    ASSERT_FALSE (predelay.empty());
    EXPECT_NEAR ((double) predelay.back().payload["value"], 40.0, 1e-3);

    // From another thread the value arrives through the message loop.
    before = (size_t) f.shared.scripts.size();
    std::thread ([&] { f.parameter ("freeze").setValueNotifyingHost (1.0f); }).join();
    EditorFixture::pump();
    const auto freeze = eventsFor (f.page.eventsSince (before), "__juce__togglefreeze");
    ASSERT_EQ (freeze.size(), 1u);
    EXPECT_TRUE ((bool) freeze[0].payload["value"]);
}
