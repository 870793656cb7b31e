#pragma once

#include "vesk/FxProcessor.h"

namespace vesk::web
{
/** The "levels" event of one timer tick, in this order: "in" and "out" (the meter peaks since the
    previous tick, linear, each read and reset to 0 in one atomic exchange), "canUndo", "canRedo",
    "preset" (`presetSerial`), then whatever the effect adds. The editor builds one at every tick
    and sends it only when it differs from the last one sent. Message thread. */
juce::var makeLevelsEvent (FxProcessor& processor);
} // namespace vesk::web
