#pragma once

#include "vesk/PresetEntry.h"

#include <vector>

namespace vesk
{
/** The user presets of `folder`, as the plug-in lists and loads them: each "*.json" file directly in
    the folder that is a regular file of at most `maxPresetFileBytes` holding a JSON object, named by
    its file name without the extension, category "User", values from its "values" object (none when
    that is missing or not an object). Sorted naturally and case-insensitively. A preset is loaded by
    its exact name from this list, so no other spelling of a name reaches a file. Shared with tools
    that read the same folder. */
std::vector<PresetEntry> readUserPresets (const juce::File& folder);

/** Preset files are about 1 KB; anything past this is not a preset and is not read. */
constexpr juce::int64 maxPresetFileBytes = 1 << 20;
} // namespace vesk
