// What the renderer makes of numbers and preset values: exactly what it checked, and what the
// plug-in itself makes of them.
#include "RenderHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
/** A state block of the plug-in with these parameters set from real values by its own ranges. */
juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, float>> values)
{
    // A fresh instance of the plug-in; each pair is matched against every ranged parameter by ID
    // and set through convertTo0to1, so the plug-in's own range maps the real value, such as 2.5
    // for hall_decay, to its normalised place. An ID that no parameter has sets nothing.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    for (const auto& [id, real] : values)
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == id)
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (real));
    // The state is taken from that instance, as a host would save it, for the renderer's --state
    // option.
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    return block;
}

// Adds a half-second tail and the output path after the settings, with no input path; the output
// is written into tmp under name and read back, and home, when given, is passed on to render.
juce::AudioBuffer<float> renderDemo (const TempDir& tmp, const juce::StringArray& settings, const char* name,
                                     const juce::File& home = {})
{
    auto args = settings;
    args.addArray ({ "--tail", "0.5", (tmp / name).getFullPathName() });
    const auto run = render (args, home);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return readWav (tmp / name);
}
} // namespace

TEST (RenderOptions, NumbersAreWholeDecimalNumbersOrRefused)
{
    TempDir tmp;
    const auto out = (tmp / "out.wav").getFullPathName();
    struct Case
    {
        juce::StringArray args;
        const char* says;
    } cases[] = {
        { { "--set", "hall_decay=0x10" }, "bad value '0x10' for hall_decay" },
        { { "--set", "hall_decay=2,5" }, "bad value '2,5' for hall_decay" },
        { { "--set", "hall_decay=3ms" }, "bad value '3ms' for hall_decay" },
        { { "--set", "room_predelay=0.1s" }, "bad value '0.1s' for room_predelay" },
        { { "--set", "hall_decay=2.5 sec" }, "bad value '2.5 sec' for hall_decay" },
        { { "--set", "hall_decay=2.5  s" }, "bad value '2.5  s' for hall_decay" },
        { { "--set", "mix=inf" }, "bad value 'inf' for mix" },
        { { "--set", "mix=1e999" }, "bad value '1e999' for mix" },
        { { "--set", "mix=.5.5" }, "bad value '.5.5' for mix" },
        { { "--set", "mix=%" }, "bad value '%' for mix" },
        { { "--set", "routing=1.0" }, "bad value '1.0' for routing (Parallel, Series)" },
        { { "--tail", "1.2.3" }, "bad --tail '1.2.3' (auto, or 0 to 600 seconds)" },
        { { "--tail", "0x10" }, "bad --tail '0x10' (auto, or 0 to 600 seconds)" },
        { { "--tail", "2s" }, "bad --tail '2s' (auto, or 0 to 600 seconds)" },
        { { "--rate", "48k" }, "bad --rate '48k' (8000 to 384000 Hz)" },
        { { "--rate", "44100,5" }, "bad --rate '44100,5' (8000 to 384000 Hz)" },
        { { "--block", "64.0" }, "bad --block '64.0' (1 to 65536 samples)" },
        { { "--block", "0x40" }, "bad --block '0x40' (1 to 65536 samples)" },
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        args.add (out);
        // renderSplit keeps standard error apart, so the check below sees the message alone.
        const auto run = renderSplit (args);
        EXPECT_EQ (run.exitCode, 1) << c.says;
        // Option errors name no file: the trimmed error stream is the prefix and the message, with
        // nothing after.
        EXPECT_EQ (run.err.trim(), "orlune-render: " + juce::String (c.says));
        // A refused value must leave no output file.
        EXPECT_FALSE (juce::File (out).exists()) << c.says;
    }
}

TEST (RenderOptions, EverySpellingOfAValueAppliesExactlyTheNumberChecked)
{
    // The plug-in restores a state holding the value itself; each spelling must sound the same,
    // to the bit.
    TempDir tmp;
    struct Case
    {
        std::pair<const char*, float> value;
        std::vector<const char*> spellings;
    } cases[] = {
        { { "hall_decay", 2.5f }, { "hall_decay=2.5", "hall_decay=2.5 s", "hall_decay=2.5s", "hall_decay=25e-1", "hall_decay=+2.50" } },
        { { "mix", 0.25f }, { "mix=0.25", "mix=25%", "mix=25 %", "mix=.25" } },
        { { "hall_predelay", 42.5f }, { "hall_predelay=42.5", "hall_predelay=42.5ms", "hall_predelay=42.5 ms" } },
    };
    for (const auto& c : cases)
    {
        // The reference state comes from the plug-in's own range conversion, not from the
        // renderer's parsing.
        const auto block = stateWith ({ c.value });
        const auto state = tmp / "state.bin";
        state.replaceWithData (block.getData(), block.getSize());
        // The render from this state file is the reference that every spelling must match.
        const auto expected = renderDemo (tmp, { "--state", state.getFullPathName() }, "state.wav");
        // Asserted so that an empty reference cannot make empty renders compare equal.
        ASSERT_GT (expected.getNumSamples(), 0);
        // Each spelling is rendered alone and compared sample for sample: units with or without a
        // space, a percent sign that scales by 100 so 25% is 0.25, an exponent, a leading plus, a
        // missing leading zero.
        for (const auto* spelling : c.spellings)
            EXPECT_TRUE (sameSamples (renderDemo (tmp, { "--set", spelling }, "set.wav"), expected)) << spelling;
    }
}

TEST (RenderPresets, UserPresetValuesMeanWhatThePluginMakesOfThem)
{
    // The same preset file through the plug-in's own conversion: a number for a choice is its
    // index, true is the top of a range, text reads as its number, an unknown choice text is the first.
    TempDir tmp;
    // The preset folder is built under the temporary folder, which each render gets as its home,
    // so presets are looked up there.
    const auto folder = tmp.dir.getChildFile ("Music/Veskwood/Orlune/Presets");
    folder.createDirectory();
    struct Case
    {
        const char* values;
        juce::StringArray equivalent;
    } cases[] = {
        { R"({"routing":1,"mix":1,"blend":0.5})", { "--set", "routing=Series", "--set", "mix=1", "--set", "blend=0.5" } },
        { R"({"hall_decay":true,"mix":1,"blend":1})", { "--set", "hall_decay=20", "--set", "mix=1", "--set", "blend=1" } },
        { R"({"hall_decay":"3","routing":"SERIES","mix":1})", { "--set", "hall_decay=3", "--set", "routing=Series", "--set", "mix=1" } },
        { R"({"routing":"Sideways","mix":99,"bypass":true})", { "--set", "routing=Parallel", "--set", "mix=1" } },
    };
    for (const auto& c : cases)
    {
        // Each case rewrites Mine.json, wrapping its values in the plugin name and version fields.
        folder.getChildFile ("Mine.json").replaceWithText (R"({"plugin":"Orlune","version":1,"values":)" + juce::String (c.values) + "}");
        const auto preset = renderDemo (tmp, { "--preset", "Mine" }, "preset.wav", tmp.dir);
        // The preset render must match the render of the equivalent --set arguments bit for bit;
        // both run with the same home.
        EXPECT_TRUE (sameSamples (preset, renderDemo (tmp, c.equivalent, "set.wav", tmp.dir))) << c.values;
    }
}

TEST (RenderPresets, AUserPresetNamedLikeAFactoryOneIsChosenByItsPrefix)
{
    TempDir tmp;
    const auto folder = tmp.dir.getChildFile ("Music/Veskwood/Orlune/Presets");
    folder.createDirectory();
    // A user preset with a factory preset's name, holding only mix 0, so it sounds like the dry
    // render.
    folder.getChildFile ("Cathedral.json").replaceWithText (R"({"plugin":"Orlune","version":1,"values":{"mix":0}})");

    const auto dry = renderDemo (tmp, { "--set", "mix=0" }, "dry.wav", tmp.dir);
    const auto factory = renderDemo (tmp, { "--preset", "Cathedral" }, "factory.wav", tmp.dir);
    // A bare name picks the factory preset, which must differ from the dry render.
    EXPECT_FALSE (sameSamples (factory, dry)) << "a name alone is the factory preset";
    EXPECT_TRUE (sameSamples (renderDemo (tmp, { "--preset", "factory:Cathedral" }, "f.wav", tmp.dir), factory));
    // The user: prefix reaches the user preset, whose mix 0 sounds like the dry render.
    EXPECT_TRUE (sameSamples (renderDemo (tmp, { "--preset", "user:Cathedral" }, "u.wav", tmp.dir), dry));

    struct Case
    {
        const char* name;
        const char* says;
    } cases[] = {
        { "user:Tight Room", "unknown user preset 'Tight Room' (see --list-presets)" },
        { "factory:Nothing", "unknown factory preset 'Nothing' (see --list-presets)" },
        { "user:", "unknown user preset '' (see --list-presets)" },
    };
    // Unknown names under either prefix, and an empty name after user:, are refused with the name
    // quoted.
    for (const auto& c : cases)
    {
        const auto run = render ({ "--preset", c.name, (tmp / "x.wav").getFullPathName() }, tmp.dir);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output.trim(), "orlune-render: " + juce::String (c.says));
        EXPECT_FALSE ((tmp / "x.wav").exists());
    }
}

TEST (RenderPresets, ListedNamesCannotForgeLines)
{
    TempDir tmp;
    const auto folder = tmp.dir.getChildFile ("Music/Veskwood/Orlune/Presets");
    folder.createDirectory();
    const auto json = R"({"plugin":"Orlune","version":1,"values":{"mix":0}})";
    // A file name with a newline and a tab, the listing's separator: printed raw, it would split
    // into a line that looks like a factory entry.
    folder.getChildFile ("Evil\nfactory\tForged.json").replaceWithText (json);
    // A backslash and a control character, which must be escaped too.
    folder.getChildFile ("Back\\slash\x01.json").replaceWithText (json);

    const auto list = render ({ "--list-presets" }, tmp.dir);
    ASSERT_EQ (list.exitCode, 0) << list.output;
    // fromLines splits the listing at line breaks, after the trailing ones are trimmed.
    const auto lines = juce::StringArray::fromLines (list.output.trimEnd());
    EXPECT_FALSE (lines.contains ("factory\tForged"));
    // The newline and tab come out as backslash-n and backslash-t, a backslash as two backslashes,
    // and the 0x01 byte as backslash-x01, all on one user line.
    EXPECT_TRUE (lines.contains ("user\tEvil\\nfactory\\tForged")) << list.output;
    EXPECT_TRUE (lines.contains ("user\tBack\\\\slash\\x01")) << list.output;
    // Every line of the listing begins with its source and a tab.
    for (const auto& line : lines)
        EXPECT_TRUE (line.startsWith ("factory\t") || line.startsWith ("user\t")) << line;
}
