// The built bundle as a host sees it, through orlune-host.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
struct Run
{
    // -1 when the host process could not be started.
    int exitCode;
    juce::String output;
};

// Starts the host executable with `args` after it and captures stdout and stderr together. Reading
// all the output first and only then waiting (up to 60 s) means the exit code is taken after the
// streams have closed. If the process cannot start, the result is exit code -1 with empty output,
// which every caller treats like any other non-zero exit.
Run runHost (const juce::StringArray& args)
{
    juce::ChildProcess process;
    juce::StringArray command { ORLUNE_HOST_EXE };
    command.addArray (args);
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, {} };
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

// The options go first and the bundle path is always appended last. A non-zero exit records a
// failure but the output is still parsed: non-JSON output gives a void var, so later lookups yield
// empty values and each expectation fails on its own instead of crashing.
juce::var hostReport (const juce::StringArray& options = {})
{
    auto args = options;
    args.add (ORLUNE_BUNDLE);
    const auto run = runHost (args);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return juce::JSON::parse (run.output);
}
} // namespace

// Classes are compared by index, so the host must list the audio module class before the
// controller class for this test to pass.
TEST (Bundle, TheFactoryReportsTheIdentityOnBothClasses)
{
    const auto factory = hostReport()["factory"];
    EXPECT_EQ (factory["vendor"].toString(), "Veskwood");
    EXPECT_EQ (factory["url"].toString(), "");
    EXPECT_EQ (factory["email"].toString(), "");
    EXPECT_EQ ((int) factory["flags"], 16);

    const auto* classes = factory["classes"].getArray();
    ASSERT_NE (classes, nullptr);
    ASSERT_EQ (classes->size(), 2);
    const char* categories[] = { "Audio Module Class", "Component Controller Class" };
    // The two ids share their first eight and last sixteen hex digits and differ only in the
    // second group of eight.
    const char* cids[] = { "ABCDEF019182FAEB56736B774F726C6E", "ABCDEF011234ABCD56736B774F726C6E" }; // ..."Vskw" "Orln"
    for (int i = 0; i < 2; ++i)
    {
        const auto& cls = (*classes)[i];
        EXPECT_EQ (cls["name"].toString(), "Orlune");
        EXPECT_EQ (cls["category"].toString(), categories[i]);
        EXPECT_EQ (cls["subCategories"].toString(), "Fx|Fx Reverb");
        EXPECT_EQ (cls["vendor"].toString(), "Veskwood");
        EXPECT_EQ (cls["version"].toString(), "0.1.0");
        EXPECT_EQ ((int) cls["classFlags"], 0);
        EXPECT_EQ ((int) cls["cardinality"], 0x7fffffff);
        EXPECT_EQ (cls["cid"].toString(), cids[i]);
    }
}

// The instance as the host reports it: name, buses, which layouts are accepted, MIDI, latency, the
// bypass parameter, the parameter list and the program list.
TEST (Bundle, AnInstanceShowsBusesParametersAndBypassAsAHostSeesThem)
{
    const auto plugin = hostReport()["plugin"];
    EXPECT_EQ (plugin["name"].toString(), "Orlune");
    EXPECT_EQ (plugin["vendor"].toString(), "Veskwood");
    EXPECT_EQ (plugin["category"].toString(), "Fx|Fx Reverb");
    EXPECT_FALSE ((bool) plugin["isInstrument"]);
    EXPECT_EQ (plugin["inputs"][0]["name"].toString(), "Input");
    EXPECT_EQ (plugin["inputs"][0]["layout"].toString(), "Stereo");
    EXPECT_EQ (plugin["outputs"][0]["name"].toString(), "Output");
    EXPECT_EQ (plugin["outputs"][0]["layout"].toString(), "Stereo");
    // Mono or stereo in, always stereo out; the two layouts with a mono output are refused.
    EXPECT_TRUE ((bool) plugin["layouts"]["stereoToStereo"]);
    EXPECT_TRUE ((bool) plugin["layouts"]["monoToStereo"]);
    EXPECT_FALSE ((bool) plugin["layouts"]["monoToMono"]);
    EXPECT_FALSE ((bool) plugin["layouts"]["stereoToMono"]);
    EXPECT_FALSE ((bool) plugin["acceptsMidi"]);
    EXPECT_FALSE ((bool) plugin["producesMidi"]);
    EXPECT_EQ ((int) plugin["latencySamples"], 0);
    EXPECT_EQ (plugin["bypassParameter"].toString(), "Bypass");

    const auto* params = plugin["parameters"].getArray();
    ASSERT_NE (params, nullptr);
    ASSERT_EQ (params->size(), 28); // the reverb's 27, then the wrapper's program switch
    const char* ids[] = { "room_size", "room_decay", "room_damp", "room_predelay", "hall_size", "hall_decay",
                          "hall_damp", "hall_predelay", "blend", "routing", "diffusion", "motion", "lowcut",
                          "bassmult", "treblemult", "bassxover", "treblexover", "width", "mix", "output",
                          "motion_rate", "drift", "duck", "duck_threshold", "duck_release", "freeze", "bypass" };
    // Only the first 27 entries have text ids; the 28th is the wrapper's program switch and is
    // checked by name and step count below.
    for (int i = 0; i < 27; ++i)
    {
        // VST3 parameter ids are the wrapper's hash of the text ids.
        const auto expected = (juce::uint32) juce::String (ids[i]).hashCode() & 0x7fffffffu;
        EXPECT_EQ ((*params)[i]["id"].toString(), juce::String (expected)) << ids[i];
    }
    // Index 1 is room_decay, 15 is bassxover and 24 is duck_release. 0.5943161 is where 400 Hz
    // sits on bassxover's 80 to 1200 Hz log range.
    EXPECT_EQ ((*params)[1]["defaultText"].toString(), "1.13");
    EXPECT_EQ ((*params)[15]["defaultText"].toString(), "400");
    EXPECT_NEAR ((double) (*params)[15]["normalisedDefault"], 0.5943161, 1.0e-6);
    EXPECT_NEAR ((double) (*params)[24]["normalisedDefault"], 0.5, 1.0e-6);
    EXPECT_EQ ((*params)[26]["name"].toString(), "Bypass");
    EXPECT_EQ ((*params)[27]["name"].toString(), "Program");
    // One step per program, matching the 25 names checked below.
    EXPECT_EQ ((int) (*params)[27]["numSteps"], 25);

    const auto* programs = plugin["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    ASSERT_EQ (programs->size(), 25);
    EXPECT_EQ ((*programs)[0].toString(), "Default");
    EXPECT_EQ ((*programs)[24].toString(), "Seasick Choir");
    EXPECT_EQ ((int) plugin["currentProgram"], 0);
}

// --process runs audio through the instance and --state saves and restores it. The report must
// show finite output with a peak above 0.1, and 28 parameters read back with no mismatch.
TEST (Bundle, AudioPassesAndStateRoundTripsThroughTheHost)
{
    const auto report = hostReport ({ "--process", "--state" });
    EXPECT_TRUE ((bool) report["process"]["finite"]);
    EXPECT_GT ((double) report["process"]["peakOut"], 0.1);
    EXPECT_EQ ((int) report["state"]["parameters"], 28);
    // On failure the whole state report is printed to show which parameters differ.
    EXPECT_EQ (report["state"]["mismatches"].size(), 0) << juce::JSON::toString (report["state"]);
}

// Four bad inputs: a path that does not exist, an empty directory named like a bundle, a plain
// text file, and no argument at all. Each must end with a non-zero exit and exactly one line of
// text starting with the tool's prefix.
TEST (Bundle, TheHostRefusesMissingAndForeignPathsWithOneLine)
{
    // Only the unique name from createTempFile is used. Creating Fake.vst3 creates this directory
    // as its parent, which notes.txt then needs.
    const auto dir = juce::File::createTempFile ("orlune-host-test");
    const auto fake = dir.getChildFile ("Fake.vst3");
    fake.createDirectory();
    const auto text = dir.getChildFile ("notes.txt");
    text.replaceWithText ("hello");

    for (const auto& path : { dir.getChildFile ("Missing.vst3").getFullPathName(), fake.getFullPathName(),
                              text.getFullPathName(), juce::String() })
    {
        // The empty path means running with no arguments at all, not passing an empty argument.
        const auto run = runHost (path.isEmpty() ? juce::StringArray() : juce::StringArray { path });
        EXPECT_NE (run.exitCode, 0) << path;
        EXPECT_TRUE (run.output.startsWith ("orlune-host: ")) << run.output;
        // Trimming drops the trailing newline, so a single-line message has no '\n' left.
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
    }
    dir.deleteRecursively();
}
