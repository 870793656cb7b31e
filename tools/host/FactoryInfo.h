#pragma once

#include <juce_core/juce_core.h>

/** Reads the VST3 factory of a module binary directly through the SDK's factory interfaces, as a
    host's scanner does: the factory's vendor and flags and every class's info (name, category,
    subcategories, vendor, version, SDK version, cardinality, flags, class id). Returns a JSON-ready
    object, or an error message in `error` and a void var. */
juce::var readFactoryInfo (const juce::File& moduleBinary, juce::String& error);

/** The module binary inside a VST3 bundle: Name.vst3/Contents/x86_64-linux/Name.so, or on Windows
    Name.vst3/Contents/x86_64-win/Name.vst3. */
juce::File findModuleBinary (const juce::File& bundle);
