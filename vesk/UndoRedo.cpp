#include "vesk/FxProcessor.h"

namespace vesk
{
void FxProcessor::undoRedo (bool redo)
{
    stateHandOff.flush(); // a restore handed over by another thread clears the history first
    state.copyState();    // the latest edits become part of the history before it is stepped

    const auto stepName = redo ? undoManager.getRedoDescription() : undoManager.getUndoDescription();
    const auto stepsOverPreset = stepName == "Preset";

    const ChangeGroup group (*this);
    if (redo)
        undoManager.redo();
    else
        undoManager.undo();
    if (stepsOverPreset)
        ++presetSerial;
}

bool FxProcessor::canUndo() const
{
    return undoManager.canUndo();
}

bool FxProcessor::canRedo() const
{
    return undoManager.canRedo();
}
} // namespace vesk
