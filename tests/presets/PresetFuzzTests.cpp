// Randomised robustness runs over everything the preset code reads from outside: host state blocks,
// factory documents and user preset files. Each run mutates valid seeds with a fixed random seed, so
// CI is repeatable and bounded; ORLUNE_FUZZ_ITERATIONS runs more locally.
#include "PresetTestSupport.h"

#include "vesk/BinaryResources.h"

#include <cstdlib>
#include <random>

namespace
{
// Reads the run count from ORLUNE_FUZZ_ITERATIONS when it is set; atoi gives 0 for non-numeric
// text, which jmax lifts to one run. Without the variable each test makes 1500 runs.
int iterations()
{
    if (const char* text = std::getenv ("ORLUNE_FUZZ_ITERATIONS"))
        return juce::jmax (1, std::atoi (text));
    return 1500;
}

/** Byte-level mutations plus splices of tokens the parsers care about. */
class Mutator
{
public:
    explicit Mutator (unsigned seed) : random (seed) {}

    std::string mutate (std::string data)
    {
        // The "\0" entry has strlen 0, so the max in case 4 inserts one byte for it, the
        // terminating NUL, while other tokens insert their full text.
        static const char* const tokens[] = { "{", "}", "[", "]", "\"", "'", "\\", ",", ":", "true", "false", "null",
                                              "1e999", "-1e999", "-", "0.5", "9999", "NaN", "\\u0000", "\"values\"",
                                              "\"mix\"", "\"routing\"", "\"Series\"", "\"bypass\"", "<", ">", "/>",
                                              "<PARAM id=\"mix\" value=\"", "presetKind=\"user\" ", "&amp;", "\0" };
        // Each call applies one to four mutations at random positions; an empty string always uses
        // position 0.
        const auto count = 1 + pick (4);
        for (int n = 0; n < count; ++n)
        {
            const auto at = data.empty() ? 0 : pick ((int) data.size());
            // Cases: 0 flips one bit and 1 overwrites a byte, 2 inserts a random byte, 3 erases up
            // to 15 bytes with erase stopping at the end, 4 splices a token, 5 truncates, 6
            // duplicates a slice that fits, and the default inserts up to 2999 opening brackets or
            // braces to test deep nesting.
            switch (pick (8))
            {
                case 0: if (! data.empty()) data[(size_t) at] = (char) (data[(size_t) at] ^ (1 << pick (8))); break;
                case 1: if (! data.empty()) data[(size_t) at] = (char) pick (256); break;
                case 2: data.insert ((size_t) at, 1, (char) pick (256)); break;
                case 3: data.erase ((size_t) at, (size_t) pick (16)); break;
                case 4: { const auto* t = tokens[pick ((int) std::size (tokens))]; data.insert ((size_t) at, t, std::max<size_t> (1, std::strlen (t))); break; }
                // pick(size) is at most size - 1, so a non-empty string always gets shorter, e.g.
                // 10 bytes become 0 to 9.
                case 5: if (! data.empty()) data.resize ((size_t) pick ((int) data.size())); break;
                case 6: { const auto len = (size_t) pick (64); if ((size_t) at + len <= data.size()) data.insert ((size_t) at, data.substr ((size_t) at, len)); break; }
                default: data.insert ((size_t) at, (size_t) pick (3000), pick (2) == 0 ? '[' : '{'); break;
            }
        }
        return data;
    }

    // Returns a uniform value in 0..n-1, and 0 when n is 0 or less, so an empty size never builds
    // a distribution with an empty range. Every draw, including the tests' own picks, comes from
    // one engine, so changing the order of calls changes every later run.
    int pick (int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int> (0, n - 1) (random); }

private:
    // A fixed seed with the same standard library reproduces the same sequence, so a failing run
    // number points to the same input again.
    std::mt19937 random;
};

bool allValuesSane (vesk::FxProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const auto v = parameter->getValue();
        // Written as a negated range test so that a NaN, for which every comparison is false, also
        // fails.
        if (! (v >= 0.0f && v <= 1.0f))
            return false;
    }
    for (const auto* id : { "mix", "bassxover", "room_decay", "routing", "freeze" })
        if (! std::isfinite (p.state.getRawParameterValue (id)->load()))
            return false;
    // An odd changeSequence fails the run; the counter test also requires it even after each
    // completed call.
    return (p.changeSequence.load() & 1) == 0;
}

std::string asString (const juce::MemoryBlock& block)
{
    // Builds the string from pointer and length, so NUL bytes inside the block are kept.
    return { static_cast<const char*> (block.getData()), block.getSize() };
}
} // namespace

using PresetFuzz = PresetTest;

TEST_F (PresetFuzz, StateBlocksNeverCrashAndRejectedOnesChangeNothing)
{
    plugin->loadPreset ("factory", "Crypt");
    juce::MemoryBlock valid;
    plugin->getStateInformation (valid);
    // Seeds: the whole valid block, its first 8 bytes alone, and two short hand-built blocks whose
    // explicit lengths keep their embedded NUL bytes.
    std::vector<std::string> seeds { asString (valid), asString (valid).substr (0, 8),
                                     std::string ("VC2!\xff\xff\xff\x7f<STATE/>", 16), std::string ("VC2!\x01\x00\x00\x80<", 9) };

    Mutator mutator (20261213);
    int accepted = 0;
    for (int i = 0; i < iterations(); ++i)
    {
        auto data = mutator.mutate (seeds[(size_t) mutator.pick ((int) seeds.size())]);
        if (mutator.pick (3) == 0 && data.size() >= 8) // keep the header plausible so the XML gets parsed
            std::memcpy (data.data(), valid.getData(), 8);

        const auto before = plugin->state.copyState();
        const auto serial = plugin->presetSerial.load();
        plugin->setStateInformation (data.data(), (int) data.size());

        // An unchanged presetSerial counts as a rejection, and then the value tree must be
        // equivalent to the copy taken before the call; an accepted block only has to pass the
        // sanity check.
        if (plugin->presetSerial.load() == serial)
            ASSERT_TRUE (plugin->state.copyState().isEquivalentTo (before)) << "rejected block changed the state, run " << i;
        else
            ++accepted;
        ASSERT_TRUE (allValuesSane (*plugin)) << "run " << i;
    }
    EXPECT_GT (accepted, 0); // the run reached the restore path, not only the header checks
}

TEST_F (PresetFuzz, FactoryDocumentsNeverCrashAndLoadOnlySaneValues)
{
    int size = 0;
    const auto* embedded = BinaryData::getNamedResource ("presets_json", size);
    ASSERT_NE (embedded, nullptr);
    // The second seed is a small document with one keep id and one preset, using a choice label
    // and a bool.
    const std::vector<std::string> seeds { std::string (embedded, (size_t) size),
                                           R"({"keep": ["mix"], "presets": [{"name": "A", "values": {"routing": "Series", "freeze": true}}]})" };

    Mutator mutator (7);
    int loaded = 0;
    for (int i = 0; i < iterations(); ++i)
    {
        const auto text = mutator.mutate (seeds[(size_t) mutator.pick ((int) seeds.size())]);
        plugin->parseFactoryPresets (juce::String::fromUTF8 (text.data(), (int) text.size()));
        // However the document's keep list is damaged, the first keep id must still be "bypass".
        ASSERT_EQ (plugin->keepIds[0], "bypass");

        const auto bypass = param ("bypass").getValue();
        for (int n = 0; n < 3 && ! plugin->factoryPresets.empty(); ++n)
        {
            const auto& preset = plugin->factoryPresets[(size_t) mutator.pick ((int) plugin->factoryPresets.size())];
            loaded += plugin->loadPreset ("factory", preset.name) ? 1 : 0;
            // pick(30) - 2 gives -2 to 27, so program changes also try negative indices.
            plugin->setCurrentProgram (mutator.pick (30) - 2);
        }
        ASSERT_TRUE (allValuesSane (*plugin)) << "run " << i;
        // bypass must keep its normalised value through parsing, loads and program changes.
        ASSERT_EQ (param ("bypass").getValue(), bypass);
    }
    EXPECT_GT (loaded, 0);
}

TEST_F (PresetFuzz, UserFilesNeverCrashAndUnlistedOnesLoadNothing)
{
    plugin->loadPreset ("factory", "Heaven's Gate");
    ASSERT_EQ (plugin->savePreset ("Seed"), "Seed");
    const auto seed = folder.getChildFile ("Seed.json").loadFileAsString().toStdString();
    // Deleting the saved seed leaves the fuzz file as the only one written here, so a non-empty
    // list can only mean Fuzz.json was listed.
    folder.getChildFile ("Seed.json").deleteFile();
    const auto file = folder.getChildFile ("Fuzz.json");

    Mutator mutator (99);
    int listed = 0;
    for (int i = 0; i < iterations(); ++i)
    {
        const auto text = mutator.mutate (seed);
        file.replaceWithData (text.data(), text.size());
        if (text.empty())
            file.create();

        const auto list = plugin->listUserPresets();
        const auto before = values();
        const auto count = counters();
        const auto found = plugin->loadPreset ("user", "Fuzz");
        // A file must load exactly when it was listed.
        ASSERT_EQ (found, ! list.empty()) << "run " << i;
        if (found)
            ++listed;
        else
        {
            // A failed load leaves every value and all three counters as they were.
            ASSERT_EQ (values(), before) << "run " << i;
            ASSERT_TRUE (counters() == count) << "run " << i;
        }
        ASSERT_TRUE (allValuesSane (*plugin)) << "run " << i;

        // Whatever was loaded saves back as a file that lists and loads again.
        if (found && mutator.pick (20) == 0)
        {
            ASSERT_EQ (plugin->savePreset ("Again"), "Again");
            ASSERT_TRUE (plugin->loadPreset ("user", "Again"));
            // Deleting the saved copy keeps the next listing down to Fuzz.json.
            folder.getChildFile ("Again.json").deleteFile();
        }
    }
    EXPECT_GT (listed, 0);
}
