/*
 * Checks the factory presets read from the embedded document and how they show up to a host as
 * programs. A loaded preset sets the values it lists, returns every other parameter to its default
 * and leaves keep-listed ones (bypass at least) alone. The host hears begin, change and end only
 * for parameters whose value moves, while the preset serial counts every load. Unknown names,
 * wrong kinds and out-of-range program indexes change nothing. Broken or over-nested documents
 * fall back to a single "Default" program that loads nothing.
 */
#include "PresetTestSupport.h"

#include "TestEffect.h"

#include <thread>

namespace
{
// One expected program, checked against both the parsed preset list and the host's program names.
struct FactoryRow
{
    const char* name;
    const char* category;
};

// The embedded document's list, in menu and program order.
const FactoryRow factoryList[] = {
    { "Default", "" },           { "Tight Room", "Drums" },       { "Drum Chapel", "Drums" },
    { "Snare Halo", "Drums" },   { "Kick Booth", "Drums" },       { "Vocal Glow", "Vocals" },
    { "Choir Loft", "Vocals" },  { "Ballad Hall", "Vocals" },     { "Spoken Word", "Vocals" },
    { "Piano Nave", "Instruments" }, { "Guitar Vault", "Instruments" }, { "String Cloister", "Instruments" },
    { "Organ Loft", "Instruments" }, { "Small Chapel", "Spaces" }, { "Stone Hall", "Spaces" },
    { "Cathedral", "Spaces" },   { "Crypt", "Spaces" },           { "Glue Room", "Mix" },
    { "Subtle Air", "Mix" },     { "Wide Bus", "Mix" },           { "Bright Plate", "Mix" },
    { "Ambient Wash", "Wild" },  { "Heaven's Gate", "Wild" },     { "Vantle Moly", "Wild" },
    { "Seasick Choir", "Wild" },
};

/** Puts every parameter, "bypass" included, away from its default. */
void moveEverythingOffDefault (vesk::FxProcessor& p)
{
    // Normalised defaults above 0.5 go to 0 and all others to 1, so every parameter ends up off
    // its default, bypass included; the test below expects bypass to read 1.0 after this.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
}
} // namespace

using FactoryPresets = PresetTest;

// Beyond the parsed list matching the table entry by entry, the keep list holds only "bypass".
TEST_F (FactoryPresets, TheEmbeddedListIsTheHostsProgramList)
{
    ASSERT_EQ (plugin->factoryPresets.size(), std::size (factoryList));
    EXPECT_EQ (plugin->keepIds, juce::StringArray ("bypass"));
    EXPECT_EQ (plugin->getNumPrograms(), 25);
    for (size_t i = 0; i < std::size (factoryList); ++i)
    {
        EXPECT_EQ (plugin->factoryPresets[i].name, factoryList[i].name);
        EXPECT_EQ (plugin->factoryPresets[i].category, factoryList[i].category);
        EXPECT_EQ (plugin->getProgramName ((int) i), factoryList[i].name);
    }
    // "Default" lists no values, so loading it returns every non-kept parameter to its default.
    EXPECT_EQ (plugin->factoryPresets[0].values.size(), 0);
    // Index 25 is one past the last program, and its name comes back as "Default".
    EXPECT_EQ (plugin->getProgramName (25), "Default");
}

// Preset values are in real units, checked against the range's start and end rather than 0 to 1;
// "routing" is stored by its choice text instead of a number.
TEST_F (FactoryPresets, EveryValueNamesAParameterAndLiesInsideItsRange)
{
    for (const auto& preset : plugin->factoryPresets)
    {
        for (const auto& [id, value] : preset.values)
        {
            auto* p = plugin->state.getParameter (id.toString());
            ASSERT_NE (p, nullptr) << preset.name << ": " << id.toString();
            EXPECT_NE (id.toString(), "bypass");
            EXPECT_NE (id.toString(), "freeze");
            if (id.toString() == "routing")
            {
                EXPECT_TRUE (value == juce::var ("Parallel") || value == juce::var ("Series")) << preset.name;
                continue;
            }
            ASSERT_TRUE (value.isDouble() || value.isInt()) << preset.name << ": " << id.toString();
            const auto& range = p->getNormalisableRange();
            EXPECT_GE ((float) value, range.start) << preset.name << ": " << id.toString();
            EXPECT_LE ((float) value, range.end) << preset.name << ": " << id.toString();
        }
    }
}

// Each preset is loaded after moving every parameter off its default, so any parameter the load
// fails to set or reset shows up as a mismatch.
TEST_F (FactoryPresets, EveryPresetSetsItsValuesAndReturnsTheOthersToDefaultButLeavesBypass)
{
    for (size_t i = 0; i < plugin->factoryPresets.size(); ++i)
    {
        const auto& preset = plugin->factoryPresets[i];
        moveEverythingOffDefault (*plugin);
        ASSERT_TRUE (plugin->loadPreset ("factory", preset.name)) << preset.name;

        for (auto* p : plugin->getParameters())
        {
            auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto id = ranged.paramID;
            if (id == "bypass")
                EXPECT_EQ (ranged.getValue(), 1.0f) << preset.name; // untouched
            else if (const auto* value = preset.values.getVarPointer (id))
            {
                // Choice values compare by text; numbers compare with a relative tolerance of 1e-4
                // times max(1, |value|), e.g. 0.2 for a value of 2000 and 1e-4 for 0.5.
                if (value->isString())
                    EXPECT_EQ (ranged.getCurrentValueAsText(), value->toString()) << preset.name << ": " << id;
                else
                    EXPECT_NEAR (real (id), (float) *value, 1.0e-4f * juce::jmax (1.0f, std::abs ((float) *value)))
                        << preset.name << ": " << id;
            }
            else
                EXPECT_EQ (ranged.getValue(), ranged.getDefaultValue()) << preset.name << ": " << id;
        }
        EXPECT_EQ (real ("freeze"), 0.0f) << preset.name;
        EXPECT_EQ (plugin->getPresetKind(), "factory");
        EXPECT_EQ (plugin->getPresetName(), preset.name);
        // The host program index follows the row's position in the list.
        EXPECT_EQ (plugin->getCurrentProgram(), (int) i);
    }
}

// Going from Vocal Glow to Tight Room moves routing from Series to Parallel and room_predelay from
// 12 ms to 0 ms, while hall_damp sits at its default in both.
TEST_F (FactoryPresets, TightRoomAfterVocalGlowPutsRoutingBackAndTellsTheHostOnlyWhatChanged)
{
    ASSERT_TRUE (plugin->loadPreset ("factory", "Vocal Glow"));
    EXPECT_EQ (param ("routing").getCurrentValueAsText(), "Series");
    const auto before = values();

    HostRecorder host (*plugin);
    ASSERT_TRUE (plugin->loadPreset ("factory", "Tight Room"));
    const auto after = values();

    EXPECT_EQ (param ("routing").getCurrentValueAsText(), "Parallel");
    EXPECT_EQ (real ("freeze"), 0.0f);

    std::set<juce::String> changed;
    for (const auto& [id, value] : after)
        if (value != before.at (id))
            changed.insert (id);
    EXPECT_TRUE (changed.count ("routing") == 1 && changed.count ("room_predelay") == 1); // 12 ms to 0 ms
    EXPECT_EQ (changed.count ("hall_damp"), 0u); // default in both

    // Each changed parameter gets exactly one begin and one end gesture and a change report, and
    // unchanged parameters get none, so the gestured set must equal the changed set.
    std::set<juce::String> gestured;
    for (const auto& [id, count] : host.begins)
    {
        gestured.insert (id);
        EXPECT_EQ (count, 1) << id;
        EXPECT_EQ (host.ends[id], 1) << id;
    }
    EXPECT_EQ (gestured, changed);
    EXPECT_EQ (host.changed, changed);
}

// A second load of the same unedited preset must leave values, host notifications and undo history
// untouched, yet still raise presetSerial by exactly one.
TEST_F (FactoryPresets, ReloadingTheUneditedCurrentPresetChangesNothingButTheSerial)
{
    ASSERT_TRUE (plugin->loadPreset ("factory", "Cathedral"));
    plugin->state.copyState();
    const auto before = values();
    const auto history = plugin->undoManager.getUndoDescriptions();
    const auto serial = plugin->presetSerial.load();

    HostRecorder host (*plugin);
    ASSERT_TRUE (plugin->loadPreset ("factory", "Cathedral"));
    plugin->state.copyState();

    EXPECT_EQ (values(), before);
    EXPECT_TRUE (host.begins.empty());
    EXPECT_TRUE (host.changed.empty());
    EXPECT_EQ (plugin->undoManager.getUndoDescriptions(), history);
    EXPECT_EQ (plugin->presetSerial.load(), serial + 1);
}

TEST_F (FactoryPresets, UnknownNamesAndWrongKindsLoadNothing)
{
    // "Mine" exists only as a user file, so loading it as a factory preset must fail.
    writeUserFile ("Mine.json", R"({"values": {"mix": 0.9}})");
    setReal ("mix", 0.55f);
    const auto before = values();
    const auto count = counters();

    struct Case
    {
        const char* kind;
        const char* name;
    } cases[] = {
        { "factory", "Nowhere" }, { "factory", "Mine" },   { "user", "Cathedral" },
        { "user", "Gone" },       { "factory", "cathedral" }, { "Factory", "Cathedral" },
    };
    // The last two cases differ from real entries only in letter case, so kinds and names match
    // case-sensitively; every failure keeps the values, counters and preset name as they were.
    for (const auto& c : cases)
    {
        EXPECT_FALSE (plugin->loadPreset (c.kind, c.name)) << c.kind << " " << c.name;
        EXPECT_EQ (values(), before) << c.kind << " " << c.name;
        EXPECT_TRUE (counters() == count) << c.kind << " " << c.name;
        EXPECT_EQ (plugin->getPresetName(), "Default");
    }
}

TEST_F (FactoryPresets, HostProgramsLoadFactoryPresetsAndIgnoreIndexesOutsideTheList)
{
    // Program 15 is the sixteenth table row, "Cathedral".
    plugin->setCurrentProgram (15);
    EXPECT_EQ (plugin->getCurrentProgram(), 15);
    EXPECT_EQ (plugin->getPresetName(), "Cathedral");
    EXPECT_NEAR (real ("hall_decay"), 9.4692824f, 1.0e-4f);

    // Choosing the current program again does not reload it, so the edit to mix survives.
    setReal ("mix", 0.9f); // an edit: choosing the current program again must not undo it
    plugin->setCurrentProgram (15);
    EXPECT_NEAR (real ("mix"), 0.9f, 1.0e-6f);

    const auto serial = plugin->presetSerial.load();
    // 25 and 30 lie past the last index 24 and the others are negative; none of them loads
    // anything or moves the serial.
    for (const auto index : { 30, 25, -1, -25 })
    {
        plugin->setCurrentProgram (index);
        EXPECT_EQ (plugin->getCurrentProgram(), 15) << index;
        EXPECT_EQ (plugin->getProgramName (index), "Default") << index;
    }
    EXPECT_EQ (plugin->presetSerial.load(), serial);
    EXPECT_NEAR (real ("mix"), 0.9f, 1.0e-6f);
}

TEST_F (FactoryPresets, AUserPresetLeavesTheHostProgramWhereItWas)
{
    plugin->setCurrentProgram (3);
    writeUserFile ("Mine.json", R"({"values": {"mix": 0.9}})");
    ASSERT_TRUE (plugin->loadPreset ("user", "Mine"));
    EXPECT_EQ (plugin->getCurrentProgram(), 3);
    EXPECT_EQ (plugin->getPresetKind(), "user");

    // Index 3 is still the current program, so this call is ignored even though a user preset is
    // active.
    plugin->setCurrentProgram (3); // the same program: nothing
    EXPECT_EQ (plugin->getPresetKind(), "user");
    EXPECT_NEAR (real ("mix"), 0.9f, 1.0e-6f);

    plugin->setCurrentProgram (4);
    EXPECT_EQ (plugin->getPresetName(), "Kick Booth");
    EXPECT_EQ (plugin->getPresetKind(), "factory");
}

// A program change made from another thread sets the values but must leave no undo step behind.
TEST_F (FactoryPresets, AProgramChangeOffTheMessageThreadSetsValuesWithoutAnUndoStep)
{
    std::thread host ([this] { plugin->setCurrentProgram (5); });
    host.join();

    EXPECT_EQ (plugin->getPresetName(), "Vocal Glow");
    EXPECT_EQ (param ("routing").getCurrentValueAsText(), "Series");
    EXPECT_FALSE (plugin->canUndo());
    // The change sequence rises once before a group change and once after it, so an even count
    // means the change has finished.
    EXPECT_EQ (plugin->changeSequence.load() % 2, 0);
}

// The document's keep list is merged with "bypass", which stays first. A kept parameter is set
// neither by a preset that lists it nor by a reset to default, and it is left out of the current
// values object.
TEST (FactoryPresetDocument, KeepListProtectsItsParametersFromPresets)
{
    TestEffect fx;
    fx.parseFactoryPresets (R"({"keep": ["amount", "bypass"],
                                "presets": [{"name": "Default", "category": "", "values": {}},
                                            {"name": "Loud", "category": "X", "values": {"amount": 1.0}}]})");
    EXPECT_EQ (fx.keepIds, juce::StringArray ({ "bypass", "amount" }));

    setParameter (fx, "amount", 0.2f);
    EXPECT_TRUE (fx.loadPreset ("factory", "Loud"));
    EXPECT_FLOAT_EQ (fx.state.getParameter ("amount")->getValue(), 0.2f);
    EXPECT_TRUE (fx.loadPreset ("factory", "Default"));
    EXPECT_FLOAT_EQ (fx.state.getParameter ("amount")->getValue(), 0.2f);
    EXPECT_FALSE (fx.currentValuesObject().hasProperty ("amount"));
}

// The inputs are an empty text, invalid JSON, an array root, presets given as an object with keep
// as a string, and presets as a number.
TEST (FactoryPresetDocument, BrokenDocumentsLeaveOneDefaultProgramThatLoadsNothing)
{
    for (const auto* text : { "", "{not json", "[1, 2]", R"({"presets": {"name": "x"}, "keep": "mix"})",
                              R"({"presets": 3})" })
    {
        TestEffect fx;
        fx.parseFactoryPresets (text);
        EXPECT_TRUE (fx.factoryPresets.empty()) << text;
        EXPECT_EQ (fx.keepIds, juce::StringArray ("bypass")) << text;
        EXPECT_EQ (fx.getNumPrograms(), 1);
        EXPECT_EQ (fx.getProgramName (0), "Default");
        EXPECT_EQ (fx.getPresetName(), "Default");
        const auto serial = fx.presetSerial.load();
        // With no presets parsed, even "Default" fails to load and the serial stays put.
        EXPECT_FALSE (fx.loadPreset ("factory", "Default"));
        EXPECT_EQ (fx.presetSerial.load(), serial);
    }
}

// Two hundred thousand nested brackets read as invalid JSON and leave the list empty.
TEST (FactoryPresetDocument, NestingTooDeepForTheParserReadsAsNotJson)
{
    TestEffect fx;
    fx.parseFactoryPresets (R"({"presets": [)" + juce::String::repeatedString ("[", 200000) + "]}");
    EXPECT_TRUE (fx.factoryPresets.empty());

    // Brackets inside strings do not count.
    fx.parseFactoryPresets (R"({"presets": [{"name": ")" + juce::String::repeatedString ("[{", 500)
                            + R"(\"'", "category": "Deep"}]})");
    ASSERT_EQ (fx.factoryPresets.size(), 1u);
    EXPECT_EQ (fx.factoryPresets[0].category, "Deep");
}
