#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Presets and saved states for the renderer, applied to a hosted instance as a host would. */
namespace presets
{
/** The user presets folder the plug-in reads: the music folder, then Veskwood/Orlune/Presets. */
juce::File userFolder();

/** "factory\tName" for each host program, then "user\tName" for each user preset the plug-in lists. */
juce::StringArray list (juce::AudioPluginInstance& plugin);

/** Loads a factory preset (a host program of that name) or else the user preset the plug-in lists
    under exactly that name.
    Returns a one-line message on failure, else an empty string. */
juce::String load (juce::AudioPluginInstance& plugin, const juce::String& name);

/** Restores a state block as the plug-in saves it (what a host keeps in its project); a block the
    plug-in's guard refuses is refused here before any XML is parsed.
    Returns a one-line message on failure, else an empty string. */
juce::String restoreState (juce::AudioPluginInstance& plugin, const juce::File& file);
} // namespace presets
