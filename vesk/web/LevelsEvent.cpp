/*
 * Builds the tick's levels object inside a var that owns the DynamicObject from the start; the
 * effect's own fields are added last, after the common ones.
 */
#include "LevelsEvent.h"

namespace vesk::web
{
juce::var makeLevelsEvent (FxProcessor& processor)
{
    auto* event = new juce::DynamicObject();
    juce::var result (event);
    event->setProperty ("in", processor.inputPeak.exchange (0.0f));
    event->setProperty ("out", processor.outputPeak.exchange (0.0f));
    event->setProperty ("canUndo", processor.canUndo());
    event->setProperty ("canRedo", processor.canRedo());
    event->setProperty ("preset", processor.presetSerial.load());
    processor.addLevelFields (*event);
    return result;
}
} // namespace vesk::web
