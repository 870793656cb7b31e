#pragma once

#include <juce_core/juce_core.h>

namespace vesk::web
{
/** One line of the page's log: the local time in ISO-8601 form with milliseconds and UTC offset, a
    space, the message (no line end). */
juce::String formatLogLine (juce::Time time, const juce::String& message);

/** Appends one line, taken now, to `logFile` (UTF-8, CR LF), creating its folder when needed. */
void appendLogLine (const juce::File& logFile, const juce::String& message);
} // namespace vesk::web
