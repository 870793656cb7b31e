// orlune-render end to end, through the built bundle.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
struct Run
{
    int exitCode;
    juce::String output;
};

/** Runs the renderer; with `home` set, under that home folder (and so that music folder). */
Run render (const juce::StringArray& args, const juce::File& home = {})
{
    juce::ChildProcess process;
    juce::StringArray command;
    if (home != juce::File())
        command.addArray ({ "/usr/bin/env", "HOME=" + home.getFullPathName() });
    command.addArray ({ ORLUNE_RENDER_EXE, "--bundle", ORLUNE_BUNDLE });
    command.addArray (args);
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, {} };
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    return { (int) process.getExitCode(), output };
}

struct TempDir
{
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    juce::File operator/ (const char* name) const { return dir.getChildFile (name); }
    const juce::File dir = juce::File::createTempFile ("orlune-render-test");
};

juce::AudioBuffer<float> readWav (const juce::File& file, double* rate = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return audio;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 32)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (Render, TheDemoRendersToAStereoFileWithItsTailAndASummary)
{
    TempDir tmp;
    const auto run = render ({ "--tail", "2", (tmp / "demo.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("real-time factor")) << run.output;
    EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << "one summary line, no progress bar on a pipe";

    double rate = 0.0;
    const auto audio = readWav (tmp / "demo.wav", &rate);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (audio.getNumChannels(), 2);
    EXPECT_EQ (audio.getNumSamples(), 9 * 48000); // 7 s of demo + 2 s of tail
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.1f);
    EXPECT_GT (audio.getRMSLevel (0, 7 * 48000, 48000), 1.0e-4f) << "the tail rings after the demo ends";
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
}

TEST (Render, SameInputAndSettingsGiveBitIdenticalOutputAcrossRunsAndBlockSizes)
{
    TempDir tmp;
    const juce::StringArray settings { "--tail", "1", "--set", "hall_decay=2.5", "--set", "mix=0.4", "--set", "duck=0.5" };
    auto args = [&] (const char* block, const char* name) {
        auto a = settings;
        a.addArray ({ "--block", block, (tmp / name).getFullPathName() });
        return a;
    };
    ASSERT_EQ (render (args ("512", "a.wav")).exitCode, 0);
    ASSERT_EQ (render (args ("512", "b.wav")).exitCode, 0);
    ASSERT_EQ (render (args ("64", "c.wav")).exitCode, 0);
    ASSERT_EQ (render (args ("4096", "d.wav")).exitCode, 0);
    EXPECT_TRUE ((tmp / "a.wav").hasIdenticalContentTo (tmp / "b.wav"));
    const auto a = readWav (tmp / "a.wav");
    EXPECT_TRUE (sameSamples (a, readWav (tmp / "c.wav"))) << "block 64";
    EXPECT_TRUE (sameSamples (a, readWav (tmp / "d.wav"))) << "block 4096";
}

TEST (Render, FilesInSettingsApplyAndMonoBecomesStereo)
{
    TempDir tmp;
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
    const auto input = readWav (tmp / "in.wav");
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), 4410);
    const auto gain = juce::Decibels::decibelsToGain (-6.0f);
    for (int i = 0; i < 4410; i += 37)
    {
        ASSERT_NEAR (out.getSample (0, i), input.getSample (0, i) * gain, 1.0e-6f) << i;
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i)) << i;
    }
}

TEST (Render, BadInputIsRefusedWithOneLineAndNoOutputFile)
{
    TempDir tmp;
    (tmp / "notes.txt").replaceWithText ("not audio");
    (tmp / "folder.wav").createDirectory();
    (tmp / "keep.wav").replaceWithText ("previous");
    const auto out = (tmp / "out.wav").getFullPathName();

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
        if (! juce::String (c.says).startsWith ("usage"))
            EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE (juce::File (out).exists()) << c.says;
    }
    EXPECT_EQ ((tmp / "keep.wav").loadFileAsString(), "previous") << "a failed run leaves the old file alone";
    EXPECT_EQ (tmp.dir.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no half-written files";
}

TEST (Render, PresetsAndSavedStatesSelectTheSound)
{
    TempDir tmp;
    const auto list = render ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    EXPECT_TRUE (list.output.startsWith ("factory\tDefault\n")) << list.output;
    EXPECT_TRUE (list.output.contains ("factory\tSeasick Choir")) << list.output;

    // Factory presets by name sound different from each other; an unknown name is refused.
    ASSERT_EQ (render ({ "--tail", "1", "--preset", "Tight Room", (tmp / "tight.wav").getFullPathName() }).exitCode, 0);
    ASSERT_EQ (render ({ "--tail", "1", "--preset", "Cathedral", (tmp / "cathedral.wav").getFullPathName() }).exitCode, 0);
    const auto tight = readWav (tmp / "tight.wav"), cathedral = readWav (tmp / "cathedral.wav");
    const auto end = tight.getNumSamples() - 48000;
    EXPECT_GT (cathedral.getRMSLevel (0, end, 48000), 4.0f * tight.getRMSLevel (0, end, 48000)) << "a long hall rings on";

    const auto unknown = render ({ "--preset", "No Such Preset", (tmp / "x.wav").getFullPathName() });
    EXPECT_NE (unknown.exitCode, 0);
    EXPECT_TRUE (unknown.output.contains ("unknown preset 'No Such Preset'")) << unknown.output;
    EXPECT_FALSE ((tmp / "x.wav").exists());

    // A saved state block restores its settings: here mix 0 and -6 dB, so the demo comes out dry.
    {
        auto* processor = createPluginFilter();
        processor->getParameters()[18]->setValueNotifyingHost (0.0f);                   // mix
        processor->getParameters()[19]->setValueNotifyingHost ((-6.0f + 24.0f) / 36.0f); // output
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        (tmp / "state.bin").replaceWithData (block.getData(), block.getSize());
        delete processor;
    }
    ASSERT_EQ (render ({ "--tail", "0", "--state", (tmp / "state.bin").getFullPathName(), (tmp / "dry.wav").getFullPathName() }).exitCode, 0);
    ASSERT_EQ (render ({ "--tail", "0", "--set", "mix=0", (tmp / "plain.wav").getFullPathName() }).exitCode, 0);
    const auto dry = readWav (tmp / "dry.wav"), plain = readWav (tmp / "plain.wav");
    ASSERT_EQ (dry.getNumSamples(), plain.getNumSamples());
    const auto gain = juce::Decibels::decibelsToGain (-6.0f);
    for (int i = 0; i < dry.getNumSamples(); i += 101)
        ASSERT_NEAR (dry.getSample (0, i), plain.getSample (0, i) * gain, 1.0e-6f) << i;

    (tmp / "junk.bin").replaceWithText ("not a state");
    const auto junk = render ({ "--state", (tmp / "junk.bin").getFullPathName(), (tmp / "y.wav").getFullPathName() });
    EXPECT_NE (junk.exitCode, 0);
    EXPECT_TRUE (junk.output.contains ("not a saved state block")) << junk.output;
}

TEST (Render, HostileStateFilesAreRefusedWithOneLineAndNoOutputFile)
{
    // 100,000 nested elements would overflow the XML parser's stack: plain, or hidden behind a
    // DOCTYPE of closing tags that the parser balances '<' against '>' to skip.
    TempDir tmp;
    auto writeState = [&tmp] (const char* name, const juce::String& prefix) {
        juce::MemoryOutputStream text;
        text << prefix << "<STATE>";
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
    juce::String closers;
    for (int i = 0; i < 100000; ++i)
        closers << "</a>";

    for (const auto& state : { writeState ("deep.bin", {}), writeState ("doctype.bin", "<!DOCTYPE x [" + closers + "]>") })
    {
        const auto run = render ({ "--state", state, (tmp / "out.wav").getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << state << ": " << run.output;
        EXPECT_TRUE (run.output.startsWith ("orlune-render: not a saved state block")) << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE ((tmp / "out.wav").exists());
    }
}

TEST (Render, UserPresetsAreFoundByThePluginsOwnNamesOnly)
{
    TempDir tmp;
    const auto folder = tmp.dir.getChildFile ("Music/Veskwood/Orlune/Presets");
    folder.createDirectory();
    // "ab" is what a file-name clean-up makes of "a#b"; the plug-in lists it as "ab" and loads no "a#b".
    folder.getChildFile ("ab.json").replaceWithText (R"({"plugin":"Orlune","version":1,"values":{"mix":0,"output":-6}})");
    folder.getChildFile ("Dry Room.json").replaceWithText (R"({"plugin":"Orlune","version":1,"values":{"mix":0}})");
    folder.getChildFile ("Broken.json").replaceWithText ("[" + juce::String::repeatedString ("[", 100000));

    const auto list = render ({ "--list-presets" }, tmp.dir);
    ASSERT_EQ (list.exitCode, 0) << list.output;
    EXPECT_TRUE (list.output.contains ("\nuser\tab\nuser\tDry Room\n")) << list.output;
    EXPECT_FALSE (list.output.contains ("Broken")) << "a file that is not readable JSON is not a preset";

    for (const auto* refused : { "a#b", "ab.json", "Broken", "../Presets/ab", "AB" })
    {
        const auto out = tmp.dir.getChildFile ("x.wav");
        const auto run = render ({ "--tail", "0", "--preset", refused, out.getFullPathName() }, tmp.dir);
        EXPECT_NE (run.exitCode, 0) << refused;
        EXPECT_TRUE (run.output.contains ("unknown preset '" + juce::String (refused) + "'")) << run.output;
        EXPECT_FALSE (out.exists()) << refused;
        out.deleteFile();
    }

    // A listed name loads that file's values, the rest at their defaults: mix 0 gives the dry demo.
    ASSERT_EQ (render ({ "--tail", "0", "--preset", "Dry Room", (tmp / "dry.wav").getFullPathName() }, tmp.dir).exitCode, 0);
    ASSERT_EQ (render ({ "--tail", "0", "--set", "mix=0", (tmp / "plain.wav").getFullPathName() }, tmp.dir).exitCode, 0);
    EXPECT_TRUE (sameSamples (readWav (tmp / "dry.wav"), readWav (tmp / "plain.wav")));
}
