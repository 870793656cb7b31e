/*
 * Fills the processor's factory preset list and kept ids from a JSON document, then answers preset
 * name and kind queries against that list and the identity stored in the state tree.
 */
#include "vesk/FxProcessor.h"

#include "vesk/BoundedJson.h"

namespace vesk
{
void FxProcessor::parseFactoryPresets (const juce::String& documentText)
{
    const auto document = parseBoundedJson (documentText);

    factoryPresets.clear();
    // Starting again from "bypass" and merging the document's "keep" list with
    // addIfNotAlreadyThere keeps bypass out of every preset and drops duplicate ids.
    keepIds = juce::StringArray ("bypass");

    if (const auto* keep = document["keep"].getArray())
        for (const auto& id : *keep)
            keepIds.addIfNotAlreadyThere (id.toString());

    if (const auto* presets = document["presets"].getArray())
    {
        for (const auto& element : *presets)
        {
            PresetEntry entry;
            entry.name = element["name"].toString();
            entry.category = element["category"].toString();
            // An element whose "values" is not an object still becomes an entry, with an empty
            // value set.
            if (auto* values = element["values"].getDynamicObject())
                entry.values = values->getProperties();
            factoryPresets.push_back (std::move (entry));
        }
    }
}

juce::String FxProcessor::getPresetKind() const
{
    return stateHandOff.getProperty ("presetKind", "factory").toString();
}

juce::String FxProcessor::getPresetName() const
{
    const juce::String fallback = factoryPresets.empty() ? juce::String ("Default") : factoryPresets.front().name;
    return stateHandOff.getProperty ("presetName", fallback).toString();
}

int FxProcessor::findFactoryPreset (const juce::String& presetName) const
{
    for (size_t i = 0; i < factoryPresets.size(); ++i)
        if (factoryPresets[i].name == presetName)
            return (int) i;
    return -1;
}
} // namespace vesk
