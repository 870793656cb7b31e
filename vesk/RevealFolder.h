#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** Opens a folder in the desktop's file browser (message thread). On Linux the opener is started
    with posix_spawn as a detached process: the path goes to it as one argument, never through a
    shell, and no fork of the host ever runs the host's own code. */
void revealInFileBrowser (const juce::File& folder);
} // namespace vesk
