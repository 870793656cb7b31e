// The standalone app's settings file, checked before the framework reads it.
#include "StateBlocks.h"

#include "vesk/StandaloneSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

namespace
{
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    // A fresh path in the temporary folder; the constructor makes it a directory, and the
    // destructor removes it with everything in it.
    const juce::File folder = juce::File::createTempFile ("orlune-settings-test");
};

/** A settings file as the framework writes it, with `state` as the plug-in's saved state text. */
std::string settingsWithState (const std::string& state)
{
    // The "&amp;" in the device name is an escaped character that ordinary files contain, so a few
    // escapes must be accepted.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
           "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Null &amp; void\"/>\n"
           "  </VALUE>\n  <VALUE name=\"filterState\" val=\"" + state + "\"/>\n</PROPERTIES>\n";
}

/** What the plug-in saves for a tiny state, as text. */
std::string goodStateText()
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("STATE"), block);
    // The state text carries a size before a '.' and the data after it; the damaged-size cases
    // below rewrite only the part before the '.'.
    return block.toBase64Encoding().toStdString();
}
} // namespace

TEST (StandaloneSettings, FilesTheFrameworkCouldNotReadSafelyAreNamedBeforeItReadsThem)
{
    TempFolder temp;
    const auto good = goodStateText();
    const struct
    {
        const char* what;
        std::string text;
        // The exact text standaloneSettingsProblem must return. 450,000 copies of "&amp;" are
        // 2,250,000 bytes, over the size cap, while 300,000 copies of "&lt;" are 1,200,000 bytes,
        // under it but with too many escapes.
        const char* problem; // empty: readable
    } cases[] = {
        { "what the app writes", settingsWithState (good), "" },
        { "an empty file", "", "" },
        { "text that is not XML (the framework starts afresh)", "not xml at all", "" },
        { "100,000 nested elements", "<PROPERTIES>" + repeated ("<VALUE>", 100000) + "</PROPERTIES>",
          "is not plain XML, or nests too deep" },
        { "a DOCTYPE", "<!DOCTYPE x><PROPERTIES/>", "is not plain XML, or nests too deep" },
        { "2 MB of escaped characters", settingsWithState (repeated ("&amp;", 450000)), "is larger than 2 MB" },
        { "a value of escaped characters under the size cap", settingsWithState (repeated ("&lt;", 300000)),
          "holds too many escaped characters" },
        { "a state text with a negative size", settingsWithState ("-1.VC2!"), "holds a damaged plug-in state" },
        { "a state text with a huge size", settingsWithState ("99999999999." + good.substr (good.find ('.') + 1)),
          "holds a damaged plug-in state" },
        { "a state text cut short", settingsWithState (good.substr (0, good.size() - 3)), "holds a damaged plug-in state" },
    };
    for (const auto& c : cases)
    {
        // The same file is rewritten for every case.
        const auto file = temp.folder.getChildFile ("Orlune.settings");
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size())) << c.what;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ (vesk::standaloneSettingsProblem (file), juce::String (c.problem)) << c.what;
        // Ten seconds per check, so a case that makes the check run away fails instead of stalling
        // the suite.
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (10)) << c.what;
    }

    // A file that does not exist is not a problem.
    EXPECT_EQ (vesk::standaloneSettingsProblem (temp.folder.getChildFile ("missing.settings")), "");
    EXPECT_EQ (vesk::standaloneSettingsProblem (temp.folder), "is not a regular file");
    const auto fifo = temp.folder.getChildFile ("fifo.settings");
    // A named pipe: opening it to read would block until something writes, which is why it must be
    // refused on its type alone.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (vesk::standaloneSettingsProblem (fifo), "is not a regular file"); // never opened: no hang
    // A device that never ends; it too is refused by its type.
    EXPECT_EQ (vesk::standaloneSettingsProblem (juce::File ("/dev/zero")), "is not a regular file");
}

TEST (StandaloneSettings, AFileSetAsideKeepsItsContentAndNeverReplacesOneSetAsideBefore)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("Orlune.settings");
    const auto earlier = temp.folder.getChildFile ("Orlune.settings.damaged");
    ASSERT_TRUE (earlier.replaceWithText ("kept from before"));
    ASSERT_TRUE (file.replaceWithText ("<!DOCTYPE x>"));

    // The name ".damaged" is already taken, so the file moves to ".damaged-2" and the earlier one
    // is left alone.
    const auto aside = vesk::setSettingsFileAside (file);
    EXPECT_EQ (aside, temp.folder.getChildFile ("Orlune.settings.damaged-2"));
    EXPECT_EQ (aside.loadFileAsString(), "<!DOCTYPE x>");
    EXPECT_EQ (earlier.loadFileAsString(), "kept from before");
    EXPECT_FALSE (file.exists());

    // A FIFO is moved aside as it is, never opened.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    // ".damaged-2" is taken now, so the next free name is ".damaged-3".
    EXPECT_EQ (vesk::setSettingsFileAside (file), temp.folder.getChildFile ("Orlune.settings.damaged-3"));
    EXPECT_FALSE (file.exists());

    // Nothing to move gives a default-constructed File.
    EXPECT_EQ (vesk::setSettingsFileAside (temp.folder.getChildFile ("missing.settings")), juce::File());
}
