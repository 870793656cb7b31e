/*
 * Formats timestamped log lines and appends each one to the log file.
 */
#include "PageLog.h"

namespace vesk::web
{
juce::String formatLogLine (juce::Time time, const juce::String& message)
{
    return time.toISO8601 (true) + " " + message;
}

void appendLogLine (const juce::File& logFile, const juce::String& message)
{
    logFile.getParentDirectory().createDirectory();
    // The trailing "\n" is written as CR LF, and no byte-order mark is added.
    logFile.appendText (formatLogLine (juce::Time (juce::Time::currentTimeMillis()), message) + "\n", false, false, "\r\n");
}
} // namespace vesk::web
