/*
 * Exercises the plug-in's user presets through the fixture's `plugin` and `folder`: names are
 * cleaned before saving, the folder's JSON files are listed in natural order, and presets are
 * loaded, deleted and revealed. Each test checks both the files on disk and the plug-in's state:
 * preset kind, preset name and presetSerial. snapshotFiles records every path and its bytes under
 * a root, so comparing a before and after snapshot shows any change outside the folder.
 * FileSizeLimit makes writes fail the way a full disk would. The last test calls the reveal helper
 * with a fake opener placed first on PATH.
 */
#include "PresetTestSupport.h"

#include <csignal>
#include <sys/resource.h>

namespace
{
/** Every file under `root` with its content, for showing that nothing outside a folder changed. */
std::map<juce::String, juce::MemoryBlock> snapshotFiles (const juce::File& root)
{
    // Keyed by full path so two snapshots can be compared entry by entry; directories appear with
    // empty content, so a folder created or removed also changes the key set.
    std::map<juce::String, juce::MemoryBlock> files;
    // The `true` makes the walk recursive, so the snapshot covers the whole tree under root.
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock content;
        // Only regular files are read; a directory entry keeps the empty block.
        if (entry.getFile().existsAsFile())
            entry.getFile().loadFileAsData (content);
        files[entry.getFile().getFullPathName()] = content;
    }
    return files;
}

/** Makes file writes of this process fail past `bytes`, as a full disk would; restores on destruction. */
struct FileSizeLimit
{
    // Only the soft limit is lowered, and the hard limit is kept. SIGXFSZ is ignored, so a write
    // past the limit returns an error instead of ending the test process. Both old settings are
    // saved first so the destructor can put them back.
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        // The handler is swapped before the limit drops, so no write in between can hit the limit
        // while the default action, which ends the process, is still in force.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is restored before the handler, so the default SIGXFSZ action never returns
        // while the low limit still holds.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }
    // The limits in force before construction; the destructor writes them back.
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

using UserPresets = PresetTest;

TEST_F (UserPresets, TheFolderIsUnderTheMusicFolderAndIsNotCreatedByListing)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The fixture must point HOME at a temporary folder; the preset folder is then derived from
    // the music folder below it.
    EXPECT_TRUE (home.getFullPathName().startsWith ("/tmp/orlune-presets-")); // never the real home
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                           .getChildFile ("Veskwood/Orlune/Presets"));
    // An absent folder lists as empty, and listing must not create it.
    EXPECT_TRUE (plugin->listUserPresets().empty());
    EXPECT_FALSE (folder.exists());
}

TEST_F (UserPresets, NamesAreCleanedBeforeSaving)
{
    // 70 characters that must be cut to the first 64.
    const juce::String seventy = juce::String::repeatedString ("abcdefghij", 7);
    // 63 x's, a space and "tail" make 68 characters. Cutting at 64 leaves 63 x's and a trailing
    // space, and trimming that space gives the expected name.
    const juce::String cutAtSpace = juce::String::repeatedString ("x", 63) + " tail";

    struct Case
    {
        juce::String given, saved;
    } cases[] = {
        { "  My Kick  ", "My Kick" },
        { "Kick #1: Big", "Kick 1 Big" },
        { "a\"b<c>d*e^f|g?h\\i/j@k,l;m", "abcdefghijklm" },
        { seventy, seventy.substring (0, 64) },
        { cutAtSpace, juce::String::repeatedString ("x", 63) },
        { "??", "" },
        { "   ", "" },
        { " # : ", "" },
        { "", "" },
    };

    // A save that returns "" must leave presetSerial and the current name untouched. A non-empty
    // result must create <name>.json, make it the current user preset and raise presetSerial by
    // exactly one.
    for (const auto& c : cases)
    {
        const auto serial = plugin->presetSerial.load();
        const auto currentName = plugin->getPresetName();
        EXPECT_EQ (plugin->savePreset (c.given), c.saved) << "[" << c.given << "]";
        if (c.saved.isEmpty())
        {
            EXPECT_EQ (plugin->presetSerial.load(), serial);
            EXPECT_EQ (plugin->getPresetName(), currentName);
            continue;
        }
        EXPECT_TRUE (folder.getChildFile (c.saved + ".json").existsAsFile()) << c.saved;
        EXPECT_EQ (plugin->getPresetKind(), "user");
        EXPECT_EQ (plugin->getPresetName(), c.saved);
        EXPECT_EQ (plugin->presetSerial.load(), serial + 1);
    }
    // Five cases clean to non-empty, distinct names, so five files exist; the cases that clean to
    // "" wrote nothing.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 5);
}

TEST_F (UserPresets, SavingTwiceUnderOneNameKeepsOneFileWithTheSecondValues)
{
    setReal ("mix", 0.2f);
    // Saving again under the same name overwrites the file, so the listing must show the second
    // mix of 0.6.
    ASSERT_EQ (plugin->savePreset ("Twice"), "Twice");
    setReal ("mix", 0.6f);
    ASSERT_EQ (plugin->savePreset ("Twice"), "Twice");

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    const auto list = plugin->listUserPresets();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].category, "User");
    EXPECT_NEAR ((double) list[0].values["mix"], 0.6, 1.0e-6);
}

TEST_F (UserPresets, TheWrittenFileIsPlainJsonInPresetForm)
{
    // routing's 1.0 is expected to be written as the choice text "Series", not as a number.
    setReal ("routing", 1.0f);
    setReal ("bypass", 1.0f);
    setReal ("output", -3.25f);
    ASSERT_EQ (plugin->savePreset ("Written"), "Written");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (folder.getChildFile ("Written.json").loadFileAsData (bytes));
    const auto text = bytes.toString();
    ASSERT_GT (bytes.getSize(), 3u);
    // 0xef is the first byte of a UTF-8 byte-order mark.
    EXPECT_NE ((unsigned char) bytes[0], 0xef); // no byte-order mark
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once every CRLF pair is removed, no newline may remain, so every line break is CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const auto document = juce::JSON::parse (text);
    EXPECT_EQ (document["plugin"], juce::var ("Orlune"));
    EXPECT_TRUE (document["version"].isInt() && (int) document["version"] == 1);
    const auto values = document["values"];
    // Exactly 26 stored values, with bypass absent as the next line checks.
    EXPECT_EQ (values.getDynamicObject()->getProperties().size(), 26);
    EXPECT_FALSE (values.hasProperty ("bypass"));
    EXPECT_EQ (values["routing"], juce::var ("Series"));
    EXPECT_TRUE (values["freeze"].isBool());
    EXPECT_FALSE ((bool) values["freeze"]);
    EXPECT_DOUBLE_EQ ((double) values["output"], -3.25);

    // "mix" at 0.3: the text holds the 32-bit 0.3 widened to 64 bits (not the 64-bit 0.3), written
    // closely enough that a plain reader of numbers gets the parameter's value back exactly.
    const auto mixText = text.fromFirstOccurrenceOf ("\"mix\":", false, false).trimStart();
    const auto mix = std::strtod (mixText.toRawUTF8(), nullptr);
    EXPECT_TRUE (mixText.startsWith ("0.30000001")) << mixText.substring (0, 24);
    EXPECT_NE (mix, 0.3);
    EXPECT_NEAR (mix, (double) 0.3f, 1.0e-15);
    // Narrowing the parsed double back to float must give exactly 0.3f.
    EXPECT_EQ ((float) mix, 0.3f);
}

TEST_F (UserPresets, TheListIsInNaturalCaseInsensitiveOrder)
{
    // Chosen so plain text order (x10 before x2, B before a) differs from the expected natural,
    // case-insensitive order.
    for (const auto* name : { "x10", "B", "x2", "a", "x1" })
        writeUserFile (juce::String (name) + ".json", "{}");
    EXPECT_EQ (userNames(), (std::vector<juce::String> { "a", "B", "x1", "x2", "x10" }));
}

TEST_F (UserPresets, OnlyJsonObjectFilesAreListedUnderTheirFileNames)
{
    // Each file below is left out of the listing for a different reason: a non-object root, text
    // that is not JSON, an empty file, half a million unclosed brackets, an object over 2 MB, a
    // .txt extension, or a directory named .json.
    writeUserFile ("Array.json", "[1, 2]");
    writeUserFile ("Text.json", "not json at all");
    writeUserFile ("Empty File.json", "");
    writeUserFile ("Number.json", "42");
    writeUserFile ("Deep.json", juce::String::repeatedString ("[", 500000));
    writeUserFile ("Huge.json", "{\"values\": {}, \"pad\": \"" + juce::String::repeatedString ("x", 2 << 20) + "\"}");
    writeUserFile ("Notes.txt", "{}");
    writeUserFile ("Empty Object.json", "{}");
    // Another plug-in name, version 7 and unknown keys still list; only `mix` is checked to have
    // been read.
    writeUserFile ("Foreign.json", R"({"plugin": "Elsewhere", "version": 7, "values": {"mix": 0.75, "alien": 3}, "extra": [1]})");
    writeUserFile ("Odd Values.json", R"({"values": [0.1, 0.2]})");
    folder.getChildFile ("Folder.json").createDirectory();

    // Odd Values lists because its root is an object; its non-object `values` gives an empty map.
    EXPECT_EQ (userNames(), (std::vector<juce::String> { "Empty Object", "Foreign", "Odd Values" }));
    const auto list = plugin->listUserPresets();
    // Index 1 is Foreign and index 2 is Odd Values, following the sorted order above.
    EXPECT_NEAR ((double) list[1].values["mix"], 0.75, 1.0e-9);
    EXPECT_EQ (list[2].values.size(), 0);
}

TEST_F (UserPresets, AnEmptyObjectLoadsLikeDefault)
{
    writeUserFile ("Blank.json", "{}");
    plugin->loadPreset ("factory", "Heaven's Gate");
    setReal ("freeze", 1.0f);
    setReal ("bypass", 1.0f);

    // "{}" sets every parameter back to its default, including freeze, which was turned on before.
    // bypass keeps the 1 set here, since presets do not store it.
    ASSERT_TRUE (plugin->loadPreset ("user", "Blank"));
    for (auto* p : plugin->getParameters())
    {
        // Assumes every parameter is a RangedAudioParameter.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
        EXPECT_EQ (p->getValue(), id == "bypass" ? 1.0f : p->getDefaultValue()) << id;
    }
    EXPECT_EQ (plugin->getPresetKind(), "user");
    EXPECT_EQ (plugin->getPresetName(), "Blank");
}

TEST_F (UserPresets, ASavedPresetLoadsBackToTheSameValues)
{
    plugin->loadPreset ("factory", "Vantle Moly");
    setReal ("freeze", 1.0f);
    const auto saved = values();
    ASSERT_EQ (plugin->savePreset ("Round Trip"), "Round Trip");

    plugin->loadPreset ("factory", "Default");
    // Loading Default first makes sure the values checked below come from the user file, not from
    // what was left over.
    ASSERT_TRUE (plugin->loadPreset ("user", "Round Trip"));
    for (const auto& [id, value] : values())
        EXPECT_NEAR (value, saved.at (id), 1.0e-4f) << id;
}

TEST_F (UserPresets, DeletingTheCurrentPresetKeepsTheSoundAndMakesDefaultCurrent)
{
    ASSERT_EQ (plugin->savePreset ("Other"), "Other");
    setReal ("mix", 0.77f);
    ASSERT_EQ (plugin->savePreset ("Mine"), "Mine");
    const auto before = values();

    // Deleting a preset that is not the current one leaves the current name as it was.
    EXPECT_TRUE (plugin->deletePreset ("Other"));
    EXPECT_EQ (plugin->getPresetName(), "Mine");

    // Deleting the current preset makes factory Default current without changing any parameter
    // value.
    EXPECT_TRUE (plugin->deletePreset ("Mine"));
    EXPECT_EQ (plugin->getPresetKind(), "factory");
    EXPECT_EQ (plugin->getPresetName(), "Default");
    EXPECT_EQ (values(), before);
    EXPECT_TRUE (plugin->listUserPresets().empty());

    const auto serial = plugin->presetSerial.load();
    // A second delete and a load of the missing name both fail and leave presetSerial unchanged.
    EXPECT_FALSE (plugin->deletePreset ("Mine"));
    EXPECT_FALSE (plugin->loadPreset ("user", "Mine"));
    EXPECT_EQ (plugin->presetSerial.load(), serial);
}

TEST_F (UserPresets, DeletingANameThatIsNotItsOwnFileNameDeletesNothing)
{
    // "a#b" would clean to "ab": that is another preset, which must survive.
    writeUserFile ("ab.json", "{}");
    writeUserFile ("a#b.json", "{}");
    // The delete fails even though a file with the raw name exists, and it does not fall back to
    // the cleaned name.
    EXPECT_FALSE (plugin->deletePreset ("a#b"));
    EXPECT_TRUE (folder.getChildFile ("ab.json").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("a#b.json").existsAsFile());
}

TEST_F (UserPresets, NamesThatTryToLeaveTheFolderNeverTouchAFileOutsideIt)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Relative paths resolve inside home, where the decoys sit.
    ASSERT_EQ (juce::File::getCurrentWorkingDirectory(), home);

    // Decoys where an escaping name would land.
    const juce::StringArray decoys { "Music/Veskwood/Orlune/x.json", "Music/Veskwood/x.json", "x.json", "b.json",
                                     "~.json", "~root.json", "~x.json", "escape.json", "Music/Veskwood/Orlune/Presets.json" };
    for (const auto& decoy : decoys)
        home.getChildFile (decoy).replaceWithText ("decoy " + decoy);
    // Saved before the snapshot so the folder and one preset already exist.
    ASSERT_EQ (plugin->savePreset ("Inside"), "Inside");
    const auto before = snapshotFiles (home);

    // Seven characters with an embedded NUL; sizeof counts all seven, since there is no
    // terminator.
    const char nulName[] = { 'x', '\0', '/', '.', '.', '/', 'y' };
    const juce::String hostile[] = {
        "../x", "../../x", "../../../x", "a/b", "..", ".", "/", "/tmp/x", home.getFullPathName() + "/escape",
        "~", "~root", "~/x", "..\\x", "a\\b", juce::String (nulName, sizeof (nulName)), "x\x01y", "line\nbreak",
        "tab\there", "\x1b[2J", "./x", "Presets/../../x",
    };

    for (const auto& name : hostile)
    {
        // Each hostile name is passed through save, load and delete, and so is the name save
        // returned. The saved name must never contain a path separator.
        const auto saved = plugin->savePreset (name);
        EXPECT_FALSE (saved.containsAnyOf ("/\\")) << "[" << name << "]";
        plugin->loadPreset ("user", name);
        plugin->deletePreset (name);
        plugin->deletePreset (saved);
    }

    // Outside the folder nothing was created, changed or deleted.
    auto after = snapshotFiles (home);
    for (auto it = after.begin(); it != after.end();)
        it = it->first.startsWith (folder.getFullPathName() + "/") ? after.erase (it) : std::next (it);
    for (auto it = std::begin (before); it != std::end (before); ++it)
        if (! it->first.startsWith (folder.getFullPathName() + "/"))
        {
            // Every file that was outside the folder must still exist with the same bytes.
            ASSERT_EQ (after.count (it->first), 1u) << it->first << " was deleted";
            EXPECT_EQ (after.at (it->first), it->second) << it->first << " was changed";
        }
    // If the counts match after the in-folder entries are removed, nothing new appeared outside
    // the folder.
    size_t outsideBefore = 0;
    for (const auto& [path, content] : before)
        outsideBefore += path.startsWith (folder.getFullPathName() + "/") ? 0u : 1u;
    EXPECT_EQ (after.size(), outsideBefore) << "a file was created outside the preset folder";

    // Inside it, every preset file sits directly in the folder.
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        EXPECT_EQ (file.getParentDirectory(), folder) << file.getFullPathName();
    // The preset saved before the hostile names survives them.
    EXPECT_TRUE (folder.getChildFile ("Inside.json").existsAsFile());
}

TEST_F (UserPresets, AFailedWriteLeavesThePreviousFileAndTheCurrentPreset)
{
    setReal ("mix", 0.25f);
    ASSERT_EQ (plugin->savePreset ("Keep Me"), "Keep Me");
    juce::MemoryBlock original;
    folder.getChildFile ("Keep Me.json").loadFileAsData (original);
    ASSERT_TRUE (plugin->loadPreset ("factory", "Crypt"));
    setReal ("mix", 0.9f);
    const auto count = counters();

    {
        // The limit applies only inside these braces, so reading files back afterwards is
        // unaffected.
        const FileSizeLimit diskFull (100); // the preset text is about a kilobyte
        EXPECT_EQ (plugin->savePreset ("Keep Me"), "");
        EXPECT_EQ (plugin->savePreset ("New One"), "");
    }

    juce::MemoryBlock now;
    folder.getChildFile ("Keep Me.json").loadFileAsData (now);
    EXPECT_EQ (now, original);
    EXPECT_EQ (plugin->getPresetKind(), "factory");
    EXPECT_EQ (plugin->getPresetName(), "Crypt");
    // A failed save leaves every counter unchanged.
    EXPECT_TRUE (counters() == count);
    EXPECT_EQ (userNames(), std::vector<juce::String> { "Keep Me" });
    // One file means a failed save leaves neither a new preset nor a leftover temporary file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no temporary left

    // A name whose file is taken by a folder also saves nothing.
    folder.getChildFile ("Busy.json").getChildFile ("inner").create();
    EXPECT_EQ (plugin->savePreset ("Busy"), "");
    EXPECT_EQ (plugin->getPresetName(), "Crypt");
}

TEST_F (UserPresets, RevealCreatesTheFolderAndHandsItToTheFileBrowser)
{
    std::vector<juce::File> shown;
    // The hook is replaced so the folder is recorded instead of opened.
    plugin->revealFolder = [&] (const juce::File& f) { shown.push_back (f); };
    // The folder must exist before it is handed over, and it is handed over exactly once.
    plugin->revealPresets();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (shown, std::vector<juce::File> { folder });
}

TEST (RevealFolder, TheOpenerGetsThePathAsOneArgumentWithNoShellInBetween)
{
    // A fake xdg-open first on PATH records its arguments, one per line.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto bin = home.getChildFile ("reveal-bin");
    bin.createDirectory();
    const auto record = home.getChildFile ("reveal.log");
    record.deleteFile();
    const auto opener = bin.getChildFile ("xdg-open");
    // The script writes to a .part file and then renames it, so the log only ever appears
    // complete.
    opener.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName()
                                + ".part\" && mv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                            false, false, "\n");
    opener.setExecutePermission (true);
    const juce::String oldPath (getenv ("PATH"));
    // Putting the fake bin first on PATH means it is found before any real opener.
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // Quotes, command substitution, backticks, ; and & would run `touch pwned` if a shell ever
    // parsed the path.
    const auto folder = home.getChildFile ("it's \"$(touch pwned)\" `x` ; & a\\b");
    folder.createDirectory();
    vesk::revealInFileBrowser (folder);
    // Waits up to 100 × 50 ms = 5 s for the opener, which may run without being waited for.
    for (int i = 0; i < 100 && ! record.existsAsFile(); ++i)
        juce::Thread::sleep (50);
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    // Exactly one line holding the full path shows the opener got one unsplit argument.
    EXPECT_EQ (record.loadFileAsString(), folder.getFullPathName() + "\n");
    // Neither home nor the working directory may contain the file the folder name would create.
    EXPECT_FALSE (home.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}
