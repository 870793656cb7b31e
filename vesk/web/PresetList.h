#pragma once

#include "vesk/FxProcessor.h"

namespace vesk::web
{
/** A preset's full value set in preset form: every parameter not in `keepIds`, in parameter order;
    the preset's own value where it names the parameter, the default elsewhere. */
juce::var presetValuesObject (const FxProcessor& processor, const PresetEntry& preset);

/** {"name", "category", "values"} in that order. */
juce::var presetEntryObject (const FxProcessor& processor, const PresetEntry& preset);

/** The page's preset list, keys in order: "factory", "user" (read from the folder now), "current"
    ({"kind", "name"}), "keep", "version". */
juce::var presetListObject (const FxProcessor& processor);
} // namespace vesk::web
