#include "vesk/FxProcessor.h"

namespace vesk
{
void FxProcessor::undoRedo (bool redo)
{
    state.copyState(); // the latest edits become part of the history before it is stepped

    const auto stepName = redo ? undoManager.getRedoDescription() : undoManager.getUndoDescription();
    const auto stepsOverPreset = stepName == "Preset";

    ++changeSequence;
    if (redo)
        undoManager.redo();
    else
        undoManager.undo();
    if (stepsOverPreset)
        ++presetSerial;
    ++changeSequence;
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
