#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

/** The processor's own state tree as a host can get at it: the hosted VST3's state block holds the
    component's state (base64 in "IComponent"), which holds the processor's "VC2!" block with the
    STATE tree: the current preset's identity, the page's state and every parameter's real value. */
struct ProcessorState
{
    bool ok = false;
    juce::String presetKind, presetName, ui;
    std::map<juce::String, double> values; ///< parameter id → real value ("routing" as its index, on/off as 0 or 1)

    static ProcessorState read (juce::AudioPluginInstance& plugin);

    /** Ids whose values differ by more than a relative 1e-4 (every id of either side is compared). */
    juce::StringArray differencesFrom (const ProcessorState& other) const;
};
