#pragma once

#include "PluginParameterSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Presets and saved states for the renderer, applied to a hosted instance as a host would. */
namespace presets
{
/** The user presets folder the plug-in reads: the music folder, then Veskwood/Orlune/Presets. */
juce::File userFolder();

/** "factory\tName" for each host program, then "user\tName" for each user preset the plug-in lists;
    in names, control characters are written \n, \t, \r or \xHH and a backslash as two, so each
    preset is one line. */
juce::StringArray list (juce::AudioPluginInstance& plugin);

/** Loads a preset by name: "factory:NAME" a factory preset (a host program of that name),
    "user:NAME" the user preset the plug-in lists under exactly that name, and a name without either
    prefix the factory preset, else the user preset, of that name. A user preset's values are
    converted by the plug-in's own function on its own parameters in `parameters`.
    Returns a one-line message on failure, else an empty string. */
juce::String load (juce::AudioPluginInstance& plugin, const PluginParameterSet& parameters, const juce::String& name);

/** Restores a state block as the plug-in saves it (what a host keeps in its project), read only from
    a regular file of at most the size the plug-in reads; a block the plug-in's guard refuses is
    refused here before any XML is parsed, and one the plug-in would ignore (another root element)
    is refused too.
    Returns a one-line message on failure, else an empty string. */
juce::String restoreState (juce::AudioPluginInstance& plugin, const juce::File& file);
} // namespace presets
