#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plug-in's own parameter objects, built from its parameter layout plus the "bypass" its effect
    base appends, held outside any instance: their ranges and the plug-in's own conversions say what
    a preset value or a --set number stands for, so the tool cannot read a value differently from
    the plug-in. Values are set on the hosted instance, never on these. */
class PluginParameterSet
{
public:
    PluginParameterSet();
    ~PluginParameterSet();

    /** The parameter with this text id, or nullptr. */
    const juce::RangedAudioParameter* find (const juce::String& id) const;

private:
    struct Holder;
    std::unique_ptr<Holder> holder;
};
