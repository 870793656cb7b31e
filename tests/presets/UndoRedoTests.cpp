/*
 * Drives the processor's undo history the way the page does, with each drag opening a transaction
 * and then sending a begin, set, end gesture. A copyState call between drags stands in for the
 * value-tree state's timer flush. The tests check that two drags are two steps and that a preset
 * load or an applyValues group is one "Preset" step, whose undo and redo each bump presetSerial
 * while the preset's name and kind stay put. They also check that restoring a state clears the
 * history, that undo or redo on an empty history moves changeSequence by 2 yet changes no value,
 * and that saving or setting the identity never adds a step.
 */
#include "PresetTestSupport.h"

namespace
{
/** One gesture on a page control: the web attachment opens a transaction at the gesture's start. */
void drag (vesk::FxProcessor& p, const char* id, float normalised)
{
    auto* parameter = p.state.getParameter (id);
    // Opening the transaction before the gesture puts this value change in its own undo step
    // instead of merging it with the previous drag.
    p.undoManager.beginNewTransaction();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}
} // namespace

using PresetUndo = PresetTest;

TEST_F (PresetUndo, TwoDragsAreTwoSteps)
{
    drag (*plugin, "mix", 0.5f);
    plugin->state.copyState(); // the value-tree state's timer flush between the gestures
    drag (*plugin, "mix", 0.8f); // flushed by the undo itself

    plugin->undoRedo (false);
    // The first undo takes back only the second drag.
    EXPECT_FLOAT_EQ (real ("mix"), 0.5f);
    EXPECT_TRUE (plugin->canUndo());
    EXPECT_TRUE (plugin->canRedo());

    plugin->undoRedo (false);
    // The second undo returns mix to 0.3, its value before either drag, and leaves nothing to
    // undo.
    EXPECT_FLOAT_EQ (real ("mix"), 0.3f);
    EXPECT_FALSE (plugin->canUndo());

    plugin->undoRedo (true);
    EXPECT_FLOAT_EQ (real ("mix"), 0.5f);
    plugin->undoRedo (true);
    EXPECT_FLOAT_EQ (real ("mix"), 0.8f);
    EXPECT_FALSE (plugin->canRedo());
}

TEST_F (PresetUndo, UndoingAPresetLoadRestoresTheValuesAndKeepsThePresetCurrent)
{
    drag (*plugin, "mix", 0.6f);
    plugin->state.copyState();
    drag (*plugin, "routing", 1.0f);
    plugin->state.copyState();
    // Snapshot after both drags have been flushed, to compare against after undoing the load.
    const auto beforeLoad = values();

    ASSERT_TRUE (plugin->loadPreset ("factory", "Cathedral"));
    const auto loaded = values();
    EXPECT_EQ (plugin->undoManager.getUndoDescription(), "Preset");

    const auto serial = plugin->presetSerial.load();
    // Undoing the load restores the values and bumps presetSerial by one, while the name and kind
    // still say Cathedral, factory.
    plugin->undoRedo (false);
    EXPECT_EQ (values(), beforeLoad);
    EXPECT_EQ (plugin->presetSerial.load(), serial + 1);
    EXPECT_EQ (plugin->getPresetName(), "Cathedral");
    EXPECT_EQ (plugin->getPresetKind(), "factory");

    plugin->undoRedo (true);
    EXPECT_EQ (values(), loaded);
    EXPECT_EQ (plugin->presetSerial.load(), serial + 2);
    EXPECT_EQ (plugin->getPresetName(), "Cathedral");

    // The edits before the load are still there, one step each.
    plugin->undoRedo (false);
    // The undo above takes back the load again (serial + 3); this one takes back only the routing
    // drag, so mix keeps the 0.6 of the earlier drag and the serial doesn't move.
    plugin->undoRedo (false);
    EXPECT_EQ (param ("routing").getCurrentValueAsText(), "Parallel");
    EXPECT_FLOAT_EQ (real ("mix"), 0.6f);
    EXPECT_EQ (plugin->presetSerial.load(), serial + 3);
}

TEST_F (PresetUndo, AnAppliedValueGroupIsOnePresetStep)
{
    // Three values applied in one call make exactly one "Preset" step.
    plugin->applyValues (juce::JSON::parse (R"({"mix": 0.9, "routing": "Series", "room_size": 0.1})"));
    EXPECT_EQ (plugin->undoManager.getUndoDescriptions(), juce::StringArray ("Preset"));

    const auto serial = plugin->presetSerial.load();
    // One undo reverts all three values and bumps presetSerial once, leaving the history empty.
    plugin->undoRedo (false);
    EXPECT_FLOAT_EQ (real ("mix"), 0.3f);
    EXPECT_EQ (param ("routing").getCurrentValueAsText(), "Parallel");
    EXPECT_FLOAT_EQ (real ("room_size"), 0.3f);
    EXPECT_EQ (plugin->presetSerial.load(), serial + 1);
    EXPECT_FALSE (plugin->canUndo());
}

TEST_F (PresetUndo, RestoringAStateClearsTheHistory)
{
    drag (*plugin, "mix", 0.5f);
    ASSERT_TRUE (plugin->loadPreset ("factory", "Crypt"));
    // After the undo, the drag can still be undone and the load redone, so both lists hold a step
    // before the restore.
    plugin->undoRedo (false);
    ASSERT_TRUE (plugin->canUndo());
    ASSERT_TRUE (plugin->canRedo());

    juce::MemoryBlock block;
    plugin->getStateInformation (block);
    // Restoring even the processor's own state empties both the undo and the redo list.
    plugin->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FALSE (plugin->canUndo());
    EXPECT_FALSE (plugin->canRedo());
}

TEST_F (PresetUndo, AnEmptyHistoryChangesNothing)
{
    const auto before = values();
    for (const auto redo : { false, true })
    {
        const auto count = counters();
        plugin->undoRedo (redo);
        EXPECT_EQ (values(), before);
        EXPECT_EQ (plugin->presetSerial.load(), count.presetSerial);
        // Even with nothing to undo or redo, changeSequence still moves by 2 while presetSerial
        // stays.
        EXPECT_EQ (plugin->changeSequence.load(), count.changeSequence + 2);
        EXPECT_FALSE (plugin->canUndo());
        EXPECT_FALSE (plugin->canRedo());
    }
}

TEST_F (PresetUndo, SavingAndTheIdentityAreNeverUndoSteps)
{
    ASSERT_EQ (plugin->savePreset ("Mine"), "Mine");
    plugin->setPresetIdentity ("user", "Other");
    // Flushes pending state changes so any step that saving or the identity change had left would
    // show up in canUndo.
    plugin->state.copyState();
    EXPECT_FALSE (plugin->canUndo());
}
