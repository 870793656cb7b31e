// orlune-render end to end, through the built bundle.
#include "RenderHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>


// With no input file the renderer renders its own demo; the run must print exactly one summary
// line, with no progress bar since its output is a pipe, and leave nothing in the folder but the
// requested file.
TEST (Render, TheDemoRendersToAStereoFileWithItsTailAndASummary)
{
    TempDir tmp;
    const auto run = render ({ "--tail", "2", (tmp / "demo.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("real-time factor")) << run.output;
    // Trimming first drops the final newline, so any newline still found means a second line was
    // printed.
    EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << "one summary line, no progress bar on a pipe";

    double rate = 0.0;
    const auto audio = readWav (tmp / "demo.wav", &rate);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (audio.getNumChannels(), 2);
    EXPECT_EQ (audio.getNumSamples(), 9 * 48000); // 7 s of demo + 2 s of tail
    // A peak above 0.1 over the whole file shows real signal was written, not silence.
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.1f);
    // The window starts at sample 7 * 48000 and runs 48000 samples, so it covers the first second
    // after the demo ends, where only the tail can sound.
    EXPECT_GT (audio.getRMSLevel (0, 7 * 48000, 48000), 1.0e-4f) << "the tail rings after the demo ends";
    // A count of exactly one means no temporary or side file was left next to demo.wav.
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
}

// Four renders with the same settings: two at block 512 and one each at 64 and 4096.
TEST (Render, SameInputAndSettingsGiveBitIdenticalOutputAcrossRunsAndBlockSizes)
{
    TempDir tmp;
    const juce::StringArray settings { "--tail", "1", "--set", "hall_decay=2.5", "--set", "mix=0.4", "--set", "duck=0.5" };
    // Each call copies `settings` before appending, so the block size and file name never pile up
    // across calls.
    auto args = [&] (const char* block, const char* name) {
        auto a = settings;
        a.addArray ({ "--block", block, (tmp / name).getFullPathName() });
        return a;
    };
    ASSERT_EQ (render (args ("512", "a.wav")).exitCode, 0);
    ASSERT_EQ (render (args ("512", "b.wav")).exitCode, 0);
    ASSERT_EQ (render (args ("64", "c.wav")).exitCode, 0);
    ASSERT_EQ (render (args ("4096", "d.wav")).exitCode, 0);
    // The two block-512 runs are compared byte for byte, header included; the other block sizes
    // are compared by their samples only.
    EXPECT_TRUE ((tmp / "a.wav").hasIdenticalContentTo (tmp / "b.wav"));
    const auto a = readWav (tmp / "a.wav");
    EXPECT_TRUE (sameSamples (a, readWav (tmp / "c.wav"))) << "block 64";
    EXPECT_TRUE (sameSamples (a, readWav (tmp / "d.wav"))) << "block 4096";
}

TEST (Render, FilesInSettingsApplyAndMonoBecomesStereo)
{
    TempDir tmp;
    // 4410 samples is 0.1 s at 44100 Hz; the output must keep that rate and, with --tail 0, that
    // length.
    juce::AudioBuffer<float> mono (1, 4410);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        mono.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    writeWav (tmp / "in.wav", mono, 44100.0, 24);

    // Mix 0 leaves only the dry signal; the value forms of --set all resolve.
    const auto run = render ({ "--tail", "0", "--set", "mix=0", "--set", "output=-6", "--set", "routing=Series",
                               "--set", "freeze=off", "--set", "hall_predelay=20ms", "--bits", "32",
                               (tmp / "in.wav").getFullPathName(), (tmp / "out.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    double rate = 0.0;
    const auto out = readWav (tmp / "out.wav", &rate);
    // The reference is the input as read back from disk, not the float buffer, because the file
    // was rounded to 24 bits.
    const auto input = readWav (tmp / "in.wav");
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), 4410);
    // -6 dB is a gain of about 0.501, the level that output=-6 must apply to the dry signal.
    const auto gain = juce::Decibels::decibelsToGain (-6.0f);
    // A stride of 37 spot-checks about 120 frames.
    for (int i = 0; i < 4410; i += 37)
    {
        ASSERT_NEAR (out.getSample (0, i), input.getSample (0, i) * gain, 1.0e-6f) << i;
        // Exact equality: the single input channel is copied to both output channels.
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i)) << i;
    }
}

TEST (Render, BadInputIsRefusedWithOneLineAndNoOutputFile)
{
    TempDir tmp;
    (tmp / "notes.txt").replaceWithText ("not audio");
    (tmp / "folder.wav").createDirectory();
    (tmp / "keep.wav").replaceWithText ("previous");
    // Every case that reaches the output stage would write here; the file is checked to be absent
    // after each case.
    const auto out = (tmp / "out.wav").getFullPathName();

    // Each case pairs a command line with text its one-line refusal must contain. When a case
    // gives a single path, that path is the output and the demo is the input. The mix=nan case
    // aims at keep.wav to show that an existing output survives a refused run, and the empty
    // command line is the usage case.
    struct Case
    {
        juce::StringArray args;
        const char* says;
    } cases[] = {
        { { (tmp / "missing.wav").getFullPathName(), out }, "no such input file" },
        { { (tmp / "notes.txt").getFullPathName(), out }, "not a WAV or AIFF file" },
        { { (tmp / "nowhere/out.wav").getFullPathName() }, "output folder does not exist" },
        { { (tmp / "folder.wav").getFullPathName() }, "output is a folder" },
        { { "--set", "nonsense=1", out }, "unknown parameter id 'nonsense'" },
        { { "--set", "mix=loud", out }, "bad value 'loud' for mix" },
        { { "--set", "routing=Sideways", out }, "bad value 'Sideways' for routing" },
        { { "--set", "mix", out }, "bad --set" },
        { { "--block", "0", out }, "bad --block" },
        { { "--bundle", (tmp / "Nothing.vst3").getFullPathName(), out }, "no plug-in bundle" },
        { { "--set", "mix=nan", (tmp / "keep.wav").getFullPathName() }, "bad value 'nan' for mix" },
        { {}, "usage" },
    };
    for (const auto& c : cases)
    {
        const auto run = render (c.args);
        EXPECT_NE (run.exitCode, 0) << c.says;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        // Only the usage text may run to several lines; every other refusal is a single line.
        if (! juce::String (c.says).startsWith ("usage"))
        {
            EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
        }
        EXPECT_FALSE (juce::File (out).exists()) << c.says;
    }
    EXPECT_EQ ((tmp / "keep.wav").loadFileAsString(), "previous") << "a failed run leaves the old file alone";
    // The ".*" pattern finds files whose names begin with a dot, where a half-written output would
    // sit.
    EXPECT_EQ (tmp.dir.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no half-written files";
}

// Factory presets and saved state blocks must both change what is rendered, and unknown or
// unreadable ones must be refused.
TEST (Render, PresetsAndSavedStatesSelectTheSound)
{
    TempDir tmp;
    const auto list = render ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    // Each listed preset is a line of source, a tab and the name, and Default comes first.
    EXPECT_TRUE (list.output.startsWith ("factory\tDefault\n")) << list.output;
    EXPECT_TRUE (list.output.contains ("factory\tSeasick Choir")) << list.output;

    // Factory presets by name sound different from each other; an unknown name is refused.
    ASSERT_EQ (render ({ "--tail", "1", "--preset", "Tight Room", (tmp / "tight.wav").getFullPathName() }).exitCode, 0);
    ASSERT_EQ (render ({ "--tail", "1", "--preset", "Cathedral", (tmp / "cathedral.wav").getFullPathName() }).exitCode, 0);
    const auto tight = readWav (tmp / "tight.wav"), cathedral = readWav (tmp / "cathedral.wav");
    // `end` is where the last 48000 samples begin, so the comparison covers the final second of
    // each file.
    const auto end = tight.getNumSamples() - 48000;
    // In that final second Cathedral must be more than four times as loud as Tight Room.
    EXPECT_GT (cathedral.getRMSLevel (0, end, 48000), 4.0f * tight.getRMSLevel (0, end, 48000)) << "a long hall rings on";

    const auto unknown = render ({ "--preset", "No Such Preset", (tmp / "x.wav").getFullPathName() });
    EXPECT_NE (unknown.exitCode, 0);
    EXPECT_TRUE (unknown.output.contains ("unknown preset 'No Such Preset'")) << unknown.output;
    EXPECT_FALSE ((tmp / "x.wav").exists());

    // A saved state block restores its settings: here mix 0 and -6 dB, so the demo comes out dry.
    {
        // The processor is built in this test process only to produce a genuine state block; it is
        // deleted once the block is on disk.
        auto* processor = createPluginFilter();
        processor->getParameters()[18]->setValueNotifyingHost (0.0f);                   // mix
        // Output spans -24 to 12 dB, so -6 dB normalises to (-6 + 24) / 36 = 18 / 36 = 0.5.
        processor->getParameters()[19]->setValueNotifyingHost ((-6.0f + 24.0f) / 36.0f); // output
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        (tmp / "state.bin").replaceWithData (block.getData(), block.getSize());
        delete processor;
    }
    ASSERT_EQ (render ({ "--tail", "0", "--state", (tmp / "state.bin").getFullPathName(), (tmp / "dry.wav").getFullPathName() }).exitCode, 0);
    // The reference is mix 0 at the default output level, so the state render should equal it
    // scaled by -6 dB.
    ASSERT_EQ (render ({ "--tail", "0", "--set", "mix=0", (tmp / "plain.wav").getFullPathName() }).exitCode, 0);
    const auto dry = readWav (tmp / "dry.wav"), plain = readWav (tmp / "plain.wav");
    ASSERT_EQ (dry.getNumSamples(), plain.getNumSamples());
    const auto gain = juce::Decibels::decibelsToGain (-6.0f);
    // A stride of 101 spot-checks the left channel across the whole file.
    for (int i = 0; i < dry.getNumSamples(); i += 101)
        ASSERT_NEAR (dry.getSample (0, i), plain.getSample (0, i) * gain, 1.0e-6f) << i;

    (tmp / "junk.bin").replaceWithText ("not a state");
    // Text that is not a state block must be refused, not loaded as defaults.
    const auto junk = render ({ "--state", (tmp / "junk.bin").getFullPathName(), (tmp / "y.wav").getFullPathName() });
    EXPECT_NE (junk.exitCode, 0);
    EXPECT_TRUE (junk.output.contains ("not a saved state block")) << junk.output;
}

TEST (Render, HostileStateFilesAreRefusedWithOneLineAndNoOutputFile)
{
    // 100,000 nested elements would overflow the XML parser's stack: plain, or hidden behind a
    // DOCTYPE of closing tags that the parser balances '<' against '>' to skip.
    TempDir tmp;
    // Frames the XML text the way the state file is read: a fixed integer, the text's byte count,
    // the text, then a zero byte.
    auto writeState = [&tmp] (const char* name, const juce::String& prefix) {
        juce::MemoryOutputStream text;
        text << prefix << "<STATE>";
        // These 100000 opening tags are never closed; only the final </STATE> follows them.
        for (int i = 0; i < 100000; ++i)
            text << "<a>";
        text << "</STATE>";
        juce::MemoryBlock block;
        {
            juce::MemoryOutputStream out (block, false);
            out.writeInt (0x21324356);
            out.writeInt ((int) text.getDataSize());
            out.write (text.getData(), text.getDataSize());
            out.writeByte (0);
        }
        (tmp / name).replaceWithData (block.getData(), block.getSize());
        return (tmp / name).getFullPathName();
    };
    // These closing tags go inside the DOCTYPE, so a parser that skips the DOCTYPE by balancing
    // angle brackets must step over all of them before it reaches the nested body.
    juce::String closers;
    for (int i = 0; i < 100000; ++i)
        closers << "</a>";

    for (const auto& state : { writeState ("deep.bin", {}), writeState ("doctype.bin", "<!DOCTYPE x [" + closers + "]>") })
    {
        const auto run = render ({ "--state", state, (tmp / "out.wav").getFullPathName() });
        // Exit code 1 is the renderer's ordinary refusal, not a crash or a signal.
        EXPECT_EQ (run.exitCode, 1) << state << ": " << run.output;
        EXPECT_TRUE (run.output.startsWith ("orlune-render: not a saved state block")) << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE ((tmp / "out.wav").exists());
    }
}

TEST (Render, UserPresetsAreFoundByThePluginsOwnNamesOnly)
{
    TempDir tmp;
    // Passing tmp.dir as the home folder makes this the music folder the renderer searches for
    // user presets.
    const auto folder = tmp.dir.getChildFile ("Music/Veskwood/Orlune/Presets");
    folder.createDirectory();
    // "ab" is what a file-name clean-up makes of "a#b"; the plug-in lists it as "ab" and loads no "a#b".
    folder.getChildFile ("ab.json").replaceWithText (R"({"plugin":"Orlune","version":1,"values":{"mix":0,"output":-6}})");
    folder.getChildFile ("Dry Room.json").replaceWithText (R"({"plugin":"Orlune","version":1,"values":{"mix":0}})");
    // One opening bracket followed by 100000 more: JSON nested without end that never closes.
    folder.getChildFile ("Broken.json").replaceWithText ("[" + juce::String::repeatedString ("[", 100000));

    const auto list = render ({ "--list-presets" }, tmp.dir);
    ASSERT_EQ (list.exitCode, 0) << list.output;
    // User presets follow the factory list, each shown by its file name without ".json".
    EXPECT_TRUE (list.output.contains ("\nuser\tab\nuser\tDry Room\n")) << list.output;
    EXPECT_FALSE (list.output.contains ("Broken")) << "a file that is not readable JSON is not a preset";

    // Refused names: the unsanitised name, the file name with its extension, the unreadable file,
    // a path that reaches a listed file, and a case variant of a listed name.
    for (const auto* refused : { "a#b", "ab.json", "Broken", "../Presets/ab", "AB" })
    {
        const auto out = tmp.dir.getChildFile ("x.wav");
        const auto run = render ({ "--tail", "0", "--preset", refused, out.getFullPathName() }, tmp.dir);
        EXPECT_NE (run.exitCode, 0) << refused;
        EXPECT_TRUE (run.output.contains ("unknown preset '" + juce::String (refused) + "'")) << run.output;
        EXPECT_FALSE (out.exists()) << refused;
        // The file is deleted in case a faulty run wrote it, so the next name starts from a clean
        // folder.
        out.deleteFile();
    }

    // A listed name loads that file's values, the rest at their defaults: mix 0 gives the dry demo.
    ASSERT_EQ (render ({ "--tail", "0", "--preset", "Dry Room", (tmp / "dry.wav").getFullPathName() }, tmp.dir).exitCode, 0);
    ASSERT_EQ (render ({ "--tail", "0", "--set", "mix=0", (tmp / "plain.wav").getFullPathName() }, tmp.dir).exitCode, 0);
    // Dry Room sets only mix, so its render must equal a render that sets mix=0 and leaves every
    // other value at its default.
    EXPECT_TRUE (sameSamples (readWav (tmp / "dry.wav"), readWav (tmp / "plain.wav")));
}

TEST (RenderOptions, HelpGoesToStandardOutputWithEachOptionAndExitsZero)
{
    // Both spellings must print the full help to standard output, print nothing to standard error,
    // and exit 0.
    for (const auto* flag : { "--help", "-h" })
    {
        const auto run = renderSplit ({ flag });
        EXPECT_EQ (run.exitCode, 0) << flag;
        EXPECT_TRUE (run.err.isEmpty()) << run.err;
        EXPECT_TRUE (run.out.contains ("usage: orlune-render")) << run.out;
        for (const auto* option : { "--state", "--preset", "--set", "--tail", "--bits", "--rate", "--block", "--bundle",
                                    "--analyze", "--list-presets" })
            EXPECT_TRUE (run.out.contains ("\n  " + juce::String (option))) << option << " is not described";
        EXPECT_TRUE (run.out.contains ("e.g. --set hall_decay=2.5")) << run.out;
        EXPECT_TRUE (run.out.contains ("Examples:")) << run.out;
    }

    // A wrong command line is still an error: one line on standard error, exit 1.
    const auto wrong = renderSplit ({ "--loud", "out.wav" });
    EXPECT_EQ (wrong.exitCode, 1);
    EXPECT_TRUE (wrong.out.isEmpty()) << wrong.out;
    // The whole message must match exactly, so the text and the pointer to --help stay fixed.
    EXPECT_EQ (wrong.err.trim(), "orlune-render: unknown option --loud (see --help)");
}

TEST (RenderOptions, ValuesOutsideAParametersRangeAreRefusedWithTheRangeAndUnit)
{
    TempDir tmp;
    // Every case is refused before rendering, so this file must never appear.
    const auto out = (tmp / "out.wav").getFullPathName();
    struct Case
    {
        const char* setting;
        const char* says;
    } cases[] = {
        { "mix=2", "mix must be between 0 and 1 (0% to 100%)" },
        { "mix=150%", "mix must be between 0 and 1 (0% to 100%)" },
        { "mix=-0.01", "mix must be between 0 and 1 (0% to 100%)" },
        { "hall_decay=25", "hall_decay must be between 0.2 and 20 s" },
        { "room_decay=0.1", "room_decay must be between 0.2 and 20 s" },
        { "room_predelay=300ms", "room_predelay must be between 0 and 250 ms" },
        { "bassxover=50", "bassxover must be between 80 and 1200 Hz" },
        { "treblexover=13000", "treblexover must be between 1000 and 12000 Hz" },
        { "output=13", "output must be between -24 and 12 dB" },
        { "bassmult=4.5", "bassmult must be between 0.25x and 4x" },
        { "drift=0.4", "drift must be between 0.5 and 20 cents" },
        { "duck_release=10", "duck_release must be between 20 and 2000 ms" },
        { "routing=2", "bad value '2' for routing (Parallel, Series)" },
        { "freeze=maybe", "bad value 'maybe' for freeze (Off, On)" },
    };
    for (const auto& c : cases)
    {
        // Standard output and error are kept apart, so the check proves the refusal goes to
        // standard error alone.
        const auto run = renderSplit ({ "--tail", "0", "--set", c.setting, out });
        EXPECT_EQ (run.exitCode, 1) << c.setting;
        EXPECT_EQ (run.err.trim(), "orlune-render: " + juce::String (c.says)) << c.setting;
        EXPECT_FALSE (juce::File (out).exists()) << c.setting;
    }

    // The ends of each range are inside it.
    const auto edges = render ({ "--tail", "0", "--set", "mix=100%", "--set", "hall_decay=20", "--set", "room_decay=0.2",
                                 "--set", "output=-24", "--set", "bassmult=4", "--set", "bassxover=80", "--set", "mix=0", out });
    EXPECT_EQ (edges.exitCode, 0) << edges.output;
}

TEST (RenderOptions, AChoiceIsSetByNameInAnyCaseOrByIndex)
{
    TempDir tmp;
    // Mix 1 and blend 0.5 make the output fully wet with both tanks heard, so the routing of the
    // room into the hall changes the sound.
    const juce::StringArray common { "--tail", "0.5", "--set", "mix=1", "--set", "blend=0.5" };
    auto renderWith = [&] (const char* routing, const char* name) {
        auto args = common;
        args.addArray ({ "--set", routing, (tmp / name).getFullPathName() });
        const auto run = render (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return readWav (tmp / name);
    };
    const auto series = renderWith ("routing=Series", "series.wav");
    EXPECT_TRUE (sameSamples (series, renderWith ("routing=series", "lower.wav")));
    // Index 1 selects the same choice as "Series"; the case test shows index 2 is outside the
    // choices.
    EXPECT_TRUE (sameSamples (series, renderWith ("routing=1", "index.wav")));
    EXPECT_FALSE (sameSamples (series, renderWith ("routing=Parallel", "parallel.wav"))) << "series feeds the hall from the room";
}

TEST (RenderFiles, StrictReadersTakeBothSampleFormatsWithoutAWarning)
{
    TempDir tmp;
    ASSERT_EQ (render ({ "--tail", "0.2", (tmp / "float.wav").getFullPathName() }).exitCode, 0);
    ASSERT_EQ (render ({ "--tail", "0.2", "--bits", "24", "--set", "output=-12", (tmp / "int24.wav").getFullPathName() }).exitCode, 0);
    // 7.2 * 48000 = 345600 frames: the 7-second demo plus the 0.2-second tail.
    const auto frames = (int) (7.2 * 48000);

    struct Case
    {
        const char* file;
        const char* encoding;
        // scipy returns 24-bit PCM as int32 and 32-bit float as float32.
        const char* scipyType;
    } cases[] = {
        { "float.wav", "32-bit Floating Point PCM", "float32" },
        { "int24.wav", "24-bit Signed Integer PCM", "int32" },
    };
    for (const auto& c : cases)
    {
        const auto path = (tmp / c.file).getFullPathName();
        const auto soxi = runTool ({ "soxi", path });
        EXPECT_EQ (soxi.exitCode, 0) << soxi.output;
        EXPECT_FALSE (soxi.output.containsIgnoreCase ("warn")) << soxi.output;
        EXPECT_TRUE (soxi.output.contains (c.encoding)) << soxi.output;
        // soxi reports the length per channel as "N samples", so this is the frame count.
        EXPECT_TRUE (soxi.output.contains (juce::String (frames) + " samples")) << soxi.output;

        // sox itself decodes the whole file, with warnings shown.
        const auto sox = runTool ({ "sox", "-V2", path, "-n", "stat" });
        EXPECT_EQ (sox.exitCode, 0) << sox.output;
        EXPECT_FALSE (sox.output.containsIgnoreCase ("warn")) << sox.output;

        // Python's readers, with every warning an error.
        const auto scipy = runTool ({ "/usr/bin/python3", "-W", "error", "-c",
                                      "import sys, scipy.io.wavfile as w; rate, d = w.read(sys.argv[1]); print(rate, d.dtype, d.shape)",
                                      path });
        EXPECT_EQ (scipy.exitCode, 0) << scipy.output;
        EXPECT_EQ (scipy.output.trim(), "48000 " + juce::String (c.scipyType) + " (" + juce::String (frames) + ", 2)");
    }
    const auto wave = runTool ({ "/usr/bin/python3", "-W", "error", "-c",
                                 "import sys, wave; f = wave.open(sys.argv[1]); print(f.getnchannels(), f.getsampwidth(), f.getframerate(), f.getnframes())",
                                 (tmp / "int24.wav").getFullPathName() });
    EXPECT_EQ (wave.exitCode, 0) << wave.output;
    // The wave module reports a sample width of 3 bytes for 24-bit audio.
    EXPECT_EQ (wave.output.trim(), "2 3 48000 " + juce::String (frames));
}

TEST (RenderFiles, TwentyFourBitsClipBeyondFullScaleAndSaySo)
{
    // A full-scale 440 Hz sine rings well above full scale in the reverb at default settings.
    TempDir tmp;
    // One second of stereo 440 Hz at full scale, written as 32-bit float, the default for
    // writeWav.
    juce::AudioBuffer<float> sine (2, 48000);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            sine.setSample (c, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 48000.0));
    writeWav (tmp / "sine.wav", sine, 48000.0);
    const auto in = (tmp / "sine.wav").getFullPathName();

    const auto wide = renderSplit ({ "--tail", "1", "--set", "mix=1", in, (tmp / "float.wav").getFullPathName() });
    ASSERT_EQ (wide.exitCode, 0) << wide.err;
    // The float render is the unclipped reference, and no warning may go with it.
    EXPECT_TRUE (wide.err.isEmpty()) << "32-bit float holds any level: " << wide.err;
    const auto narrow = renderSplit ({ "--tail", "1", "--set", "mix=1", "--bits", "24", in, (tmp / "int24.wav").getFullPathName() });
    ASSERT_EQ (narrow.exitCode, 0) << narrow.err;

    const auto reference = readWav (tmp / "float.wav"), clipped = readWav (tmp / "int24.wav");
    ASSERT_EQ (reference.getNumSamples(), clipped.getNumSamples());
    // `over` counts reference samples above full scale across both channels; `peak` is their
    // largest magnitude.
    juce::int64 over = 0;
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const auto x = reference.getSample (c, i), y = clipped.getSample (c, i);
            if (std::abs (x) > 1.0f)
                ++over;
            peak = juce::jmax (peak, std::abs (x));
            // Held at full scale with its sign, never wrapped round to the other end.
            ASSERT_NEAR (y, juce::jlimit (-1.0f, 8388607.0f / 8388608.0f, x), 1.0e-6f) << c << ":" << i;
        }
    ASSERT_GT (over, 0) << "the fixture no longer exceeds full scale";
    // The message repeats the count and the peak in dB to one decimal; a peak of 1.5, for example,
    // gives 20 * log10 (1.5) = 3.52, shown as "+3.5 dBFS".
    const auto expected = "orlune-render: " + juce::String (over) + " samples beyond full scale were clipped at 24 bits (peak +"
                          + juce::String (juce::Decibels::gainToDecibels (peak), 1) + " dBFS); lower --set output or write 32-bit float";
    EXPECT_EQ (narrow.err.trim(), expected);

    // At output=-18 the test expects no clip message on the same input.
    const auto quiet = renderSplit ({ "--tail", "1", "--set", "mix=1", "--set", "output=-18", "--bits", "24", in,
                                      (tmp / "quiet.wav").getFullPathName() });
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_TRUE (quiet.err.isEmpty()) << quiet.err;
}

namespace
{
/** The columns of one octave's row in --analyze's table ("1 kHz" -> {"3.93", "s", ...}), after the band name. */
juce::StringArray analysisRow (const juce::String& output, const juce::String& band)
{
    // Matches the first line that starts with two spaces, the band name and a space, then splits
    // the text after the name on spaces. Splitting after the name matters because band names such
    // as "1 kHz" contain a space.
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("  " + band + " "))
        {
            auto row = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (band, false, false), " ", "");
            row.removeEmptyStrings();
            return row;
        }
    // An empty array when no row matches; indexing it later gives an empty string, which fails the
    // comparison.
    return {};
}
} // namespace

TEST (RenderAnalysis, FlatToneSettingsMeasureTheDecayTheyAskFor)
{
    // Flat bands (no damping, no low cut, multiplies 1): every octave asks for the decay itself.
    TempDir tmp;
    struct Case
    {
        const char* tank;
        const char* blend;
        float decay;
    } cases[] = {
        { "hall", "1", 2.0f },
        { "room", "0", 1.2f },
    };
    for (const auto& c : cases)
    {
        // The name of the picture comes from the tank, so each case writes its own PNG.
        const auto picture = tmp / (juce::String (c.tank) + ".png").toRawUTF8();
        // No audio files are given: --analyze makes its own impulse response and prints a decay
        // table per octave.
        const auto run = renderSplit ({ "--set", "blend=" + juce::String (c.blend),
                                        "--set", juce::String (c.tank) + "_decay=" + juce::String (c.decay),
                                        "--set", "room_damp=0", "--set", "hall_damp=0", "--set", "lowcut=0",
                                        "--set", "bassmult=1", "--set", "treblemult=1",
                                        "--analyze", picture.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.isEmpty()) << run.err;
        EXPECT_TRUE (run.out.contains ("asked " + juce::String (c.tank))) << run.out;
        // Blend 1 leaves only the hall and blend 0 only the room, so the tank that is not heard
        // must not be reported.
        EXPECT_FALSE (run.out.contains ("asked " + juce::String (c.tank[0] == 'h' ? "room" : "hall"))) << "that tank is not heard";
        for (const auto* band : { "125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz" })
        {
            // T30 s EDT s asked s
            const auto row = analysisRow (run.out, band);
            // The row has six columns; row[0] is the measured T30 and row[4] is the decay that was
            // asked.
            ASSERT_EQ (row.size(), 6) << band << "\n" << run.out;
            EXPECT_NEAR (row[4].getDoubleValue(), c.decay, 0.01) << band << ": asked";
            // Within the 10 % the engine's own acoustic tests hold for flat bands.
            EXPECT_NEAR (row[0].getDoubleValue(), c.decay, c.decay * 0.10) << c.tank << " at " << band << "\n" << run.out;
        }
        const auto image = juce::ImageFileFormat::loadFrom (picture);
        ASSERT_TRUE (image.isValid()) << c.tank;
        // The picture must always be 1200 by 660 pixels.
        EXPECT_EQ (image.getWidth(), 1200);
        EXPECT_EQ (image.getHeight(), 660);
    }
}

TEST (RenderAnalysis, TheTailsCorrelationFollowsTheWidth)
{
    TempDir tmp;
    struct Case
    {
        const char* width;
        double lowest, highest;
    } cases[] = {
        { "width=0", 0.99, 1.0 },  // mid only: both channels the same
        { "width=1", -0.3, 0.3 },  // the tanks' own decorrelated outputs
    };
    for (const auto& c : cases)
    {
        const auto run = renderSplit ({ "--set", c.width, "--analyze", (tmp / "w.png").getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // getDoubleValue reads the number at the start of the text after the label; an empty
        // result means the label was missing.
        const auto line = run.out.fromFirstOccurrenceOf ("left/right correlation of the tail: ", false, false);
        ASSERT_TRUE (line.isNotEmpty()) << run.out;
        EXPECT_GE (line.getDoubleValue(), c.lowest) << c.width;
        EXPECT_LE (line.getDoubleValue(), c.highest) << c.width;
    }
}

// A response that never falls 35 dB has no T30; the table shows a dash instead, and the picture is
// still written.
TEST (RenderAnalysis, AResponseThatDoesNotFall35DecibelsGivesNoNumber)
{
    TempDir tmp;
    struct Case
    {
        const char* name;
        juce::StringArray args;
        // The list of bands is matched as written. In the frozen case the trailing colon shows
        // that the list ends at 8 kHz.
        const char* noT30At;
    } cases[] = {
        { "longer than the render", { "--set", "blend=1", "--set", "hall_decay=20", "--tail", "2" }, "125 Hz, 250 Hz, 500 Hz, 1 kHz" },
        { "frozen", { "--set", "freeze=on" }, "125 Hz, 250 Hz, 500 Hz, 1 kHz, 2 kHz, 4 kHz, 8 kHz:" },
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        args.addArray ({ "--analyze", (tmp / "held.png").getFullPathName() });
        const auto run = renderSplit (args);
        ASSERT_EQ (run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_TRUE (run.out.contains ("no T30 at " + juce::String (c.noT30At))) << c.name << "\n" << run.out;
        EXPECT_TRUE (run.out.contains ("does not fall the 35 dB T30 needs")) << run.out;
        EXPECT_EQ (analysisRow (run.out, "1 kHz")[0], "-") << c.name << ": a dash, not a number\n" << run.out;
        EXPECT_TRUE ((tmp / "held.png").existsAsFile()) << "the curves still show what happened";
        (tmp / "held.png").deleteFile();
    }
}

TEST (RenderAnalysis, SettingsThatDoNotLoadGiveOneLineAndNoPicture)
{
    TempDir tmp;
    (tmp / "junk.bin").replaceWithText ("not a state");
    // No case may create this file.
    const auto picture = (tmp / "decay.png").getFullPathName();
    struct Case
    {
        juce::StringArray args;
        const char* says;
    } cases[] = {
        { { "--state", (tmp / "junk.bin").getFullPathName(), "--analyze", picture }, "not a saved state block" },
        { { "--state", (tmp / "none.bin").getFullPathName(), "--analyze", picture }, "cannot read state file" },
        { { "--preset", "No Such Preset", "--analyze", picture }, "unknown preset 'No Such Preset'" },
        { { "--set", "hall_decay=30", "--analyze", picture }, "hall_decay must be between 0.2 and 20 s" },
        { { "--set", "nonsense=1", "--analyze", picture }, "unknown parameter id 'nonsense'" },
        { { "--analyze", (tmp / "decay.jpg").getFullPathName() }, "--analyze writes a PNG picture" },
        { { "--analyze", picture, (tmp / "in.wav").getFullPathName() }, "--analyze takes no audio files" },
        { { "--analyze", (tmp / "nowhere/decay.png").getFullPathName() }, "output folder does not exist" },
    };
    for (const auto& c : cases)
    {
        const auto run = renderSplit (c.args);
        EXPECT_EQ (run.exitCode, 1) << c.says;
        EXPECT_TRUE (run.err.startsWith ("orlune-render: " + juce::String (c.says))) << run.err;
        EXPECT_EQ (run.err.trim().indexOfChar ('\n'), -1) << run.err;
        EXPECT_TRUE (run.out.isEmpty()) << run.out;
        // Only junk.bin may remain, so no picture and no other file were written.
        EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1) << c.says;
        // Nothing hidden was left either, such as a half-written picture.
        EXPECT_EQ (tmp.dir.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << c.says;
    }
}
