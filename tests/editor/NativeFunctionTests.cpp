#include "EditorFixture.h"

#include "vesk/web/PageLog.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

juce::StringArray namesOf (const juce::var& presets)
{
    juce::StringArray names;
    for (const auto& p : *presets.getArray())
        names.add (p["name"].toString());
    return names;
}

/** Every test starts with an empty user preset folder. */
struct NativeFixture : EditorFixture
{
    NativeFixture() { processor->getUserPresetFolder().deleteRecursively(); }
    ~NativeFixture() { processor->getUserPresetFolder().deleteRecursively(); }

    juce::var call (const juce::String& name, juce::Array<juce::var> params = {})
    {
        const auto [completed, result] = page.call (name, params);
        EXPECT_TRUE (completed) << name;
        return result;
    }
};
} // namespace

TEST (NativeFunctions, DefaultsAreNormalisedForEveryParameterInOrder)
{
    NativeFixture f;
    const auto defaults = f.call ("defaults");
    const auto keys = keysOf (defaults);
    ASSERT_EQ (keys.size(), 27);
    EXPECT_EQ (keys[0], "room_size");
    EXPECT_EQ (keys[26], "bypass");
    EXPECT_EQ ((double) defaults["bypass"], 0.0);
    EXPECT_EQ ((double) defaults["freeze"], 0.0);
    EXPECT_EQ ((double) defaults["routing"], 0.0);
    EXPECT_NEAR ((double) defaults["mix"], 0.3, 1e-6);
    EXPECT_NEAR ((double) defaults["output"], 2.0 / 3.0, 1e-6);
}

TEST (NativeFunctions, ThePresetListHasItsKeysInOrderAndFullValueSets)
{
    NativeFixture f;
    juce::File (f.processor->getUserPresetFolder().getChildFile ("Few.json")).create();
    f.processor->getUserPresetFolder().getChildFile ("Few.json").replaceWithText (R"({"values": {"mix": 0.5}})");

    const auto list = f.call ("presets");
    EXPECT_EQ (keysOf (list), (juce::StringArray { "factory", "user", "current", "keep", "version" }));
    EXPECT_EQ (list["factory"].size(), 25);
    EXPECT_EQ (list["factory"][0]["name"].toString(), "Default");
    EXPECT_EQ (list["factory"][0]["category"].toString(), "");
    EXPECT_EQ (list["factory"][24]["name"].toString(), "Seasick Choir");
    EXPECT_EQ (keysOf (list["factory"][1]), (juce::StringArray { "name", "category", "values" }));
    EXPECT_EQ (keysOf (list["current"]), (juce::StringArray { "kind", "name" }));
    EXPECT_EQ (list["current"]["kind"].toString(), "factory");
    EXPECT_EQ (list["current"]["name"].toString(), "Default");
    EXPECT_EQ (list["keep"][0].toString(), "bypass");
    EXPECT_EQ (list["version"].toString(), "0.1.0");

    ASSERT_EQ (list["user"].size(), 1) << "a file added outside the plug-in is listed";
    EXPECT_EQ (list["user"][0]["category"].toString(), "User");

    // Every value set has every parameter but "bypass", in parameter order, defaults filled in.
    const auto reference = keysOf (list["factory"][0]["values"]);
    EXPECT_EQ (reference.size(), 26);
    EXPECT_FALSE (reference.contains ("bypass"));
    EXPECT_EQ (keysOf (list["user"][0]["values"]), reference);
    EXPECT_EQ (keysOf (list["factory"][5]["values"]), reference);
    const auto defaults = list["factory"][0]["values"];
    EXPECT_EQ (defaults["routing"].toString(), "Parallel");
    EXPECT_TRUE (defaults["freeze"].isBool());
    EXPECT_NEAR ((double) defaults["mix"], 0.3, 1e-6);
    EXPECT_EQ (list["factory"][5]["values"]["routing"].toString(), "Series");
    EXPECT_EQ ((double) list["user"][0]["values"]["mix"], 0.5);
}

TEST (NativeFunctions, LoadSaveAndDeleteReturnTheListAfterTheirAction)
{
    NativeFixture f;
    auto list = f.call ("loadPreset", { "factory", "Vocal Glow" });
    EXPECT_EQ (list["current"]["name"].toString(), "Vocal Glow");
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (f.parameter ("routing")).getCurrentChoiceName(), "Series");

    list = f.call ("loadPreset", { "factory", "No Such Preset" });
    EXPECT_EQ (list["current"]["name"].toString(), "Vocal Glow") << "a failed load leaves the current preset";
    list = f.call ("loadPreset"); // no arguments: empty kind and name
    EXPECT_EQ (list["current"]["name"].toString(), "Vocal Glow");

    list = f.call ("savePreset", { "  My Kick  " });
    EXPECT_EQ (keysOf (list), (juce::StringArray { "factory", "user", "current", "keep", "version", "saved" }));
    EXPECT_EQ (list["saved"].toString(), "My Kick");
    EXPECT_EQ (list["current"]["kind"].toString(), "user");
    EXPECT_EQ (namesOf (list["user"]), (juce::StringArray { "My Kick" }));

    for (const auto& name : { juce::var ("   "), juce::var(), juce::var ("??") })
    {
        list = f.call ("savePreset", { name });
        EXPECT_EQ (list["saved"].toString(), "");
        EXPECT_EQ (list["current"]["name"].toString(), "My Kick");
    }
    list = f.call ("savePreset", { 42 });
    EXPECT_EQ (list["saved"].toString(), "42") << "a number is taken as its text";

    list = f.call ("loadPreset", { "user", "My Kick" });
    EXPECT_EQ (list["current"]["kind"].toString(), "user");

    list = f.call ("deletePreset", { "My Kick" });
    EXPECT_EQ (list["current"]["kind"].toString(), "factory");
    EXPECT_EQ (list["current"]["name"].toString(), "Default");
    EXPECT_EQ (namesOf (list["user"]), (juce::StringArray { "42" }));

    list = f.call ("deletePreset", { "Never Saved" });
    EXPECT_EQ (namesOf (list["user"]), (juce::StringArray { "42" }));
}

TEST (NativeFunctions, UndoRedoAndApplyValuesWorkThroughThePage)
{
    NativeFixture f;
    auto& mix = f.parameter ("mix");
    auto& routing = f.parameter ("routing");
    const auto serial = f.processor->presetSerial.load();

    EXPECT_TRUE (f.call ("undo").isVoid()) << "an empty history: nothing, no value";
    EXPECT_EQ (f.processor->presetSerial.load(), serial);

    const auto applySerial = f.processor->applySerial.load();
    EXPECT_TRUE (f.call ("applyValues", { juce::JSON::parse (R"({"mix": 0.5, "routing": "series", "bypass": true})") }).isVoid());
    EXPECT_NEAR (mix.convertFrom0to1 (mix.getValue()), 0.5f, 1e-6);
    EXPECT_EQ (routing.getValue(), 1.0f);
    EXPECT_EQ (f.parameter ("bypass").getValue(), 0.0f) << "kept parameters never change";
    EXPECT_EQ (f.processor->applySerial.load(), applySerial + 1);

    for (const auto& notAnObject : { juce::var (5), juce::JSON::parse ("[1,2]"), juce::var ("{\"mix\":1}"), juce::var() })
        f.call ("applyValues", { notAnObject });
    EXPECT_EQ (f.processor->applySerial.load(), applySerial + 1) << "anything but an object does nothing";

    f.call ("applyValues", { juce::JSON::parse (R"({"mix": true, "room_predelay": 9999})") });
    EXPECT_EQ (mix.getValue(), 1.0f);
    EXPECT_EQ (f.parameter ("room_predelay").convertFrom0to1 (f.parameter ("room_predelay").getValue()), 250.0f);

    f.call ("undo");
    EXPECT_NEAR (mix.convertFrom0to1 (mix.getValue()), 0.5f, 1e-6);
    EXPECT_EQ (f.processor->presetSerial.load(), serial + 1) << "undoing an applyValues (a \"Preset\" step) raises the serial";
    f.call ("undo");
    EXPECT_NEAR (mix.getValue(), 0.3f, 1e-6);
    EXPECT_EQ (routing.getValue(), 0.0f);
    f.call ("redo");
    EXPECT_EQ (routing.getValue(), 1.0f);
    EXPECT_EQ (f.processor->presetSerial.load(), serial + 3);
}

TEST (NativeFunctions, UiStateStageSizeWidthRevealAndLog)
{
    NativeFixture f;
    EXPECT_EQ (f.call ("getUiState").toString(), "");
    f.call ("setUiState", { R"({"drawer":true})" });
    EXPECT_EQ (f.call ("getUiState").toString(), R"({"drawer":true})");
    EXPECT_FALSE (f.processor->canUndo()) << "the UI state is never an undo step";
    f.call ("setUiState", { 12 });
    EXPECT_EQ (f.call ("getUiState").toString(), "12");
    // A page state too long for any saved state to hold is dropped; the last one stays.
    f.call ("setUiState", { juce::String::repeatedString ("x", 2 << 20) });
    EXPECT_EQ (f.call ("getUiState").toString(), "12");

    f.call ("setStageSize", { 1000, 500 });
    EXPECT_EQ (f.editor->getHeight(), 432);
    f.call ("setWindowWidth", { 2000 });
    EXPECT_EQ (f.editor->getWidth(), 1944);
    f.call ("setWindowWidth", { "700" });
    EXPECT_EQ (f.editor->getWidth(), 700);
    f.call ("setWindowWidth");
    EXPECT_EQ (f.editor->getWidth(), 648) << "a missing width reads as 0";
    f.call ("setStageSize", { "wide" });
    EXPECT_EQ (f.editor->getWidth(), 648) << "a stage of 0 x 0 changes nothing";

    juce::File revealed;
    f.processor->revealFolder = [&revealed] (const juce::File& folder) { revealed = folder; };
    EXPECT_TRUE (f.call ("revealPresets").isVoid());
    EXPECT_EQ (revealed, f.processor->getUserPresetFolder());
    EXPECT_TRUE (revealed.isDirectory());

    const auto log = f.editor->getLogFile();
    EXPECT_TRUE (log.getFullPathName().endsWith ("/Library/Logs/Orlune/ui.log"));
    log.deleteFile();
    f.call ("veskLog", { "page started" });
    f.call ("veskLog", { juce::String::fromUTF8 ("caf\xc3\xa9") });
    const auto text = log.loadFileAsString();
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (text.contains ("\r\n"));
    const auto first = lines[0].trimEnd();
    EXPECT_TRUE (first.endsWith (" page started")) << first;
    const auto stamp = first.upToFirstOccurrenceOf (" ", false, false);
    // e.g. 2026-12-13T14:37:28.123+01:00, or ...28.123Z where local time is UTC
    EXPECT_TRUE (stamp.matchesWildcard ("????" "-??" "-??T??:??:??.???Z", false)
                 || (stamp.matchesWildcard ("????" "-??" "-??T??:??:??.?????:??", false) && (stamp[23] == '+' || stamp[23] == '-')))
        << stamp;
    EXPECT_LT (std::abs (juce::Time::fromISO8601 (stamp).toMilliseconds() - juce::Time::currentTimeMillis()), 60000);
    EXPECT_TRUE (lines[1].contains (juce::String::fromUTF8 ("caf\xc3\xa9")));
}
