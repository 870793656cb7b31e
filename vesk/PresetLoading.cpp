#include "vesk/FxProcessor.h"

namespace vesk
{
void FxProcessor::setPresetIdentity (const juce::String& kind, const juce::String& presetName)
{
    // Not an undo step: undoing a load brings back the earlier values while the loaded preset stays current.
    state.state.setProperty ("presetKind", kind, nullptr);
    state.state.setProperty ("presetName", presetName, nullptr);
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
        currentProgram = index;
        preset = factoryPresets[(size_t) index];
    }
    else
    {
        const auto userPresets = listUserPresets();
        auto match = std::find_if (userPresets.rbegin(), userPresets.rend(),
                                   [&] (const PresetEntry& entry) { return entry.name == presetName; });
        if (match == userPresets.rend())
            return false;
        preset = *match;
    }

    ++changeSequence;
    applyPresetValues (preset.values, true);
    setPresetIdentity (kind, preset.name);
    ++changeSequence;
    return true;
}
} // namespace vesk
