// Runs the preset tests with a throw-away home folder (so user presets never touch the real one),
// inside it as the working folder, and with JUCE's message manager on this thread: the tests run
// on the message thread, as the editor's calls do.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/orlune-presets-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home == nullptr)
        return 2;
    setenv ("HOME", home, 1);
    if (chdir (home) != 0)
        return 2;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
