#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** One preset, factory or user: its values map parameter ids to values in preset form (real units,
    true/false for on/off parameters, the choice text for choices), in the document's order. */
struct PresetEntry
{
    juce::String name;
    juce::String category;
    juce::NamedValueSet values;
};
} // namespace vesk
