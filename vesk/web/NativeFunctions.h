#pragma once

#include "vesk/FxProcessor.h"
#include "vesk/web/WebOptions.h"

namespace vesk
{
class WebEditor;
}

namespace vesk::web
{
/** Adds the page's fourteen native functions, in this order: "defaults", "undo", "redo",
    "getUiState", "setUiState", "setStageSize", "setWindowWidth", "presets", "loadPreset",
    "savePreset", "deletePreset", "revealPresets", "applyValues", "veskLog". Each completes at once;
    none reports an error: a missing argument reads as empty text or 0, text arguments of another
    type as their text form. */
Options withNativeFunctions (const Options& options, WebEditor& editor, FxProcessor& processor, const juce::File& logFile);
} // namespace vesk::web
