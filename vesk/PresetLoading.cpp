/*
 * Loads a preset by kind and exact name, from the factory list or else the user list, then applies
 * its values and records its kind and name as the current preset.
 */
#include "vesk/FxProcessor.h"

namespace vesk
{
void FxProcessor::setPresetIdentity (const juce::String& kind, const juce::String& presetName)
{
    // Not an undo step: undoing a load brings back the earlier values while the loaded preset stays current.
    juce::NamedValueSet identity;
    identity.set ("presetKind", kind);
    identity.set ("presetName", presetName);
    stateHandOff.setProperties (identity);
    ++presetSerial;
}

bool FxProcessor::loadPreset (const juce::String& kind, const juce::String& presetName)
{
    PresetEntry preset;

    if (kind == "factory")
    {
        const auto index = findFactoryPreset (presetName);
        if (index < 0)
            return false;
        // Only a factory load changes the current program.
        currentProgram = index;
        preset = factoryPresets[(size_t) index];
    }
    else
    {
        const auto userPresets = listUserPresets();
        // Searched from the end, so when entries share a name the last one in the list is loaded.
        auto match = std::find_if (userPresets.rbegin(), userPresets.rend(),
                                   [&] (const PresetEntry& entry) { return entry.name == presetName; });
        if (match == userPresets.rend())
            return false;
        preset = *match;
    }

    const ChangeGroup group (*this);
    // True: parameters the preset leaves out go back to their defaults.
    applyPresetValues (preset.values, true);
    setPresetIdentity (kind, preset.name);
    return true;
}
} // namespace vesk
