/*
 * Checks that applyValues turns each JSON value form (number, numeric string, bool, choice label,
 * out-of-range or unknown) into the expected parameter value and leaves every other parameter
 * alone, and that anything but a JSON object does nothing. A table of events then pins how
 * changeSequence, presetSerial and applySerial move for loads, undo, state restores, saves,
 * deletes and program changes, each case starting from a fresh processor. The last tests check the
 * shape of currentValuesObject and that presetFormValue and normalisedFromPresetValue invert each
 * other for every parameter.
 */
#include "PresetTestSupport.h"

#include "vesk/PresetForm.h"

#include <functional>

namespace
{
juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    // Serialises the processor's current state so a case can feed it straight back into
    // setStateInformation.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

using PresetValues = PresetTest;

TEST_F (PresetValues, ApplyValuesConvertsEachValueFormAndTouchesNothingElse)
{
    // Expected real values in the table below: a choice takes a label in any letter case, and 0.7
    // rounds to index 1. An unknown label or non-numeric string gives 0, and true/false give a
    // parameter's top/bottom, e.g. output 12 and -24. Out-of-range numbers clamp, so 9999 gives
    // 250, and 1e999, parsed as infinity, gives hall_decay 20. bypass is ignored, and so are keys
    // in the wrong case or not matching any id.
    struct Case
    {
        const char* json;
        const char* id;
        float expectedReal; // NaN: the parameter must keep its value
    } cases[] = {
        { R"({"mix": 0.5})", "mix", 0.5f },
        { R"({"routing": "series"})", "routing", 1.0f },
        { R"({"routing": "SERIES"})", "routing", 1.0f },
        { R"({"routing": "Hall"})", "routing", 0.0f },
        { R"({"routing": 1})", "routing", 1.0f },
        { R"({"routing": 0.7})", "routing", 1.0f },
        { R"({"routing": true})", "routing", 1.0f },
        { R"({"mix": true})", "mix", 1.0f },
        { R"({"mix": false})", "mix", 0.0f },
        { R"({"output": true})", "output", 12.0f },
        { R"({"output": false})", "output", -24.0f },
        { R"({"mix": 0.3005})", "mix", 0.3005f }, // from 0.3: a change far below a knob step still arrives
        { R"({"mix": "0.45"})", "mix", 0.45f },
        { R"({"mix": "loud"})", "mix", 0.0f },
        { R"({"room_predelay": 9999})", "room_predelay", 250.0f },
        { R"({"output": -100})", "output", -24.0f },
        { R"({"bassxover": 0})", "bassxover", 80.0f },
        { R"({"hall_decay": 1e999})", "hall_decay", 20.0f },
        { R"({"freeze": true})", "freeze", 1.0f },
        { R"({"freeze": 0.2})", "freeze", 0.0f },
        { R"({"bypass": true})", "bypass", NAN },
        { R"({"nothing": 1, "Mix": 1})", "mix", NAN },
    };

    for (const auto& c : cases)
    {
        // Start away from every value a case sets, so each case shows a change.
        plugin->loadPreset ("factory", "Default");
        // Routing starts at 0 when the case expects it above 0.5 and at 1 otherwise, e.g.
        // {"routing": "Hall"} expects 0, so routing starts at 1.
        setReal ("routing", c.expectedReal > 0.5f && juce::String (c.id) == "routing" ? 0.0f : 1.0f);
        // mix starts at 0.3 unless a mix case expects exactly 0.3, so the 0.3005 case measures a
        // change of only 0.0005.
        setReal ("mix", juce::String (c.id) == "mix" && c.expectedReal == 0.3f ? 0.6f : 0.3f);
        if (juce::String (c.id) == "freeze")
            setReal ("freeze", 1.0f - c.expectedReal);

        const auto before = values();
        const auto count = counters();
        plugin->applyValues (juce::JSON::parse (c.json));

        const auto after = values();
        for (const auto& [id, value] : after)
        {
            // Every parameter the case does not name must keep exactly the normalised value it had
            // before.
            if (id != c.id)
            {
                EXPECT_EQ (value, before.at (id)) << c.json << ": " << id;
            }
        }
        if (std::isnan (c.expectedReal))
        {
            EXPECT_EQ (after.at (c.id), before.at (c.id)) << c.json;
        }
        else
        {
            EXPECT_NEAR (real (c.id), c.expectedReal, 1.0e-4f) << c.json;
        }

        // An object always moves changeSequence by 2 and applySerial by 1, even when it changes
        // nothing, as in the bypass and unknown-key cases, and never moves presetSerial.
        EXPECT_EQ (plugin->changeSequence.load(), count.changeSequence + 2) << c.json;
        EXPECT_EQ (plugin->applySerial.load(), count.applySerial + 1) << c.json;
        EXPECT_EQ (plugin->presetSerial.load(), count.presetSerial) << c.json;
    }
}

TEST_F (PresetValues, ApplyValuesWithAnythingButAnObjectDoesNothing)
{
    setReal ("mix", 0.6f);
    const auto before = values();
    const auto count = counters();
    // Arrays (even one wrapping a valid object), scalars, a bare string and unparsable text must
    // all leave values and counters as they were.
    for (const auto* json : { "[1, 2]", R"([{"mix": 0.1}])", "0.5", "\"mix\"", "true", "null", "{bad" })
    {
        plugin->applyValues (juce::JSON::parse (json));
        EXPECT_EQ (values(), before) << json;
        EXPECT_TRUE (counters() == count) << json;
    }
    // An empty var is checked against the counters only.
    plugin->applyValues (juce::var());
    EXPECT_TRUE (counters() == count);
}

TEST_F (PresetValues, TheCountersMoveAsEachEventSays)
{
    struct Case
    {
        const char* event;
        std::function<void (PresetValues&)> setUp;
        std::function<void (vesk::FxProcessor&)> act;
        // Delta fields run in declaration order: changeSequence, presetSerial, applySerial.
        Counters delta;
    } cases[] = {
        { "load that finds its preset", nullptr, [] (auto& p) { p.loadPreset ("factory", "Crypt"); }, { 2, 1, 0 } },
        { "load of a missing preset", nullptr, [] (auto& p) { p.loadPreset ("user", "Nope"); }, { 0, 0, 0 } },
        { "applyValues with an object", nullptr, [] (auto& p) { p.applyValues (juce::JSON::parse (R"({"mix": 0.9})")); }, { 2, 0, 1 } },
        { "applyValues with an array", nullptr, [] (auto& p) { p.applyValues (juce::JSON::parse ("[]")); }, { 0, 0, 0 } },
        { "undo over a preset load", [] (auto& t) { t.plugin->loadPreset ("factory", "Crypt"); },
          [] (auto& p) { p.undoRedo (false); }, { 2, 1, 0 } },
        { "redo over a preset load", [] (auto& t) { t.plugin->loadPreset ("factory", "Crypt"); t.plugin->undoRedo (false); },
          [] (auto& p) { p.undoRedo (true); }, { 2, 1, 0 } },
        { "undo of a plain edit", [] (auto& t) { t.plugin->undoManager.beginNewTransaction(); t.setReal ("mix", 0.8f); },
          [] (auto& p) { p.undoRedo (false); }, { 2, 0, 0 } },
        { "undo with an empty history", nullptr, [] (auto& p) { p.undoRedo (false); }, { 2, 0, 0 } },
        { "accepted state block", nullptr, [] (auto& p) { const auto b = saveState (p); p.setStateInformation (b.getData(), (int) b.getSize()); }, { 2, 1, 0 } },
        { "rejected state block", nullptr, [] (auto& p) { p.setStateInformation ("VC2!\0\0\0\0", 8); }, { 0, 0, 0 } },
        { "save that wrote its file", nullptr, [] (auto& p) { p.savePreset ("Mine"); }, { 0, 1, 0 } },
        { "save of an empty name", nullptr, [] (auto& p) { p.savePreset ("  ?? "); }, { 0, 0, 0 } },
        { "delete of the current user preset", [] (auto& t) { t.plugin->savePreset ("Mine"); },
          [] (auto& p) { p.deletePreset ("Mine"); }, { 0, 1, 0 } },
        { "delete of another user preset", [] (auto& t) { t.plugin->savePreset ("Other"); t.plugin->savePreset ("Mine"); },
          [] (auto& p) { p.deletePreset ("Other"); }, { 0, 0, 0 } },
        { "program change", nullptr, [] (auto& p) { p.setCurrentProgram (7); }, { 2, 1, 0 } },
        { "program change to the current program", nullptr, [] (auto& p) { p.setCurrentProgram (0); }, { 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // SetUp replaces the processor and empties the folder, so each case starts from the same
        // state; TearDown is called for each case in turn.
        SetUp();
        if (c.setUp)
            c.setUp (*this);
        const auto before = counters();
        c.act (*plugin);
        const auto after = counters();
        EXPECT_EQ (after.changeSequence - before.changeSequence, c.delta.changeSequence) << c.event;
        EXPECT_EQ (after.presetSerial - before.presetSerial, c.delta.presetSerial) << c.event;
        EXPECT_EQ (after.applySerial - before.applySerial, c.delta.applySerial) << c.event;
        // Whatever the event, changeSequence has to be even once the call returns.
        EXPECT_EQ (after.changeSequence % 2, 0) << c.event;
        TearDown();
    }
}

TEST_F (PresetValues, CurrentValuesAreWrittenInPresetForm)
{
    setReal ("routing", 1.0f);
    setReal ("freeze", 1.0f);
    setReal ("bypass", 1.0f);
    setReal ("room_decay", 2.123456f);
    setReal ("bassxover", 333.33333f);

    const auto object = plugin->currentValuesObject();
    const auto& properties = object.getDynamicObject()->getProperties();

    // One entry per parameter except bypass, and the loop below checks they appear in
    // getParameters order.
    EXPECT_EQ (properties.size(), 26);
    EXPECT_FALSE (object.hasProperty ("bypass"));
    int index = 0;
    for (auto* p : plugin->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
        if (id != "bypass")
        {
            EXPECT_EQ (properties.getName (index++).toString(), id); // parameter order
        }
    }

    // A choice is written as its label, freeze as a JSON bool and continuous values as doubles.
    EXPECT_EQ (object["routing"], juce::var ("Series"));
    EXPECT_TRUE (object["freeze"].isBool() && (bool) object["freeze"]);
    EXPECT_TRUE (object["mix"].isDouble());
    // mix is the float 0.3f widened to double, not the decimal 0.3.
    EXPECT_EQ ((double) object["mix"], (double) 0.3f);
    // Reals are rounded to four decimals in float before widening, e.g. 2.123456 is written as
    // 2.1235 and 333.33333 as 333.3333.
    EXPECT_EQ ((double) object["room_decay"], (double) (std::round (real ("room_decay") * 10000.0f) / 10000.0f));
    EXPECT_EQ ((double) object["bassxover"], (double) (std::round (real ("bassxover") * 10000.0f) / 10000.0f));
    EXPECT_EQ ((double) object["output"], 0.0);

    setReal ("freeze", 0.0f);
    // freeze stays a bool when off, written as false rather than 0.
    EXPECT_TRUE (plugin->currentValuesObject()["freeze"].isBool());
    EXPECT_FALSE ((bool) plugin->currentValuesObject()["freeze"]);
}

TEST_F (PresetValues, PresetFormRoundTripsThroughTheConversionForEveryParameter)
{
    // Whatever the page receives in preset form must come back to the same value.
    for (auto* p : plugin->getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (p);
        // Both range ends plus three interior points; the value read back after setting is what
        // gets compared, so any snapping the parameter does to a step doesn't count as a
        // round-trip error.
        for (const auto normalised : { 0.0f, 0.137f, 0.5f, 0.9f, 1.0f })
        {
            ranged.setValueNotifyingHost (normalised);
            const auto stored = ranged.getValue();
            const auto form = vesk::presetFormValue (ranged, stored);
            const auto back = vesk::normalisedFromPresetValue (ranged, form);
            EXPECT_NEAR (back, stored, 1.0e-4f) << ranged.paramID << " at " << normalised;
        }
    }
}
