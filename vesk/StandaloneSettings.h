#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The largest settings file a standalone app reads: the plug-in's state as text (at most about
    1.4 MB, see `maxStateBytes`) and the audio device's setup. */
constexpr juce::int64 maxSettingsFileBytes = 2 << 20;

/** The most character references ("&amp;", "&#10;") a settings file may hold. The framework's XML
    reader appends to a value after each reference by first walking the whole value, so its time
    grows with references × length; a real file holds a few dozen (the device setup is XML escaped
    inside a value). */
constexpr int maxSettingsReferences = 1024;

/** Why the framework's standalone window could not safely read `file` as its settings, or empty text
    when it can (or there is no file). Checked before anything parses it: that it is a regular file
    (a FIFO or a device would block the app's start or never end), its size, that its XML is plain
    and shallow (the framework's reader recurses once per level), the number of character references,
    and that the plug-in's saved state in it ("filterState") is well-formed text of a state block
    (the framework's decoder trusts the size the text states). */
juce::String standaloneSettingsProblem (const juce::File& file);

/** Moves a settings file that cannot be read out of the way, beside itself under a name that is
    not taken ("Name.settings.damaged", "Name.settings.damaged-2", ...), so the user keeps it and the
    app starts afresh. Returns where it went, or a default File when it could not be moved. */
juce::File setSettingsFileAside (const juce::File& file);
} // namespace vesk
